#!/usr/bin/env bash
# Runs one web test, tests/web/<script> with its arguments, in node; skipped (status 77) with
# the reason when node is not installed. A node without WebSocket of its own (before 22) is
# given its experimental one.
set -u
if ! command -v node >/dev/null; then
  echo "node is not installed (tools/check installs nodejs): web test skipped"
  exit 77
fi
flags=()
node -e 'process.exit(typeof WebSocket === "function" ? 0 : 1)' 2>/dev/null ||
  flags=(--experimental-websocket)
exec node "${flags[@]}" "$(dirname "$0")/$1" "${@:2}"
