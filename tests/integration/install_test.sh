#!/usr/bin/env bash
# Installs the build into a fresh prefix and uses it from there, the way a user would: a CMake project
# that finds the package, the Python package, and a ROOT macro. Each step is one subcommand, so that
# CTest reports them apart; `install` must run first. The `build-tree` step uses the package that the
# build folder exports instead, and needs no installation.
#
#   install_test.sh STEP BUILD_DIR PREFIX WORK_DIR SOURCE_DIR LIBDIR PYTHON_DIR ROOT_EXE [PYTHON]
#
# The installed tree must work once the build folder and the sources are gone. `install` checks that
# no run path and no file of the CMake or Python package names a folder of the sources or the build,
# other than ROOT's own (which may be the project's .venv: the tree runs against the ROOT it was built
# with, wherever that is). The steps after it run with the source tree, and the build folder in it,
# hidden (a private mount namespace with an empty folder over it) where the system allows it, so that
# nothing can come from there.
set -euo pipefail

step=$1 build=$2 prefix=$3 work=$4 source=$5 libdir=$6 pydir=$7 root_exe=$8 python=${9:-}
cmake=${CMAKE:-cmake}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/integration/hide_sources.sh
. "$here/hide_sources.sh"

# The command with the source tree hidden, keeping visible only what the command needs: the prefix, the
# work folder and ROOT (which may live in a virtual environment inside the sources). ROOT's grandparent
# folder: a pip-installed ROOT keeps its bundled libraries beside its own folder.
run_outside_sources() {
   local keep=("$prefix" "$work" "$(dirname "$(dirname "$(dirname "$root_exe")")")")
   [ -n "$python" ] && keep+=("$(dirname "$(dirname "$python")")")
   hide_sources "$source" "${keep[@]}" -- "$@"
}

case "$step" in
   install)
      rm -rf "$prefix" "$work"
      mkdir -p "$work"
      "$cmake" --install "$build" --prefix "$prefix"
      for file in "$libdir/libMdEvent.so" "$libdir/libMdEvent.rootmap" "$libdir/libMdEvent_rdict.pcm" \
                  "$libdir/libMdEventAnalysis.so" "$libdir/cmake/MdEvent/MdEventConfig.cmake" \
                  "$pydir/mdevent/__init__.py" include/MdEvent/MdFile.h include/MdEvent/MdCommon/CommonMdEvent.h; do
         if [ ! -f "$prefix/$file" ]; then
            echo "missing from the installation: $file" >&2
            exit 1
         fi
      done
      # What names a folder of the sources or of the build, ROOT's folders struck out first.
      root_dir=$(dirname "$(dirname "$(dirname "$root_exe")")")
      leaks=$(
         cd "$prefix"
         for file in bin/* "$libdir"/*.so; do
            readelf -d "$file" | grep -E 'R(UN)?PATH' | sed "s|^|$file: |"
         done
         grep -r -H -F -e "$source" -e "$build" "$libdir/cmake" "$pydir" || true
      )
      leaks=$(sed "s|$root_dir||g" <<<"$leaks" | grep -F -e "$source" -e "$build" || true)
      if [ -n "$leaks" ]; then
         echo "the installation names folders of the sources or the build:" >&2
         echo "$leaks" >&2
         exit 1
      fi
      ;;
   consumer)
      "$cmake" -S "$here/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release
      "$cmake" --build "$work/consumer"
      # Nothing on the dynamic path: the programs must find the libraries and ROOT through their run paths.
      for program in consumer consumer_picture; do
         if env -u LD_LIBRARY_PATH ldd "$work/consumer/$program" | grep -q 'not found'; then
            env -u LD_LIBRARY_PATH ldd "$work/consumer/$program" >&2
            exit 1
         fi
      done
      # ROOT parses the model headers when a program first streams an event: the dictionary carries
      # their text, so no header search path is given. The picture goes through ROOT's graphics, which
      # the analysis library brings along.
      run_outside_sources env -u LD_LIBRARY_PATH -u ROOT_INCLUDE_PATH bash -c '
         set -euo pipefail
         "$1/consumer" "$2.root"
         "$1/consumer_picture" "$2.root" "$2.png"
         [ -s "$2.png" ]
      ' consumer "$work/consumer" "$work/consumer"
      ;;
   command)
      # The installed programs, with their listing dictionary, from the prefix alone: ROOT must not need
      # any header (it says so on standard error, and the command still succeeds).
      run_outside_sources env -u LD_LIBRARY_PATH -u ROOT_INCLUDE_PATH bash -c '
         set -euo pipefail
         "$1/bin/md-acquire" --events 3 "$2"
         "$1/bin/mdevent" ls --json "$2" > "$2.json" 2> "$2.err"
         "$1/bin/mdevent" dump "$2" 3 > /dev/null 2>> "$2.err"
         if [ -s "$2.err" ]; then cat "$2.err" >&2; exit 1; fi
         grep -q "#Id:3#" "$2.json"
      ' command "$prefix" "$work/command.root"
      ;;
   build-tree)
      # The build folder exports the same package, for projects built against an uninstalled library.
      mkdir -p "$work"
      "$cmake" -S "$here/consumer" -B "$work/consumer-build-tree" -DMdEvent_DIR="$build" -DCMAKE_BUILD_TYPE=Release
      "$cmake" --build "$work/consumer-build-tree"
      "$work/consumer-build-tree/consumer" "$work/consumer-build-tree.root"
      ;;
   python)
      run_outside_sources env -u LD_LIBRARY_PATH PYTHONPATH="$prefix/$pydir" "$python" -c '
import sys, mdevent
from mdevent import md
name = sys.argv[1]
event = md.Event()
event.MakeCounter(4).MakeModule(2).AddRawSample(1, 11)
f = md.File(name, md.File.eRecreate)
f.Write(event)
f.Close()
got = [[[(s.GetTimeBin(), s.GetSample()) for s in m.RawSamples()] for m in c] for e in md.File(name, md.File.eRead)
       for c in e]
print("python:", got)
sys.exit(0 if got == [[[(1, 11)]]] else 1)
' "$work/python.root"
      ;;
   macro)
      # The macro includes MdFile.h, which the interpreter looks for in the folders the dictionary
      # recorded at build time; an installation elsewhere names its own through ROOT_INCLUDE_PATH.
      cp "$here/event_roundtrip.C" "$work/"
      run_outside_sources env LD_LIBRARY_PATH="$prefix/$libdir" ROOT_INCLUDE_PATH="$prefix/include/MdEvent" \
         "$root_exe" -l -b -q "$work/event_roundtrip.C(\"$work/macro.root\")"
      ;;
   *)
      echo "unknown step: $step" >&2
      exit 2
      ;;
esac
