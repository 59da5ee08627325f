"""The project as a newcomer meets it: a fresh clone, ./dev, the README's examples word for word, and
ROOT's own tools in the environment that ./dev gives.

    fresh_clone.py prepare SOURCE CLONE      copy the clone; fail its first configuration on purpose
    fresh_clone.py readme CLONE SOURCE       run the README's shell and Python blocks, in order
    fresh_clone.py environment CLONE SOURCE  root, rootls, rootprint, hadd, python3 through ./dev env

`prepare` copies what a clone of SOURCE would hold (its tracked files, as they are now, and new files
not ignored), with SOURCE's .venv linked in so that ROOT is not installed again. Its first ./dev build
asks for a version of PyPI's root package that does not exist: the configuration must fail with an
error that names the ways around it, and leave the folder that used to block every later ./dev. The
README's own first ./dev build then has to recover by itself.

The README's blocks run in one bash session, as a reader types them, from the clone's top folder: the
shell blocks as they stand (with `set -e`), each Python block as the input of `python3`. A block whose
opening fence says `not-run: REASON` after the language is left out. The clone is built without the tests
(CMAKE_ARGS=-DMDEVENT_BUILD_TESTS=OFF in the environment of the run), which nothing in the README needs.
"""

import os
import re
import shutil
import subprocess
import sys

IMPOSSIBLE_ROOT = "0.0.0"
PINNED_ROOT_LINE = re.compile(r'set\(_mdevent_pinned_root_wheel "([^"]+)"\)')
FENCE = re.compile(r"^```(\w*)(.*)$")
SKIP = re.compile(r"^\s+not-run:\s*\S")
SHELL_WORDS = {"sh", "bash", "shell"}
PYTHON_WORDS = {"python", "py"}
# Variables through which the checkout under test could reach into the clone's run.
PATH_LISTS = ("PATH", "LD_LIBRARY_PATH", "PYTHONPATH", "ROOT_INCLUDE_PATH", "CMAKE_PREFIX_PATH", "MANPATH",
              "JUPYTER_PATH")


def fail(message):
    print("fresh_clone: " + message, file=sys.stderr)
    sys.exit(1)


def clean_environment(source):
    """The caller's environment without anything that points into `source`: the clone must stand on
    its own, even when the tests run in a shell that loaded the environment of `source`."""
    source = os.path.realpath(source)

    def inside(path):
        return os.path.realpath(path or ".").startswith(source + os.sep)

    env = dict(os.environ)
    for name in PATH_LISTS:
        if name in env:
            kept = [entry for entry in env[name].split(":") if not entry or not inside(entry)]
            env[name] = ":".join(kept)
    for name in ("ROOTSYS", "JUPYTER_CONFIG_DIR"):
        if name in env and inside(env[name]):
            del env[name]
    env["CMAKE_ARGS"] = "-DMDEVENT_BUILD_TESTS=OFF"
    env.pop("BUILD_DIR", None)
    return env


def tracked_files(source):
    listing = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                             check=True, capture_output=True).stdout.decode()
    return sorted({name for name in listing.split("\0") if name and os.path.lexists(os.path.join(source, name))})


