#!/bin/sh
# lumora-host writes its log a line at a time: a host killed while it waits
# on its script keeps what it printed. The script comes through a FIFO that
# is held open, so the host waits there after two lines; it is killed once
# their output shows, or fails after 60 s.
#   killed_host_keeps_its_log.sh HOST MODULE
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/killed-host.XXXXXX")
trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/script"
"$1" "$2" "$dir/script" > "$dir/out" 2>&1 &
host=$!
exec 3> "$dir/script"
printf 'footage 8 8 2\napply\n' >&3
i=0
while ! grep -q '^apply: command 5 -> 0$' "$dir/out" && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
kill -9 $host
wait $host 2>/dev/null
exec 3>&-
cat "$dir/out"
grep -q '^apply: command 5 -> 0$' "$dir/out" && echo "the killed host's log is kept"
