#!/usr/bin/env bash
# Runs a command in private runtime, data and settings folders with an unlocked throw-away
# keyring on the current D-Bus session (keyring.sh), so that no real keyring or settings
# are touched.
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
mkdir -p -m 0700 "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
"$(dirname "$0")/keyring.sh" "$@"
