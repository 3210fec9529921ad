#!/usr/bin/env bash
# The real program in a real X server: it shows its window, and a click on
# "Mailing..." writes the six files of the sample records through the real
# libraries and opens the output folder. Run under xvfb-run.
set -euo pipefail
bin="$1"
template="$2"
work="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home" TMPDIR="$work/tmp" QT_QPA_PLATFORM=xcb
out="$HOME/Quorvane/Mailing/out"
mkdir -p "$out" "$TMPDIR" "$work/stub"
cp "$template" "$HOME/Quorvane/Mailing/Mailing_Template"

# Opening a folder goes through xdg-open; record it instead of opening.
cat >"$work/stub/xdg-open" <<STUB
#!/bin/sh
echo "\$1" >> "$work/opened.txt"
STUB
chmod +x "$work/stub/xdg-open"
export PATH="$work/stub:$PATH"

"$bin/QV_DAvudOdi" >"$work/program.log" 2>&1 &
pid=$!

wid="$(timeout 30 xdotool search --sync --name '^Test ZIrur\.dll $' | head -n1)"
[ -n "$wid" ] || { echo "FAIL: no window titled 'Test ZIrur.dll '"; cat "$work/program.log"; exit 1; }
geometry="$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')"
[ "$geometry" = "1264x701" ] || { echo "FAIL: window is $geometry, not 1264x701"; exit 1; }
echo "ok: window 'Test ZIrur.dll ' at 1264x701"

# Panel1 has a native window of its own (its handle hosts the editor).
xwininfo -id "$wid" -tree | grep -q '878x701+0+0' ||
  { echo "FAIL: no 878x701 child window for the editor panel"; xwininfo -id "$wid" -tree; exit 1; }
echo "ok: editor panel 878x701"

sleep 1
# "Mailing..." sits in Panel2 (x 878) at 144,11, 75 x 25.
xdotool mousemove --window "$wid" $((878 + 144 + 37)) $((11 + 12)) click 1

for _ in $(seq 1 240); do
  [ -f "$work/opened.txt" ] && break
  sleep 0.5
done
[ -f "$work/opened.txt" ] || { echo "FAIL: output folder was never opened"; cat "$work/program.log"; exit 1; }
grep -qx "file://$out\|$out" "$work/opened.txt" || { echo "FAIL: opened $(cat "$work/opened.txt")"; exit 1; }

for f in Mailing_0_Zorez Mailing_1_ Mailing_2_Musterfrau; do
  for ext in pdf html; do
    [ -s "$out/$f.$ext" ] || { echo "FAIL: $f.$ext missing"; ls -l "$out"; exit 1; }
  done
done
[ "$(ls "$out" | wc -l)" -eq 6 ] || { echo "FAIL: unexpected files"; ls -l "$out"; exit 1; }
pdftotext "$out/Mailing_0_Zorez.pdf" - | grep -q "Sehr geehrter Herr Zorez" ||
  { echo "FAIL: the first letter is not filled"; exit 1; }
pdfinfo "$out/Mailing_2_Musterfrau.pdf" | grep -q "^Title: *Musterfrau$" ||
  { echo "FAIL: wrong title"; pdfinfo "$out/Mailing_2_Musterfrau.pdf"; exit 1; }
grep -q "Hallo Frau" "$out/Mailing_2_Musterfrau.html" || { echo "FAIL: html not filled"; exit 1; }
kill -0 "$pid" || { echo "FAIL: the program ended"; exit 1; }
echo "ok: six files written, folder opened, program still running"
