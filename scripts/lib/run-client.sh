#!/usr/bin/env bash
# Starts the client program given first, with the arguments after it. The client keeps its
# sign-in in the desktop's keyring, reached on the D-Bus session. Without a session bus there
# is no keyring to ask (and one started on demand would prompt for a new keyring's password
# on the display, where nobody may see it), so the client then runs in a private session
# with an unlocked throw-away keyring.
set -euo pipefail
lib=$(cd "$(dirname "$0")" && pwd)
if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ -S "${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/bus" ]; then
  exec "$@"
fi
echo "No D-Bus session: the client runs in a private one with a throw-away keyring; its sign-in lasts only for this run."
exec dbus-run-session -- "$lib/keyring.sh" "$@"
