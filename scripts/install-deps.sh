#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test the harness.
#   install-deps.sh              what building and running it need (and most tests)
#   install-deps.sh --for-tests  also the real mail server the mail tests start
#                                a private instance of (Postfix, Dovecot SASL)
set -euo pipefail
for_tests=false
case "${1:-}" in
  "") ;;
  --for-tests) for_tests=true ;;
  *) echo "usage: $0 [--for-tests]" >&2; exit 2 ;;
esac

packages=(
  build-essential cmake ninja-build pkg-config dpkg-dev file clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
  libcurl4-openssl-dev libharfbuzz-dev libdeflate-dev
  fonts-dejavu-core fonts-font-awesome
  fonts-liberation2 fonts-crosextra-carlito fonts-crosextra-caladea fonts-wqy-microhei
  # What Ghostscript and printing desktops bring: the font tests check that
  # Helvetica, Times and Courier still come out in their twins beside it.
  fonts-urw-base35
  poppler-utils qpdf python3-html5lib python3-aiosmtpd openssl
  # The Postfix test runs its sender in namespaces of its own (unshare,
  # hostname, mount); Debian always has them, named here all the same.
  util-linux mount hostname
  xvfb xauth xdotool x11-utils python3-xlib
  chromium
)

# A user who only builds and runs the harness gets no mail server installed.
"$for_tests" && packages+=(postfix dovecot-core)

# Postfix (for the mail tests' private instance) would replace a mail server
# the system already has; leave that one alone outside CI, and the Postfix
# test says it is skipped.
if "$for_tests" && [ "${CI:-}" != "true" ] && ! dpkg-query -W -f='${Status}' postfix 2>/dev/null | grep -q "install ok installed" &&
  dpkg-query -W -f='${Status}\n' exim4-daemon-light exim4-daemon-heavy sendmail-bin opensmtpd 2>/dev/null |
  grep -q "install ok installed"; then
  echo "Another mail server is installed: postfix is left out, and the Postfix mail test is skipped"
  kept=()
  for p in "${packages[@]}"; do
    [ "$p" = postfix ] || kept+=("$p")
  done
  packages=("${kept[@]}")
fi

bash "$(dirname "$0")/apt-install.sh" "${packages[@]}"
