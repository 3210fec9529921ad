#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset) in BUILD_DIR/cmake, replays the
# seed corpus through each, then fuzzes each for SECONDS. Fails on the first
# finding; the input that found it is left in BUILD_DIR/artifacts/.
#   bash fuzz/run.sh BUILD_DIR SECONDS
# QV_RTF_CORPUS names the shared corpus of real RTF files (default: beside the
# repository); with CI=true a missing corpus is an error.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="$(mkdir -p "$1" && cd "$1" && pwd)"
seconds="$2"

for tool in clang++ cmake ninja; do
  command -v "$tool" >/dev/null || { echo "fuzz: $tool is missing (Debian: clang, cmake, ninja-build)" >&2; exit 1; }
done
fuzzer_lib="$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a 2>/dev/null || true)"
if [ ! -f "$fuzzer_lib" ] && ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  echo "fuzz: libFuzzer is missing (Debian: libclang-rt-14-dev)" >&2
  exit 1
fi

(cd "$root" && cmake --preset fuzz -B "$build/cmake" >/dev/null)
cmake --build "$build/cmake" -j2
bin="$build/cmake/bin"

export QT_QPA_PLATFORM=offscreen
# Only leaks inside system libraries are suppressed (see lsan.supp).
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Seeds: the project's fixtures, the .rvf written from them, and the shared
# corpus of real RTF files when it is there (read in place, never copied).
seeds="$build/seeds"
mkdir -p "$seeds/rtf" "$seeds/rvf" "$build/corpus/rtf" "$build/corpus/rvf" "$build/artifacts"
cp "$root"/tests/data/zirur/*.rtf "$seeds/rtf/"
"$bin/make_rvf_seeds" "$seeds/rvf" "$root"/tests/data/zirur/*.rtf
"$bin/make_crafted_seeds" "$seeds/rtf" "$seeds/rvf"
shared="${QV_RTF_CORPUS:-$root/../shared/rtf-corpus}"
rtf_seeds=("$seeds/rtf")
if [ -d "$shared" ]; then
  rtf_seeds+=("$shared")
elif [ "${CI:-}" = true ]; then
  echo "fuzz: the shared RTF corpus is not at $shared (set QV_RTF_CORPUS)" >&2
  exit 1
else
  echo "fuzz: the shared RTF corpus is not at $shared (set QV_RTF_CORPUS): seeding from the fixtures only"
fi

# Every input must be read or refused within the budgets: 512 MB (the limit
# of a whole load-fill-save cycle, here with the sanitizers' own overhead on
# top) and 10 s.
limits=(-malloc_limit_mb=512 -rss_limit_mb=512 -timeout=10)
run() { # name dict corpus seed-dirs...
  local name="$1" dict="$2" corpus="$3"
  shift 3
  echo "== $name: replaying the seeds"
  "$bin/$name" -runs=0 "${limits[@]}" -artifact_prefix="$build/artifacts/$name-" "$corpus" "$@"
  echo "== $name: fuzzing for $seconds s"
  local log="$build/$name.log" attempt
  for attempt in 1 2; do
    if "$bin/$name" -max_total_time="$seconds" "${limits[@]}" \
      -max_len=65536 -dict="$dict" -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$name-" "$corpus" "$@" 2>&1 | tee "$log"; then
      return 0
    fi
    # LeakSanitizer's own tracer now and then dies at the exit check ("Tracer
    # caught signal 11", written up as a crash of the empty input). That is
    # a failure of the tool, not a finding: run once more. Anything else, or
    # the same twice, fails.
    if [ "$attempt" = 2 ] || ! grep -q "LeakSanitizer has encountered a fatal error" "$log" ||
      grep -qE "ERROR: (AddressSanitizer|LeakSanitizer: detected)|runtime error|ERROR: libFuzzer" "$log"; then
      return 1
    fi
    echo "== $name: LeakSanitizer's tracer failed at exit (not a finding); running once more"
  done
}

run rtf_fuzzer "$here/rtf.dict" "$build/corpus/rtf" "${rtf_seeds[@]}"
run rvf_fuzzer "$here/rvf.dict" "$build/corpus/rvf" "$seeds/rvf"
echo "fuzz: no findings"
