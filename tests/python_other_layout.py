# Copies the Python module zan from MODULE_DIR (the directory that holds zan/) to OUT_DIR with
# another layout: Registers's first two members swapped in the layout text, and the identifier
# made from the changed text as the build makes it, so that the copy imports and its layout is
# consistent, but it is another build of the interface than the library's.
#
#   python3 python_other_layout.py MODULE_DIR OUT_DIR
import hashlib
import re
import shutil
import sys

module_dir, out_dir = sys.argv[1:3]
shutil.copytree(module_dir + "/zan", out_dir + "/zan", ignore=shutil.ignore_patterns("__pycache__"))
path = out_dir + "/zan/_layout.py"
with open(path, encoding="ascii") as f:
    text = f.read()
found = re.search(r'LAYOUT = """\\\n(.*)"""', text, re.S)
if not found:
    sys.exit(path + ": no layout text")
layout = found.group(1)
changed = re.sub(r"^(struct Registers size \d+ align \d+: )ax@0 bx@2 ", r"\1bx@0 ax@2 ", layout, flags=re.M)
if changed == layout:
    sys.exit(path + ": no Registers line to change")
identifier = hashlib.sha256(changed.encode("ascii")).hexdigest()[:32]
text = text.replace(layout, changed)
text = re.sub(r'^LAYOUT_ID = "[0-9a-f]+"$', 'LAYOUT_ID = "%s"' % identifier, text, flags=re.M)
with open(path, "w", encoding="ascii") as f:
    f.write(text)
