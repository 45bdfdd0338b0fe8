#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for building, testing and
# running the programs.  Idempotent and quiet: nothing is fetched when every
# package is already there.  Further packages may be named as arguments
# (the sanitizer lane adds clang).
set -euo pipefail
pkgs=(
  cmake ninja-build g++ lld ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libmimalloc-dev unixodbc-dev tdsodbc libsqliteodbc
  libzip-dev zlib1g-dev libssl-dev libengine-gost-openssl nettle-dev libp11-kit-dev libengine-pkcs11-openssl softhsm2 libxslt1-dev
  libldap-dev slapd
  libasound2-dev
  fonts-liberation2 xvfb xauth dbus-daemon poppler-utils qt6-image-formats-plugins
  python3-xlrd python3-openpyxl python3-dbf libxml2-utils libreoffice-calc-nogui libreoffice-base-drivers python3-uno
  xdg-utils
  "$@"
)
missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
