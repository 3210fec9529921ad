#!/usr/bin/env bash
# Compares one mail-merge record (fill the letter template, save PDF and HTML)
# of the editor library with LibreOffice headless converting the same filled
# records. Local use only; CI never runs it. Installs libreoffice-writer-nogui
# when it is missing (needs root or sudo).
#
#   bench/zirur/libreoffice_compare.sh [BUILD_DIR] [RECORDS]
#
# BUILD_DIR defaults to build/ at the top of the tree, RECORDS to 200.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
records="${2:-200}"
cli="$build/bin/zirur_mailmerge"
[ -x "$cli" ] || cli="$build/bench/zirur_mailmerge"
if [ ! -x "$cli" ]; then
  echo "zirur_mailmerge not found under $build; build the target zirur_mailmerge first" >&2
  exit 1
fi

if ! command -v soffice >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    libreoffice-writer-nogui
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

echo "Filling $records records as RTF for LibreOffice..."
"$cli" export "$work/in" "$records"

# One soffice process converts all documents; its own start-up is measured on
# a single document and taken out, so the figure is per document.
profile="file://$work/profile"
convert() { # format outdir files...
  local format="$1" out="$2"
  shift 2
  soffice -env:UserInstallation="$profile" --headless --norestore --convert-to "$format" \
    --outdir "$out" "$@" >/dev/null 2>&1
}
now() { date +%s.%N; }
first="$(ls "$work"/in/*.rtf | head -n 1)"
convert pdf "$work/warm" "$first" # creates the profile
t0=$(now); convert pdf "$work/one" "$first"; t1=$(now)
convert pdf "$work/pdf" "$work"/in/*.rtf; t2=$(now)
convert html "$work/one" "$first"; t3=$(now)
convert html "$work/html" "$work"/in/*.rtf; t4=$(now)
pdfs=$(ls "$work"/pdf/*.pdf | wc -l)
htmls=$(ls "$work"/html/*.html | wc -l)

lo_pdf=$(echo "($t2 - $t1 - ($t1 - $t0)) * 1000 / ($records - 1)" | bc -l)
lo_html=$(echo "($t4 - $t3 - ($t3 - $t2)) * 1000 / ($records - 1)" | bc -l)
lo_pdf_total=$(echo "($t2 - $t1) * 1000 / $records" | bc -l)
lo_html_total=$(echo "($t4 - $t3) * 1000 / $records" | bc -l)

ours=$("$cli" time "$records" rtf 2>/dev/null | tail -n 1)
ours_ms=$(echo "$ours" | sed -E 's/.*: ([0-9.]+) ms per record.*/\1/')

printf '\n%-44s %12s\n' "per document (ms)" "value"
printf '%-44s %12.2f\n' "LibreOffice PDF (start-up taken out)" "$lo_pdf"
printf '%-44s %12.2f\n' "LibreOffice HTML (start-up taken out)" "$lo_html"
printf '%-44s %12.2f\n' "LibreOffice PDF + HTML" "$(echo "$lo_pdf + $lo_html" | bc -l)"
printf '%-44s %12.2f\n' "LibreOffice PDF + HTML (with start-up)" \
  "$(echo "$lo_pdf_total + $lo_html_total" | bc -l)"
printf '%-44s %12.2f\n' "editor library record (load+fill+PDF+HTML)" "$ours_ms"
printf '%-44s %11.1fx\n' "speed-up" "$(echo "($lo_pdf + $lo_html) / $ours_ms" | bc -l)"
echo "($pdfs PDF and $htmls HTML files from LibreOffice; machine load: $(cut -d' ' -f1-3 /proc/loadavg))"
