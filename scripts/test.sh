#!/usr/bin/env bash
# Installs, builds and runs the whole test suite: once as built for use, and
# once more built with AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer (clang): the default and sanitize presets.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" --for-tests
"$root/scripts/build.sh"
(cd "$root/build" && ctest -j2 --output-on-failure --timeout 900)

(cd "$root" && cmake --preset sanitize)
cmake --build "$root/build-sanitize" -j2
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:fast_unwind_on_malloc=0"
# The system tests drive the program itself; the sanitizer pass covers the
# units and libraries under test.
(cd "$root/build-sanitize" && ctest -j2 --output-on-failure --timeout 1800 -E '^(sys_|fuzz_)')
