# One seeded stake at the Banker's table from Python 3, through the module zan (Debian's
# python3-zan, over libzanrt's C interface with ctypes): binds zanlib.exe with BACC, plays a
# stake of 50 without a third card on the headless console, says what the Banker said last, and
# prints the credit.
#
#   python3 bacc.py [SEED]
#
# The module carries the layout of zanlib.exe's interface it was built against, so no header
# is needed: a zanlib.exe of another layout is refused at the bind, and so is one whose BACC
# takes anything but a float.
import sys

import zan

seed = int(sys.argv[1]) if len(sys.argv) > 1 else 1989
try:
    library = zan.bind("bacc.py", {"BACC": zan.SIG_FLOAT})
    try:
        zan.seed_random(seed)
        # The stake, Enter, no third card, no second game.
        zan.headless_new(b"50\rnn")
        credit = library.routine("BACC").call_float(500)
        print(zan.screen_row(22).rstrip())
        print("Credit: %g" % credit)
    finally:
        library.release()
except zan.Error as error:
    sys.exit("bacc.py: " + error.message)
