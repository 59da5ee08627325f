#!/usr/bin/env bash
# Writes the reference files of this folder; `./dev references` runs it. Each holds the three events of
# ReferenceEvents.h (a full event, an edge event, an event without counters), written through md::File
# by WriteReferences.cc, and each comes from a build of its own:
#
#   release-VERSION.root   this tree as it is: the layout of this release (VERSION from CMakeLists.txt).
#                          The files of earlier releases stay beside it, and nothing rewrites them.
#   module-v1.root         md::Module at class version 1, which stores no Integrator
#   event-v5.root          md::Event at class version 5, with one member more (fRunTag, a string,
#                          stored between fId and fUTCtime)
#
# Every build is the project's own CMake on a copy of this tree in a throw-away folder, with the
# variants' model headers patched as set out in patch_variant below, so that rootcling generates the
# dictionary of that older or later layout. Only the writer is built. The variant's Integrator is made
# transient rather than deleted, so that the sources still compile: ROOT leaves a transient member out
# of the stored class description and out of the checksum, so the file is the one a build without the
# member writes.
#
# ROOT is the one the project's build uses: found the same way (CMAKE_ARGS is passed on), falling back
# to the project's .venv, which `./dev build` fills.
#
#   tests/reference/make-references.sh [OUTPUT_FOLDER]     (default: this folder)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$here/../.." && pwd)
out=${1:-$here}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
work=$(mktemp -d "${TMPDIR:-/tmp}/md-references.XXXXXX")
trap 'rm -rf "$work"' EXIT

version=$(sed -n 's/^project(MdEvent VERSION \([0-9.]*\).*/\1/p' "$tree/CMakeLists.txt")
if [ -z "$version" ]; then
   echo "make-references: no project version in $tree/CMakeLists.txt" >&2
   exit 1
fi
variants=("release-$version" module-v1 event-v5)

# edit FILE SED-SCRIPT: applies the edit to a copied file, and fails when it changed nothing (the header
# moved on: the edit must follow it).
edit() {
   local file=$1 script=$2
   cp "$file" "$file.before"
   sed -i -e "$script" "$file"
   if cmp -s "$file" "$file.before"; then
      echo "make-references: the edit '$script' no longer applies to ${file#"$work"/}" >&2
      exit 1
   fi
   rm "$file.before"
}

patch_variant() {
   local src=$1/MdCommon
   case "$2" in
      release-*) ;;
      module-v1)
         edit "$src/CommonMdModule.h" 's/ClassDef(Module, 2)/ClassDef(Module, 1)/'
         edit "$src/CommonMdModule.h" 's|^\( *std::vector<UShort_t> Integrator;\) *$|\1 //! not stored at version 1|'
         ;;
      event-v5)
         edit "$src/CommonMdEvent.h" 's/ClassDef(Event, 4)/ClassDef(Event, 5)/'
         edit "$src/CommonMdEvent.h" \
            '/^ *ID fId; *\/\/ \/< Event Id/a\   std::string fRunTag = "run 5 of a later build"; // /< Run tag'
         ;;
   esac
}

for variant in "${variants[@]}"; do
   src=$work/$variant/src build=$work/$variant/build
   echo "make-references: building the writer of $variant.root" >&2
   mkdir -p "$src"
   tar -C "$tree" --exclude=./.git --exclude=./.venv --exclude='./build*' --exclude='*.root' -cf - . |
      tar -C "$src" -xf -
   patch_variant "$src" "$variant"
   # shellcheck disable=SC2086
   cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMDEVENT_ROOT_VENV="$tree/.venv" \
      -DMDEVENT_INSTALL_ROOT=OFF ${CMAKE_ARGS:-} >"$work/$variant/configure.log" 2>&1 ||
      { cat "$work/$variant/configure.log" >&2; exit 1; }
   cmake --build "$build" --target md_write_references -j "$jobs" >"$work/$variant/build.log" 2>&1 ||
      { cat "$work/$variant/build.log" >&2; exit 1; }
   "$build/bin/md_write_references" "$work/$variant.root"
done

mkdir -p "$out"
for variant in "${variants[@]}"; do
   mv "$work/$variant.root" "$out/$variant.root"
   echo "make-references: wrote $out/$variant.root ($(wc -c <"$out/$variant.root") bytes)" >&2
done
