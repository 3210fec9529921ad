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

exec "$root/build/bin/QV_DAvudOdi" "$@"
