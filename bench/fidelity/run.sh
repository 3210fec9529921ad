#!/usr/bin/env bash
# Layout agreement of the editor library's PDFs with LibreOffice's and
# AbiWord's on the shared RTF corpus, our letters and tests/data/realdocs;
# fidelity.py does the work and explains the figures. Local use only; CI never
# runs it.
#
#   bench/fidelity/run.sh [BUILD_DIR] [CORPUS_DIR] [-- more fidelity.py options]
#
# BUILD_DIR defaults to build/ at the top of the tree (it needs the target
# zirur_topdf), CORPUS_DIR to ../shared/rtf-corpus beside the repository.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
if ! command -v soffice >/dev/null 2>&1 || ! /usr/bin/python3 -c 'import uno' 2>/dev/null ||
  ! command -v pdftotext >/dev/null 2>&1 || ! command -v abiword >/dev/null 2>&1; then
  echo "LibreOffice Writer, python3-uno, AbiWord and poppler-utils are needed:" \
    "bash bench/install-bench-deps.sh" >&2
  exit 1
fi
args=(--build "${1:-$here/../../build}")
[ $# -ge 2 ] && [ "$2" != "--" ] && args+=(--corpus "$2")
while [ $# -gt 0 ] && [ "$1" != "--" ]; do shift; done
[ $# -gt 0 ] && shift
exec /usr/bin/python3 "$here/fidelity.py" "${args[@]}" "$@"
