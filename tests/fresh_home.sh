#!/usr/bin/env bash
# Runs a test with HOME emptied first, so that nothing an earlier run left
# there (caches, settings, output) can change its verdict.
#   fresh_home.sh HOME PROGRAM [ARGS...]
set -euo pipefail
home="$1"
shift
rm -rf -- "$home"
mkdir -p -- "$home/tmp"
exec "$@"
