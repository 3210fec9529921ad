#!/usr/bin/env bash
# Start-up benchmark: the harness against a bare Qt window, on a fresh Xvfb.
#   bash bench/startup/run.sh [rounds] [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
rounds="${1:-15}"
build="${2:-$root/build}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target QV_DAvudOdi bench_startup_bare >/dev/null
exec xvfb-run -a -s "-screen 0 1600x1000x24" \
  /usr/bin/python3 "$root/bench/startup/startup_bench.py" --build "$build" --rounds "$rounds"
