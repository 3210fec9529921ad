#!/usr/bin/env bash
# Installs what the hand-run comparisons need on top of
# scripts/install-deps.sh: LibreOffice Writer and its Python bridge (used with
# Debian's /usr/bin/python3), AbiWord (the layout benchmark's second
# reference), and the fonts the letters name (Arial, Times New Roman and
# Calibri stand-ins, a Japanese face), so every renderer meets the same fonts;
# and the peers of the mail benchmark's TLS comparison (swaks with its TLS
# module, the curl command line). CI does not run these benchmarks and does
# not need them.
set -euo pipefail

packages=(
  libreoffice-writer python3-uno poppler-utils abiword
  fonts-liberation2 fonts-crosextra-carlito fonts-crosextra-caladea fonts-noto-cjk
  swaks libnet-ssleay-perl curl
)

bash "$(dirname "$0")/../scripts/apt-install.sh" "${packages[@]}"
