# One seeded stake at the Banker's table from Python 3, through libzanrt's C interface with
# ctypes: binds zanlib.exe, plays a stake of 50 without a third card on the headless console,
# says what the Banker said last, and prints the credit.
#
#   python3 bacc.py [SEED]
#
# The build of zanlib.exe's interface it is made for is the one the installed headers name
# (zan/zanlib_build.h, under ZAN_INCLUDE; by default under the system's include directory for
# this architecture, /usr/include/x86_64-linux-gnu on amd64, where Debian's libzanrt-dev puts
# it, or /usr/include), as a C program is compiled with it.
import ctypes
import os
import re
import sys
import sysconfig

ZAN_OK = 0
ZAN_SIG_FLOAT = 1
ZAN_STAY = 0

zan = ctypes.CDLL("libzanrt.so.1")
zan.zan_last_error.restype = ctypes.c_char_p
zan.zan_bind_zanlib.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t,
                                ctypes.POINTER(ctypes.c_void_p)]
zan.zan_find_routine.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int,
                                 ctypes.POINTER(ctypes.c_void_p)]
zan.zan_seed_random.argtypes = [ctypes.c_uint64]
zan.zan_headless_new.argtypes = [ctypes.c_char_p, ctypes.c_size_t]
zan.zan_call_float.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_float)]
zan.zan_screen_row.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t,
                               ctypes.POINTER(ctypes.c_size_t)]
zan.zan_release.argtypes = [ctypes.c_void_p]


def check(status):
    if status != ZAN_OK:
        sys.exit("bacc.py: " + zan.zan_last_error().decode("cp437"))


def screen_row(row):
    buffer = ctypes.create_string_buffer(80)
    length = ctypes.c_size_t()
    check(zan.zan_screen_row(row, buffer, len(buffer), ctypes.byref(length)))
    return buffer.raw[:length.value].decode("cp437").rstrip()


def build_header():
    if "ZAN_INCLUDE" in os.environ:
        return os.path.join(os.environ["ZAN_INCLUDE"], "zan", "zanlib_build.h")
    multiarch = sysconfig.get_config_var("MULTIARCH")
    if multiarch:
        header = os.path.join("/usr/include", multiarch, "zan", "zanlib_build.h")
        if os.path.exists(header):
            return header
    return "/usr/include/zan/zanlib_build.h"


def zanlib_build_id():
    header = build_header()
    with open(header, encoding="ascii") as text:
        found = re.search(r'^#define ZANLIB_BUILD_ID "([0-9a-f]+)"$', text.read(), re.MULTILINE)
    if not found:
        sys.exit("bacc.py: " + header + ": no ZANLIB_BUILD_ID")
    return found.group(1).encode("ascii")


seed = int(sys.argv[1]) if len(sys.argv) > 1 else 1989
build_id = zanlib_build_id()
library = ctypes.c_void_p()
check(zan.zan_bind_zanlib(b"bacc.py", 7, build_id, len(build_id), ctypes.byref(library)))
bacc = ctypes.c_void_p()
check(zan.zan_find_routine(library, b"BACC", 4, ZAN_SIG_FLOAT, ctypes.byref(bacc)))

# The stake, Enter, no third card, no second game.
keys = b"50\rnn"
check(zan.zan_seed_random(seed))
check(zan.zan_headless_new(keys, len(keys)))
credit = ctypes.c_float(500)
check(zan.zan_call_float(bacc, ctypes.byref(credit)))
print(screen_row(22))
print("Credit: %g" % credit.value)
zan.zan_release(library)
