#!/usr/bin/env bash
# Configures (the default preset) and builds everything into build/: one
# build for program, tests and benchmarks.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
(cd "$root" && cmake --preset default)
cmake --build "$root/build" -j2
