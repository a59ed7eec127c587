#!/usr/bin/env bash
# Runs one web test, tests/web/<script> with its arguments, in node; skipped (status 77) with
# the reason when node is not installed.
set -u
if ! command -v node >/dev/null; then
  echo "node is not installed (tools/check installs nodejs): web test skipped"
  exit 77
fi
exec node "$(dirname "$0")/$1" "${@:2}"
