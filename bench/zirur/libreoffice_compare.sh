#!/usr/bin/env bash
# One mail-merge letter in the editor library and in LibreOffice (one office,
# driven through UNO) on the same filled letters; libreoffice_compare.py does
# the work and says what is timed. Local use only; CI never runs it.
#
#   bench/zirur/libreoffice_compare.sh [BUILD_DIR] [RECORDS] [RUNS]
#
# BUILD_DIR defaults to build/ at the top of the tree, RECORDS to 100, RUNS to 3.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
if ! command -v soffice >/dev/null 2>&1 || ! /usr/bin/python3 -c 'import uno' 2>/dev/null; then
  echo "LibreOffice Writer and python3-uno are needed: bash bench/install-bench-deps.sh" >&2
  exit 1
fi
exec /usr/bin/python3 "$here/libreoffice_compare.py" --build "${1:-$here/../../build}" \
  --records "${2:-100}" --runs "${3:-3}"
