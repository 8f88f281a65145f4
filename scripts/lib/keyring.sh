#!/usr/bin/env bash
# Runs a command with an unlocked, throw-away gnome-keyring Secret Service on the current
# D-Bus session. Only the keyring daemon's own folders are temporary: the command keeps the
# caller's home, settings and data. The daemon ends with the D-Bus session; what it stored
# is gone with it.
set -euo pipefail
keyring=$(mktemp -d)
trap 'rm -rf "$keyring"' EXIT
mkdir -p -m 0700 "$keyring/run" "$keyring/data"
# The keyring is created unlocked with a password nobody needs to know.
head -c 24 /dev/urandom | base64 | XDG_RUNTIME_DIR="$keyring/run" XDG_DATA_HOME="$keyring/data" \
  gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
"$@"
