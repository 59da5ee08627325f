# Sourced by the tests of the installed package and of the wheel.
#
# hide_sources SOURCE KEEP... -- COMMAND...: runs COMMAND with the folder SOURCE replaced by an empty one
# (a private mount namespace with an empty tmpfs over it), but for the folders KEEP that lie inside it,
# so that nothing the command does can come from the sources or the build folder among them. Where the
# system allows no such namespace, the command runs with the sources visible, and a note says so.
hide_sources() {
   local source=$1
   shift
   if ! unshare -rm true 2>/dev/null; then
      while [ "$1" != "--" ]; do shift; done
      shift
      echo "note: no private mount namespace here; running with the source tree visible" >&2
      "$@"
      return
   fi
   # The script goes on bash's command line, so that the command keeps the caller's standard input.
   local script
   script=$(cat <<'HIDE'
set -euo pipefail
source=$1; shift
keep=()
while [ "$1" != "--" ]; do keep+=("$1"); shift; done
shift
stash=$(mktemp -d)
mount --bind "$source" "$stash"
mount -t tmpfs tmpfs "$source"
for path in "${keep[@]}"; do
   case "$path" in
      "$source"/*)
         mkdir -p "$path"
         mount --bind "$stash/${path#"$source"/}" "$path"
         ;;
   esac
done
umount -l "$stash"
rmdir "$stash"
exec "$@"
HIDE
   )
   unshare -rm bash -c "$script" hide_sources "$source" "$@"
}
