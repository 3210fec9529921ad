#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test the harness.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config dpkg-dev file clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
  libcurl4-openssl-dev libharfbuzz-dev zlib1g-dev
  fonts-dejavu-core fonts-font-awesome
  fonts-liberation2 fonts-crosextra-carlito fonts-crosextra-caladea fonts-wqy-microhei
  poppler-utils qpdf python3-html5lib python3-aiosmtpd openssl
  xvfb xauth xdotool x11-utils python3-xlib
  chromium
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