def prepare(source, clone):
    if os.path.lexists(clone):
        shutil.rmtree(clone)
    for name in tracked_files(source):
        target = os.path.join(clone, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(os.path.join(source, name), target, follow_symlinks=False)
    venv = os.path.join(source, ".venv")
    if os.path.isdir(venv):
        os.symlink(os.path.realpath(venv), os.path.join(clone, ".venv"))

    with open(os.path.join(clone, "cmake", "LocateROOT.cmake")) as locate:
        pinned = PINNED_ROOT_LINE.search(locate.read())
    if not pinned:
        fail("cmake/LocateROOT.cmake pins no version of PyPI's root package")
    env = clean_environment(source)
    env["CMAKE_ARGS"] = ("-DMDEVENT_ROOT_WHEEL_VERSION=%s -DMDEVENT_ROOT_VENV=%s/impossible-venv"
                         % (IMPOSSIBLE_ROOT, clone))
    run = subprocess.run(["./dev", "build"], cwd=clone, env=env, capture_output=True, text=True)
    output = run.stdout + run.stderr
    if run.returncode == 0:
        print("note: a ROOT of this machine's own was found, so nothing was to be downloaded; the failed "
              "first configuration is not tried here")
        return
    print(output)
    for needed in ("root-config", "ROOT_DIR", "MDEVENT_INSTALL_ROOT=OFF", "MDEVENT_ROOT_WHEEL_VERSION",
                   pinned.group(1)):
        if needed not in output:
            fail("the error of the failed ROOT installation does not mention %s" % needed)
    build = os.path.join(clone, "build")
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")) or os.path.exists(os.path.join(build, "Makefile")):
        fail("the failed configuration did not leave the folder this test is about (a cache, no Makefile)")


def readme_blocks(text):
    """(line, language, code) of every block of the README that is to run, in order."""
    blocks = []
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        opened = FENCE.match(lines[i])
        if not opened:
            i += 1
            continue
        start, language, rest = i + 1, opened.group(1).lower(), opened.group(2)
        i += 1
        body = []
        while i < len(lines) and not lines[i].startswith("```"):
            body.append(lines[i])
            i += 1
        if i == len(lines):
            fail("README.md:%d: a block that is never closed" % start)
        i += 1
        if language not in SHELL_WORDS | PYTHON_WORDS:
            continue
        if rest.strip() and not SKIP.match(rest):
            fail("README.md:%d: after the language only `not-run: REASON` may follow" % start)
        if not rest.strip():
            blocks.append((start, "python" if language in PYTHON_WORDS else "sh", "\n".join(body)))
    return blocks


def readme(clone, source):
    with open(os.path.join(clone, "README.md")) as text:
        blocks = readme_blocks(text.read())
    if not blocks:
        fail("README.md has no block to run")
    script = ["set -e", "trap 'echo \"fresh_clone: the block at README.md:$block failed\" >&2' ERR"]
    for line, language, code in blocks:
        script.append("block=%d; echo \"== README.md:%d $(date +%%T)\" >&2" % (line, line))
        if language == "sh":
            script.append(code)
        else:
            script += ["python3 - <<'MDEVENT_README_PYTHON'", code, "MDEVENT_README_PYTHON"]
    run = subprocess.run(["bash", "-c", "\n".join(script) + "\n"], cwd=clone, env=clean_environment(source))
    if run.returncode != 0:
        sys.exit(run.returncode)
    print("fresh_clone: %d blocks of README.md ran" % len(blocks))


ENVIRONMENT_CHECKS = r"""
set -e
eval "$(./dev env)"
md-acquire --events 3 environment.root
[ "$(rootls environment.root | wc -w)" -eq 3 ]
rootprint --help >/dev/null                # a Python tool of ROOT's: its modules must be found
hadd -f merged.root environment.root environment.root >/dev/null
[ "$(root -l -b -q -e 'md::Event e;' -e '#include "MdFile.h"' \
     -e 'cout << md::File("merged.root", md::File::eRead).NumberOfEvents() << endl;' | tail -1)" = 6 ]
[ "$(python3 -c 'import mdevent; print(len(mdevent.open("environment.root")))')" = 3 ]
cd tools
[ "$(../dev shell rootls ../environment.root | wc -w)" -eq 3 ]   # ./dev shell CMD runs where it was called
[ "$(echo 'echo "$ROOTSYS"' | SHELL=/bin/bash ../dev shell)" = "$ROOTSYS" ]
"""


def environment(clone, source):
    run = subprocess.run(["bash", "-c", ENVIRONMENT_CHECKS], cwd=clone, env=clean_environment(source))
    if run.returncode != 0:
        fail("a check of ROOT's tools through ./dev env failed (status %d); see above" % run.returncode)
    print("fresh_clone: root, rootls, rootprint, hadd and python3 work through ./dev env and ./dev shell")


def main(argv):
    if len(argv) == 3 and argv[0] == "prepare":
        prepare(os.path.abspath(argv[1]), os.path.abspath(argv[2]))
    elif len(argv) == 3 and argv[0] in ("readme", "environment"):
        {"readme": readme, "environment": environment}[argv[0]](os.path.abspath(argv[1]), os.path.abspath(argv[2]))
    else:
        fail("usage: fresh_clone.py prepare SOURCE CLONE | readme CLONE SOURCE | environment CLONE SOURCE")


if __name__ == "__main__":
    main(sys.argv[1:])
