#!/usr/bin/env bash
# The program is bound to both libraries at load time: without either one the
# system loader refuses to start it. A copy with every library starts.
set -euo pipefail
bin="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

copy_without() {
  local dir="$work/$1"
  mkdir -p "$dir"
  # A library goes with its versioned names: the loader asks for the soname.
  cp -P "$bin/QV_DAvudOdi" "$bin"/libqv_platform.so* "$dir/"
  for lib in libQV_ZIrur.so libQV_SendMail.so; do
    [ "$lib" = "$1" ] || cp -P "$bin/$lib"* "$dir/"
  done
  echo "$dir"
}

export QT_QPA_PLATFORM=offscreen HOME="$work/home"
mkdir -p "$HOME"

for lib in libQV_ZIrur.so libQV_SendMail.so; do
  dir="$(copy_without "$lib")"
  set +e
  timeout 20 "$dir/QV_DAvudOdi" >"$work/out.txt" 2>&1
  rc=$?
  set -e
  if [ $rc -eq 0 ] || [ $rc -eq 124 ]; then
    echo "FAIL: started without $lib (exit $rc)"; exit 1
  fi
  grep -q "error while loading shared libraries: $lib" "$work/out.txt" ||
    { echo "FAIL: no loader message naming $lib:"; cat "$work/out.txt"; exit 1; }
  echo "ok: refused to start without $lib"
done

# Control: the same copy with both libraries starts and keeps running.
dir="$(copy_without none)"
set +e
timeout 5 "$dir/QV_DAvudOdi" >"$work/out.txt" 2>&1
rc=$?
set -e
[ $rc -eq 124 ] || { echo "FAIL: complete copy did not keep running (exit $rc)"; cat "$work/out.txt"; exit 1; }
echo "ok: complete copy starts"
