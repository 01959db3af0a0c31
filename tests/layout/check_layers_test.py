#!/usr/bin/env python3
"""The layout check on a small tree: a clean tree passes, and each kind of
crossing (a program folder including the emulator, a driver's internal
header from outside, directly or through a public header that includes it,
one platform including another, a missing file, a system header in
freestanding code) is named with its file and line."""

import argparse
import pathlib
import shutil
import subprocess
import sys

README = """# A tree

## Layout

| folder | what it holds | may include | kind |
|---|---|---|---|
| `show/` | a program | `gus/gus.h`, `machine/` | freestanding |
| `gus/` | a driver | `machine/` | freestanding |
| `machine/` | the seam | `machine_access.h` | freestanding |
| `emulator/` | an emulator | `machine/` | host |
| `platform/web/` | a platform | `emulator/`, `machine/` | host |
| `platform/host/` | a platform | `emulator/`, `machine/` | host |
| `tests/` | tests | any | host |

## Next
"""

CLEAN = {
    "show/show.cpp": '#include <stdint.h>\n#include "gus/gus.h"\n#include "machine/machine.h"\n',
    "gus/gus.h": '#include "machine/machine.h"\n',
    "gus/ports.h": '#include "gus/gus.h"\n',
    "gus/voice.cpp": '#include "gus/ports.h"\n',
    # Two headers that include each other, as a chain must get past.
    "machine/machine.h": '#include "machine_access.h"\n#include "machine/media.h"\n',
    "machine/media.h": '#include "machine/machine.h"\n',
    "emulator/include/machine_access.h": "",
    "emulator/bus.h": '#include <vector>\n#include "machine/machine.h"\n',
    "platform/web/page.cpp": '#include "emulator/bus.h"\n',
    "platform/host/main.cpp": '#include "emulator/bus.h"\n',
    "tests/a_test.cpp": '#include "support/fixture.h"\n#include "gus/ports.h"\n',
}

CROSSINGS = [
    # (file, line added, what the fault line must say)
    ("show/show.cpp", '#include "emulator/bus.h"', 'show/show.cpp:4: show/ may not include "emulator/bus.h"'),
    ("show/show.cpp", '#include "gus/ports.h"', 'show/show.cpp:4: show/ may not include "gus/ports.h"'),
    ("platform/web/page.cpp", '#include "platform/host/main.cpp"',
     'platform/web/page.cpp:2: platform/web/ may not include "platform/host/main.cpp"'),
    # The public header taking the internal one to its includers, by its
    # path or as the header beside it.
    ("gus/gus.h", '#include "gus/ports.h"',
     'show/show.cpp:2: show/ may not reach "gus/ports.h" (show/show.cpp -> gus/gus.h -> gus/ports.h)'),
    ("gus/gus.h", '#include "ports.h"',
     'show/show.cpp:2: show/ may not reach "gus/ports.h" (show/show.cpp -> gus/gus.h -> gus/ports.h)'),
    # Two steps in, past a header the program may include.
    ("machine/media.h", '#include "emulator/bus.h"',
     'show/show.cpp:3: show/ may not reach "emulator/bus.h" '
     '(show/show.cpp -> machine/machine.h -> machine/media.h -> emulator/bus.h)'),
    ("gus/gus.h", '#include "gus/gone.h"', 'gus/gus.h:2: "gus/gone.h" is no file of the project'),
    ("gus/gus.h", "#include <string>", "gus/gus.h:2: <string> in freestanding code"),
    ("show/show.cpp", '#include "bus.h"', 'show/show.cpp:4: "bus.h" is neither beside it nor one it may include'),
]


def write_tree(root, extra=None):
    shutil.rmtree(root, ignore_errors=True)
    for name, text in CLEAN.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    (root / "README.md").write_text(README)
    if extra:
        name, line = extra
        with open(root / name, "a") as f:
            f.write(line + "\n")


def run(check, root):
    result = subprocess.run([sys.executable, str(check), "--root", str(root)],
                            capture_output=True, text=True, timeout=30)
    return result.returncode, result.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", type=pathlib.Path, required=True)
    parser.add_argument("--work", type=pathlib.Path, required=True)
    args = parser.parse_args()
    failures = []
    write_tree(args.work)
    code, out = run(args.check, args.work)
    if code != 0:
        failures.append(f"the clean tree fails:\n{out}")
    for name, line, expected in CROSSINGS:
        write_tree(args.work, (name, line))
        code, out = run(args.check, args.work)
        if code != 1 or expected not in out:
            failures.append(f"{line!r} in {name}: exit {code}, wanted a line with {expected!r}, got:\n{out}")
    for failure in failures:
        print(failure)
    print("FAIL" if failures else "PASS")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
