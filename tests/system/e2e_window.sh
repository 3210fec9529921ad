#!/usr/bin/env bash
# The real program in a real X server, driven by real input events: load a
# document through the dialog, click into a merge field and type, click every
# record row, copy the editor's text, close the editor,
# resize, run "Mailing..." and "Mail..." against a local SMTP server, and close
# the window. Checks the files, the mails, the clean end and the absence of a
# leak report. Usage (under xvfb-run): e2e_window.sh BIN_DIR SOURCE_DIR SCALE
# With QV_SCREENSHOT_DIR set, it also saves screenshots there (needs `import`
# and a mount namespace: `unshare`, as root or with user namespaces).
set -euo pipefail
bin="$1"
src="$2"
scale="${3:-1}"

# The pictures of the user guide show a user's home, /home/anna, and no
# folder of this machine. For them the script runs again in a mount namespace
# of its own (the variable names the outer one, so that the mounts below are
# never made in it) with a new, empty /home.
if [ -n "${QV_SCREENSHOT_DIR:-}" ] && [ -z "${QV_E2E_OUTER_MOUNTS:-}" ]; then
  QV_SCREENSHOT_DIR="$(realpath -m "$QV_SCREENSHOT_DIR")"
  QV_E2E_OUTER_MOUNTS="$(readlink /proc/self/ns/mnt)"
  export QV_SCREENSHOT_DIR QV_E2E_OUTER_MOUNTS
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(--map-root-user)
  exec unshare --mount --propagation private "${as_root[@]}" bash "$0" "$@"
fi
work="$(mktemp -d)"
pid=""
catcher=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  [ -n "$catcher" ] && kill "$catcher" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- program output:"
  cat "$work/program.log" 2>/dev/null || true
  if [ -n "${QV_SCREENSHOT_DIR:-}" ] && command -v import >/dev/null; then
    import -window root "$QV_SCREENSHOT_DIR/failure.png"
  fi
  exit 1
}
s() { echo $(( $1 * scale )); }
shot() {
  if [ -n "${QV_SCREENSHOT_DIR:-}" ] && command -v import >/dev/null; then
    mkdir -p "$QV_SCREENSHOT_DIR"
    # The screen, cut to the main window (no window manager: it sits at 0,0),
    # so that dialogs over it show too.
    import -window root -crop "$(s 1264)x$(s 701)+0+0" +repage "$QV_SCREENSHOT_DIR/$1.png"
  fi
}
click() { xdotool mousemove --window "$wid" "$(s "$1")" "$(s "$2")" click 1; sleep 0.4; }
wait_for() { # seconds, command...
  local limit=$(( $1 * 10 )); shift
  for _ in $(seq 1 "$limit"); do "$@" && return 0; sleep 0.1; done
  return 1
}

