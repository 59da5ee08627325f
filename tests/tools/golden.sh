#!/usr/bin/env bash
# The tools' output on the events that `md-acquire --seed 7` makes, compared with the golden files in
# tests/tools/golden/, or written into them with --update (`./dev golden`, after a deliberate change).
#
#   golden.sh BIN_DIR GOLDEN_DIR [--update]
#
# Every case is one line below: the golden file's name, then the command, run in a scratch folder that
# holds the events as events.root (relative names keep the folder out of the output).
set -euo pipefail

bin=$(cd "$1" && pwd) golden=$(mkdir -p "$2" && cd "$2" && pwd) mode=${3:-check}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# An event's stored time stamp goes through the local time zone when it is set (Event::SetUTCtime):
# one zone for everyone keeps the files the same on every machine.
export TZ=UTC

cases=(
  "ls.txt|mdevent ls events.root"
  "ls-date.txt|mdevent ls --date events.root"
  "ls-two-files.txt|mdevent ls -e 5:8 --trigger OCC events.root copy.root"
  "ls.json|mdevent ls --json events.root"
  "dump-event.txt|mdevent dump --level event -e : events.root"
  "dump-counters.txt|mdevent dump --level counters -e 1,3 events.root"
  "dump-modules.txt|mdevent dump --level modules -e 3 events.root"
  "dump-all.txt|mdevent dump --level all -e 3 events.root"
  "dump-counters.json|mdevent dump --json --level counters -e 3 events.root"
  "analyse.txt|md-analyse events.root"
)

cd "$work"
"$bin/md-acquire" -q --events 6 --seed 7 events.root >/dev/null
cp events.root copy.root
mkdir actual
for entry in "${cases[@]}"; do
  name=${entry%%|*} command=${entry#*|}
  # shellcheck disable=SC2086
  "$bin"/$command >"actual/$name"
done

if [ "$mode" = --update ]; then
  rm -f "$golden"/*
  cp actual/* "$golden/"
  echo "golden: wrote ${#cases[@]} files into $golden"
  exit 0
fi
status=0
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  if ! diff -u "$golden/$name" "actual/$name" >"diff" 2>&1; then
    echo "golden: ${entry#*|} differs from $name:" >&2
    head -40 diff >&2
    status=1
  fi
done
if [ "$status" -ne 0 ]; then
  echo "golden: if the change is deliberate, ./dev golden rewrites the files; commit them with it" >&2
  exit 1
fi
echo "golden: ${#cases[@]} outputs as kept"
