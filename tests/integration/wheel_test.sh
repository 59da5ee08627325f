#!/usr/bin/env bash
# The wheel as an analyst gets it: `pip wheel` of the sources, installed into a fresh virtual environment
# outside them, then used there with nothing else set (no LD_LIBRARY_PATH, no PYTHONPATH, no ./dev env,
# the source tree hidden): Python, the programs, ROOT's prompt and a macro, an outside CMake project.
# Each step is one subcommand, so that CTest reports them apart; `build` must run first.
#
#   wheel_test.sh STEP SOURCE_DIR WORK_DIR OUTSIDE_DIR PYTHON
#
# WORK_DIR keeps the pinned packages and the wheel (it may be in the build folder); OUTSIDE_DIR, outside
# the sources, receives the virtual environment and what the steps write, and `clean` removes it.
#
# pip reaches the package index only to fetch the pinned packages (the build requirements of
# pyproject.toml, the root wheel pinned in cmake/LocateROOT.cmake, numpy as requirements/arrays.txt pins
# it) into WORK_DIR/wheelhouse; the build and the installation then take everything from there
# (--no-index), so that a requirement that is not pinned fails the test instead of being downloaded.
set -euo pipefail

step=$1 source=$2 work=$3 outside=$4 python=$5
venv=$outside/venv use=$outside/use
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/integration/hide_sources.sh
. "$here/hide_sources.sh"

# Runs "$@" as in a new shell of the environment: its bin folder on PATH, and nothing of the build.
in_venv() {
   hide_sources "$source" -- env -i HOME="$outside/home" PATH="$venv/bin:/usr/local/bin:/usr/bin:/bin" \
      LANG=C.UTF-8 "$@"
}

case "$step" in
   build)
      rm -rf "$outside" "$work/dist"
      mkdir -p "$work/wheelhouse" "$work/dist" "$use" "$outside/home"
      mapfile -t pins < <(
         "$python" -c 'import sys, tomllib; print(*tomllib.load(open(sys.argv[1], "rb"))["build-system"]["requires"], sep="\n")' \
            "$source/pyproject.toml"
         "$python" "$source/python/backend/mdevent_backend.py"
         grep -E '^numpy==' "$source/requirements/arrays.txt"
      )
      "$python" -m pip download --quiet --no-deps --only-binary :all: -d "$work/wheelhouse" "${pins[@]}"
      "$python" -m venv "$venv"
      export PIP_NO_INDEX=1 PIP_FIND_LINKS="$work/wheelhouse" PIP_DISABLE_PIP_VERSION_CHECK=1
      # Ninja would take every core; the build takes what the test run was given.
      export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-${JOBS:-2}}
      "$venv/bin/pip" wheel --quiet --no-deps -w "$work/dist" "$source"
      "$venv/bin/pip" install --quiet "$work"/dist/mdevent-*.whl
      ;;
   python)
      # Writing, reading and numpy arrays; ROOT.md is the whole library after import mdevent.
      in_venv python -W ignore::UserWarning -c "$(cat <<'PY'
import sys
import mdevent
from mdevent import md

name = sys.argv[1]
event = md.Event()
module = event.MakeCounter(1761).MakeModule(1)
module.AddRawSample(0, 0b101)
module.AddRawSample(3, 1 << 63)
with mdevent.open(name, "w") as out:
    out.write(event)
events = mdevent.open(name)
back = events[0]
module = back.GetCounter(1761).GetModule(1)
samples = mdevent.raw_sample_array(module)
assert samples["time_bin"].tolist() == [0, 3], samples
assert samples["sample"].tolist() == [0b101, 1 << 63], samples
assert mdevent.channel_matrix(module).sum() == 3
import ROOT
assert ROOT.md.File(name).NumberOfEvents() == 1
print("python: read back", len(events), "event from", mdevent.__file__)
PY
      )" "$use/python.root"
      ;;
   programs)
      in_venv bash -c '
         set -euo pipefail
         cd "$1"
         md-acquire --quiet --events 3 --seed 7 programs.root
         mdevent ls programs.root | grep -q "#Id:3#"
         md-analyse programs.root | tail -n 1 | grep -q "^total: 3 events"
         mdevent convert --quiet programs.root -o programs-columns.root
         md-rdf-analysis -j 1 -o programs-histograms.root programs-columns.root > /dev/null
         [ -s programs-histograms.root ]
         mdevent-config --version
      ' programs "$use"
      ;;
   macro)
      # The classes at ROOT's prompt, from the rootmaps alone; the macro includes MdFile.h, which ROOT
      # finds through the folder that the dictionary records, relative to ROOT's own.
      cp "$here/event_roundtrip.C" "$use/"
      in_venv bash -c '
         set -euo pipefail
         cd "$1"
         printf "%s\n" "md::Event e; e.MakeCounter(5)->MakeModule(2);" \
            "std::cout << \"prompt: \" << e.CountersSize() << \" counter\" << std::endl;" .q |
            root -l -b 2>/dev/null | grep -q "prompt: 1 counter"
         root -l -b -q "event_roundtrip.C(\"macro.root\")"
      ' macro "$use"
      ;;
   consumer)
      cp -r "$here/consumer" "$use/"
      in_venv bash -c '
         set -euo pipefail
         cd "$1"
         cmake -S consumer -B consumer-build -DCMAKE_PREFIX_PATH="$(mdevent-config --cmake-prefix)" \
            -DCMAKE_BUILD_TYPE=Release > consumer-build.log
         cmake --build consumer-build >> consumer-build.log
         ./consumer-build/consumer consumer.root
         ./consumer-build/consumer_picture consumer.root consumer.png
         [ -s consumer.png ]
      ' consumer "$use"
      ;;
   clean)
      rm -rf "$outside"
      ;;
   *)
      echo "unknown step: $step" >&2
      exit 2
      ;;
esac
