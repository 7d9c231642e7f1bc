#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent; run as root
# (or through sudo when it is there).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git lld
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  unicode-data tzdata python3 locales
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg libyuv-dev
  lsdvd libdvdread-dev libdvdnav-dev dvdauthor
  libx11-dev libxrandr-dev xvfb xauth
  libglm-dev
  libwxgtk3.2-dev wx3.2-i18n iso-codes xxd
  fontconfig libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-liberation2
  libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri mesa-utils-bin
  libtinyxml-dev libxml2-utils
  libfreeimage-dev libmng-dev libjpeg-dev libpng-dev zlib1g-dev imagemagick libimage-exiftool-perl
  libjpeg-turbo-progs
  dvdauthor
  zip unzip file libcairo2-dev
  xclip xdotool openbox
  libasound2-dev
  libburn-dev libisofs-dev genisoimage xorriso p7zip-full
  desktop-file-utils shared-mime-info librsvg2-bin
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "install-deps.sh: run as root (or install sudo)" >&2; exit 1
  fi
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps.sh: all packages present"
else
  echo "install-deps.sh: installing ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Locales the tests take as the user's (units and decimal points); tests
# that find them missing build their own, more slowly.
LOCALES=(en_US de_DE)
for l in "${LOCALES[@]}"; do
  if ! locale -a 2>/dev/null | grep -qix "$l.utf8"; then
    echo "install-deps.sh: generating $l.UTF-8"
    $SUDO localedef -i "$l" -f UTF-8 "$l.UTF-8" || echo "install-deps.sh: could not generate $l.UTF-8" >&2
  fi
done
