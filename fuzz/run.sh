#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset) in BUILD_DIR/cmake, replays the
# seeds through each target, then fuzzes each one.
#   bash fuzz/run.sh BUILD_DIR RUNS          a brief run: RUNS inputs per target,
#                                            from the seeds alone, the same
#                                            inputs on every machine
#   bash fuzz/run.sh --minutes M BUILD_DIR   a long run: both targets at once for
#                                            M minutes, at low priority, growing
#                                            BUILD_DIR/corpus across runs
# Fails on the first finding; the input that found it is left in
# BUILD_DIR/artifacts/. QV_RTF_CORPUS names the shared corpus of real RTF
# files (default: beside the repository); with CI=true a missing corpus is an
# error.
set -euo pipefail
usage() {
  echo "usage: $0 BUILD_DIR RUNS | $0 --minutes MINUTES BUILD_DIR" >&2
  exit 2
}
minutes=""
if [ "${1:-}" = "--minutes" ]; then
  [ $# -eq 3 ] || usage
  minutes="$2"
  shift 2
  set -- "$1"
else
  [ $# -eq 2 ] || usage
fi
runs="${2:-}"
[[ "$minutes$runs" =~ ^[1-9][0-9]*$ ]] || usage
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="$(mkdir -p "$1" && cd "$1" && pwd)"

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
# Qt seeds its hashes per process; a fixed seed makes a run repeat its inputs.
export QT_HASH_SEED=0
# The sanitizers' own books are bounded, so that the RSS limit below measures
# the readers and not them: a small quarantine, and allocation stacks only two
# frames deep (Qt has no frame pointers, so deeper, the fast unwinder stores a
# new bogus stack for nearly every allocation; with fewer than two,
# LeakSanitizer reports no leak). A finding is replayed with whole stacks
# (README.md).
# Only leaks inside system libraries are left alone (FuzzSupport.cpp).
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1:quarantine_size_mb=16:malloc_context_size=2}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Seeds: the project's fixtures, the .rvf written from them, the crafted
# documents, our own corpus of real documents, and the shared corpus of real
# RTF files when it is there (read in place, never copied). The brief run
# starts from them alone: the corpus an earlier run grew is emptied.
seeds="$build/seeds"
rm -rf "$seeds" "$build/artifacts"
[ -n "$minutes" ] || rm -rf "$build/corpus"
mkdir -p "$seeds/rtf" "$seeds/rvf" "$build/corpus/rtf" "$build/corpus/rvf" "$build/artifacts"
cp "$root"/tests/data/zirur/*.rtf "$seeds/rtf/"
"$bin/make_rvf_seeds" "$seeds/rvf" "$root"/tests/data/zirur/*.rtf
"$bin/make_crafted_seeds" "$seeds/rtf" "$seeds/rvf"
rtf_seeds=("$seeds/rtf")
[ -d "$root/tests/data/realdocs" ] && rtf_seeds+=("$root/tests/data/realdocs")
shared="${QV_RTF_CORPUS:-$root/../shared/rtf-corpus}"
if [ -d "$shared" ]; then
  rtf_seeds+=("$shared")
elif [ "${CI:-}" = true ]; then
  echo "fuzz: the shared RTF corpus is not at $shared (set QV_RTF_CORPUS)" >&2
  exit 1
else
  echo "fuzz: the shared RTF corpus is not at $shared (set QV_RTF_CORPUS): seeding from the fixtures only"
fi

# Budgets of one input: no single allocation of 512 MB or more (the limit of
# a whole load-fill-save cycle, which tst_zirur_crafted holds the plain build
# to, process by process), and 10 s. The whole process's RSS limit is only a
# safety net: it holds the sanitizers' bounded books and libFuzzer's corpus.
limits=(-malloc_limit_mb=512 -rss_limit_mb=1536 -timeout=10)

# A brief run repeats its inputs: a fixed seed, no reloading of the corpus
# folder by the clock, and (where the system allows it) the same addresses,
# which Qt's hashes of pointers see.
same_addresses=()
setarch "$(uname -m)" -R true 2>/dev/null && same_addresses=(setarch "$(uname -m)" -R)

fuzz() { # name dict corpus seed-dirs...
  local name="$1" dict="$2"
  shift 2
  local amount=(-runs="$runs" -seed=1 -reload=0) prefix=("${same_addresses[@]}")
  [ -z "$minutes" ] || { amount=(-max_total_time=$((minutes * 60))); prefix=(); }
  "${prefix[@]}" "$bin/$name" "${amount[@]}" "${limits[@]}" -max_len=65536 -dict="$dict" \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" "$@"
}

run() { # name dict corpus seed-dirs...
  local name="$1"
  echo "== $name: replaying the seeds"
  "$bin/$name" -runs=0 "${limits[@]}" -artifact_prefix="$build/artifacts/$name-" "${@:3}"
  echo "== $name: fuzzing, ${minutes:+$minutes min}${runs:+$runs runs}"
  local log="$build/$name.log" attempt
  for attempt in 1 2; do
    if fuzz "$@" 2>&1 | tee "$log"; then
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

run_rtf() { run rtf_fuzzer "$here/rtf.dict" "$build/corpus/rtf" "${rtf_seeds[@]}"; }
run_rvf() { run rvf_fuzzer "$here/rvf.dict" "$build/corpus/rvf" "$seeds/rvf"; }
if [ -z "$minutes" ]; then
  run_rtf
  run_rvf
else
  ( renice -n 10 -p "$BASHPID" >/dev/null; run_rtf ) >"$build/rtf_fuzzer.out" 2>&1 &
  rtf=$!
  ( renice -n 10 -p "$BASHPID" >/dev/null; run_rvf ) >"$build/rvf_fuzzer.out" 2>&1 &
  rvf=$!
  failed=0
  wait "$rtf" || failed=1
  wait "$rvf" || failed=1
  grep -H "stat::number_of_executed_units\|stat::peak_rss_mb" "$build"/*_fuzzer.log || true
  [ "$failed" = 0 ] || { echo "fuzz: a finding, see $build/artifacts/ and $build/*_fuzzer.out" >&2; exit 1; }
fi
echo "fuzz: no findings"
