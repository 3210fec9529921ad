#!/usr/bin/env bash
# Installs, builds and starts the harness with working demo defaults.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

mailing="$HOME/Quorvane/Mailing"
template="$mailing/Mailing_Template"
out="$mailing/out"
if [ ! -e "$template" ]; then
  mkdir -p "$mailing"
  cp "$root/app/demo/Mailing_Template.rtf" "$template"
  echo "Demo: put a sample letter template with the merge fields Anrede and Name at $template"
fi
if [ ! -d "$out" ]; then
  mkdir -p "$out"
  echo "Demo: created the output folder $out"
fi

# Without a mail server of your own, "Mail..." goes to a local mail catcher
# that keeps every mail as an .eml file.
catcher=""
if [ -z "${QV_SMTP_SERVER:-}" ]; then
  mails="$mailing/mails"
  portfile="$(mktemp)"
  /usr/bin/python3 "$root/scripts/mail_catcher.py" "$mails" >"$portfile" &
  catcher=$!
  trap 'kill "$catcher" 2>/dev/null || true; rm -f "$portfile"' EXIT
  for _ in $(seq 1 50); do
    [ -s "$portfile" ] && break
    sleep 0.1
  done
  [ -s "$portfile" ] || { echo "The demo mail catcher did not start" >&2; exit 1; }
  export QV_SMTP_SERVER=127.0.0.1
  export QV_SMTP_PORT="$(head -n1 "$portfile")"
  export QV_FROM_ADDRESS="${QV_FROM_ADDRESS:-harness@example.com}"
  export QV_TO_ADDRESS="${QV_TO_ADDRESS:-recipient@example.com}"
  echo "Demo: test mails go to a local mail catcher on 127.0.0.1:$QV_SMTP_PORT; they are kept as .eml files in $mails"
fi

set +e
"$root/build/bin/QV_DAvudOdi" "$@"
status=$?
set -e
if [ -n "$catcher" ]; then
  echo "Demo: the mails of this session are in $mails"
fi
exit $status
