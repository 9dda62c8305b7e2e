#!/usr/bin/env bash
# scripts/install-deps with apt-get, sudo and id played by stubs: as root it
# calls apt-get itself (a root shell may have no sudo), as another user
# through sudo.
set -euo pipefail
script="$1"
stubs="$(mktemp -d)"
trap 'rm -rf "$stubs"' EXIT
log="$stubs/calls"
cat > "$stubs/apt-get" <<STUB
#!/bin/sh
echo "apt-get \$1 by \$(id -u)" >> "$log"
STUB
cat > "$stubs/sudo" <<STUB
#!/bin/sh
echo "sudo" >> "$log"
VISTREL_STUB_UID=0 exec "\$@"
STUB
cat > "$stubs/id" <<'STUB'
#!/bin/sh
echo "${VISTREL_STUB_UID:-0}"
STUB
chmod +x "$stubs/apt-get" "$stubs/sudo" "$stubs/id"

VISTREL_STUB_UID=0 PATH="$stubs:$PATH" bash "$script"
expected_root=$'apt-get update by 0\napt-get install by 0'
[ "$(cat "$log")" = "$expected_root" ] || { echo "as root:"; cat "$log"; exit 1; }

: > "$log"
VISTREL_STUB_UID=1000 PATH="$stubs:$PATH" bash "$script"
expected_user=$'sudo\napt-get update by 0\nsudo\napt-get install by 0'
[ "$(cat "$log")" = "$expected_user" ] || { echo "as a user:"; cat "$log"; exit 1; }
echo "install-deps: root without sudo, a user through sudo"
