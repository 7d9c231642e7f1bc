#!/usr/bin/env python3
"""The layers check finds what it is there to find: a small tree with one
fault of each kind planted, and the same tree without them."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check_library_layers.py")


def write(top, path, text):
    full = os.path.join(top, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


def tree(top, faults):
    lines = [
        f"library\tpeak\tSTATIC_LIBRARY\t{top}/engine",
        "source\tpeak\tPeak.cpp",
        f"library\tshell\tSTATIC_LIBRARY\t{top}/editor/shell",
        "source\tshell\tShell.cpp",
        f"library\tmedia\tSTATIC_LIBRARY\t{top}/editor/media",
        "source\tmedia\tMedia.cpp",
        "link\tmedia\tshell",
        f"library\tframe\tSTATIC_LIBRARY\t{top}/editor/frame",
        "source\tframe\tFrame.cpp",
        "link\tframe\tmedia",
    ]
    engine = '#include "base/Object.h"\n'
    media = '#include "editor/shell/Shell.h"\n'
    media_test = '#include "editor/media/Media.h"\n'
    if faults:
        lines.append("link\tshell\tframe")
        engine += '#include "tools/cli/Cli.h"\n'
        media += '#include "editor/frame/Frame.h"\n'
        media_test += '#include "editor/frame/Frame.h"\n'
    write(top, "library-layers.txt", "\n".join(lines) + "\n")
    write(top, "engine/Peak.cpp", engine)
    write(top, "editor/shell/Shell.cpp", "")
    write(top, "editor/media/Media.cpp", media)
    write(top, "editor/media/tests/media_test.cpp", media_test)
    write(top, "editor/frame/Frame.cpp", '#include "editor/media/Media.h"\n')


def run(faults):
    with tempfile.TemporaryDirectory() as top:
        tree(top, faults)
        done = subprocess.run([sys.executable, CHECK, os.path.join(top, "library-layers.txt"), top],
                              capture_output=True, text=True)
        return done.returncode, done.stdout


def main():
    failures = []
    code, out = run(False)
    if code != 0 or "0 faults" not in out:
        failures.append(f"the clean tree is judged faulty:\n{out}")
    code, out = run(True)
    expected = [
        "libraries link in a circle: frame -> media -> shell",
        "engine/Peak.cpp includes tools/cli/Cli.h: tools/ stands above engine/",
        "editor/media/Media.cpp includes editor/frame/Frame.h: editor/frame/ stands above editor/media/",
        "editor/media/tests/media_test.cpp includes editor/frame/Frame.h: "
        "editor/frame/ stands above editor/media/",
    ]
    if code != 1:
        failures.append(f"the planted faults gave exit {code}")
    for line in expected:
        if line not in out:
            failures.append(f"not listed: {line}")
    for f in failures:
        print(f)
    print(f"{len(failures)} failed" if failures else "1 passed, 0 failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