# Sets `home` for the run: /home/anna on the new /home, into which the
# folders already in /home are mounted back (the sources and the build may
# be there); otherwise a folder in the run's own temporary folder.
set_run_home() {
  home="$work/home"
  [ -n "${QV_E2E_OUTER_MOUNTS:-}" ] || return 0
  [ "$(readlink /proc/self/ns/mnt)" != "$QV_E2E_OUTER_MOUNTS" ] ||
    fail "not in a mount namespace of its own"
  local old name
  old="$(mktemp -d)"
  mount --bind /home "$old"
  mount -t tmpfs tmpfs /home
  for dir in "$old"/*/; do
    [ -d "$dir" ] || continue
    name="$(basename "$dir")"
    mkdir "/home/$name"
    mount --bind "$dir" "/home/$name"
  done
  # Not left under a folder that is removed at the end.
  umount "$old"
  rmdir "$old"
  [ ! -e /home/anna ] || fail "/home/anna exists"
  mkdir /home/anna
  home=/home/anna
}

set_run_home
export HOME="$home" TMPDIR="$work/tmp" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale"
mailing="$HOME/Quorvane/Mailing"
out="$mailing/out"
mkdir -p "$out" "$TMPDIR" "$work/stub"
cp "$src/app/demo/Mailing_Template.rtf" "$mailing/Mailing_Template"
cp "$src/app/demo/Mailing_Template.rtf" "$mailing/Brief.rtf"

cat >"$work/stub/xdg-open" <<STUB
#!/bin/sh
echo "\$1" >> "$work/opened.txt"
STUB
chmod +x "$work/stub/xdg-open"
export PATH="$work/stub:$PATH"

/usr/bin/python3 "$src/scripts/mail_catcher.py" "$work/mails" >"$work/port" &
catcher=$!
wait_for 30 test -s "$work/port" || fail "mail catcher did not start"
export QV_SMTP_SERVER=127.0.0.1 QV_SMTP_PORT="$(head -n1 "$work/port")"
export QV_FROM_ADDRESS=harness@example.com QV_TO_ADDRESS=recipient@example.com

"$bin/QV_DAvudOdi" >"$work/program.log" 2>&1 &
pid=$!
wid="$(timeout 30 xdotool search --sync --name '^Test ZIrur\.dll $' | head -n1)"
[ -n "$wid" ] || fail "no window titled 'Test ZIrur.dll '"
geometry_is() { [ "$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')" = "$1" ]; }
wait_for 30 geometry_is "$(s 1264)x$(s 701)" ||
  fail "window is $(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p') at scale $scale"
geometry="$(s 1264)x$(s 701)"
echo "ok: window at $geometry"
shot start

# "Lade...": Qt's dialog, in German. The letter's whole path is typed into
# the name field: a click on its row would depend on how soon the dialog has
# listed the folder.
click $((878 + 23 + 37)) $((11 + 12))
dialog="$(timeout 15 xdotool search --sync --onlyvisible --name '.' | grep -v "^$wid$" | tail -n1)"
[ -n "$dialog" ] || fail "the open dialog did not appear"
title="$(xdotool getwindowname "$dialog")"
[ "$title" = "Öffnen" ] || fail "the open dialog is titled '$title', not 'Öffnen'"
echo "ok: the open dialog is titled '$title'"
# Keys go to the window with the input focus, which Qt gives the dialog
# only some time after it is mapped; typed before, they are lost. On a very
# busy machine the dialog's file name completion, which fills in from a
# thread of its own, now and then still spoils the typed path, and the
# dialog answers with a message that the file does not exist (about 2 runs
# in 45 under a full load): that message is closed and the path typed once
# more, at most three times. The program is not what is tested here.
dialog_closed() { ! xwininfo -id "$dialog" 2>/dev/null | grep -q IsViewable; }
opened=false
for attempt in 1 2 3; do
  wait_for 30 sh -c "[ \"\$(xdotool getwindowfocus)\" = $dialog ]" ||
    fail "the open dialog never got the input focus"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 2 "$mailing/Brief.rtf"
  shot dialog
  xdotool key Return
  refused() {
    local focus
    focus="$(xdotool getwindowfocus)"
    [ "$focus" != "$dialog" ] && [ "$(xdotool getwindowname "$focus")" = "Öffnen" ]
  }
  if wait_for 30 sh -c "$(declare -f dialog_closed refused); dialog=$dialog; dialog_closed || refused" &&
    dialog_closed; then
    opened=true
    break
  fi
  refused || break
  echo "note: the dialog refused the typed path (attempt $attempt); typing it again"
  xdotool key Return
done
if ! "$opened"; then
  echo "--- windows:"; xwininfo -root -children 2>&1 | grep -v "has no name" || true
  echo "--- input focus: $(xdotool getwindowfocus 2>&1)"
  fail "the open dialog did not close on the letter"
fi
sleep 1
shot loaded

# A click into the middle of the first field («Anrede»), found by its tint,
# and "XY" typed there: the letters go beside the field, and each record
# row then fills the whole field again.
probe="$src/tests/system/x_probe.py"
read -r fx fy < <(/usr/bin/python3 "$probe" field "$wid") || fail "no merge field to click"
xdotool mousemove --window "$wid" "$fx" "$fy" click 1
sleep 0.4
xdotool type --delay 20 "XY"
sleep 0.4

# Each record row: 15 pixels high from the list's top (y 42 + frame).
for row in 0 1 2; do
  click $((878 + 23 + 60)) $((42 + 2 + 15 * row + 7))
done
shot record
kill -0 "$pid" || fail "the program ended while applying records"
# The editor's text as the user copies it: the last record's values, the
# typed letters before or after the field (the nearer edge of the click).
xdotool mousemove --window "$wid" "$fx" "$fy" click 1
sleep 0.3
xdotool key --clearmodifiers ctrl+a ctrl+c
sleep 0.4
greeting="$(/usr/bin/python3 "$probe" clipboard | grep -m1 "Musterfrau" || true)"
case "$greeting" in
  "Hallo FrauXY Musterfrau," | "XYHallo Frau Musterfrau,") ;;
  *) fail "after typing into a field and three records the greeting is '$greeting'" ;;
esac
echo "ok: typed beside the field, filled three times: '$greeting'"
kill -0 "$pid" || fail "the program ended while applying records"

click $((878 + 305 + 37)) $((11 + 12))    # "Editor aus"
xdotool windowsize "$wid" "$(s 1200)" "$(s 650)"
sleep 1
kill -0 "$pid" || fail "the program ended after the resize"

click $((878 - 64 + 144 + 37)) $((11 + 12))   # "Mailing..." (Panel2 moved with the width)
wait_for 120 test -f "$work/opened.txt" || fail "\"Mailing...\" never opened the output folder"
for f in Mailing_0_Zorez Mailing_1_ Mailing_2_Musterfrau; do
  for ext in pdf html; do [ -s "$out/$f.$ext" ] || fail "$f.$ext missing"; done
done
pdftotext "$out/Mailing_0_Zorez.pdf" - | grep -q "Sehr geehrter Herr Zorez" || fail "letter not filled"
echo "ok: mailing wrote six files"

click $((878 - 64 + 152 + 37)) $((217 + 12))  # "Mail..."
wait_for 120 test "$(wc -l <"$work/opened.txt")" -ge 2 || fail "\"Mail...\" never finished"
count="$(ls "$work/mails"/*.eml 2>/dev/null | wc -l)"
[ "$count" -eq 3 ] || fail "$count mails arrived, not 3"
/usr/bin/python3 - "$work/mails" "$out" <<'PY' || fail "the mails are not right"
import base64, email, email.policy, pathlib, sys
mails = sorted(pathlib.Path(sys.argv[1]).glob("*.eml"))
subjects = []
for path in mails:
    msg = email.message_from_bytes(path.read_bytes(), policy=email.policy.default)
    subjects.append(str(msg["subject"]))
    attachments = [p for p in msg.iter_attachments()]
    assert any(p.get_filename() and p.get_filename().endswith(".pdf") for p in attachments), path
    body = msg.get_body(preferencelist=("html",))
    assert body is not None, path
assert subjects == ["Testmail an Zorez", "Testmail", "Testmail an Musterfrau"], subjects
# The first mail's body is the letter's HTML file, its pictures sent as
# parts of their own (cid:) put back as the file has them.
first = email.message_from_bytes(mails[0].read_bytes(), policy=email.policy.default)
html = first.get_body(preferencelist=("html",)).get_content()
for part in first.walk():
    cid = part.get("Content-ID")
    if cid and part.get_content_maintype() == "image":
        data = "data:%s;base64,%s" % (part.get_content_type(),
                                      base64.b64encode(part.get_content()).decode())
        html = html.replace("cid:" + cid.strip("<>"), data)
written = (pathlib.Path(sys.argv[2]) / "Mailing_0_Zorez.html").read_text(encoding="utf-8")
assert html.replace("\r\n", "\n") == written.replace("\r\n", "\n"), \
    "the first mail's body is not the letter's HTML file"
PY
echo "ok: three mails received"
shot mailed

python3_close="$src/tests/system/close_window.py"
/usr/bin/python3 "$python3_close" "$wid"
closed_at=$SECONDS
set +e
wait_for 60 sh -c "! kill -0 $pid 2>/dev/null"
set -e
if kill -0 "$pid" 2>/dev/null; then
  # Where it is stuck: its window, and what each of its threads waits in.
  echo "--- windows:"; xwininfo -root -children 2>&1 | grep -v "has no name" || true
  xwininfo -id "$wid" 2>&1 | grep "Map State" || true
  for task in /proc/"$pid"/task/*; do
    echo "thread $(basename "$task"): $(cat "$task/comm" 2>/dev/null) in $(cat "$task/wchan" 2>/dev/null)"
  done
  if command -v gdb >/dev/null; then
    echo "--- stacks:"; timeout 60 gdb -p "$pid" -batch -ex 'thread apply all bt' 2>&1 || true
  fi
  fail "the program did not end within 60 s after its window was closed"
fi
[ $((SECONDS - closed_at)) -le 5 ] || echo "note: the program took $((SECONDS - closed_at)) s to end"
set +e
wait "$pid"
rc=$?
set -e
pid=""
[ "$rc" -eq 0 ] || fail "exit code $rc"
if grep -q "memory leak" "$work/program.log"; then fail "leak report at the end"; fi
echo "ok: clean end, no leak report (scale $scale)"
