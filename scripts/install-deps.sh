#!/usr/bin/env bash
# Installs every Debian package that building, testing and running HDR Brivane needs.
# Idempotent: when everything is present it does nothing (and touches no network).
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git ccache lld
  # Qt 5 (core, widgets, xml, network, webkit, script) and its tools
  qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools
  libqt5webkit5-dev qtscript5-dev libqt5svg5-dev
  # imaging
  libopencv-dev libfreeimage-dev liblcms2-dev libopenexr-dev libpng-dev libtiff-dev
  # the libjpeg-turbo and LibRaw that FreeImage uses, called by the loader itself
  libjpeg62-turbo-dev libraw-dev
  # network, json, compression
  libcurl4-openssl-dev libcjson-dev libbz2-dev liblzo2-dev zlib1g-dev
  # Ed25519 signatures of update patches and scripts (OpenSSL 3)
  libssl-dev
  # ICC profiles copied next to the program (sRGB, Adobe RGB, ProPhoto)
  colord-data
  # DejaVu Sans, loaded from its files by the picture generator
  fonts-dejavu-core
  # Chinese glyphs for the zh_CN catalogue (WenQuanYi Micro Hei, 5 MB; fontconfig
  # picks it only for Chinese text, DejaVu stays the Latin font)
  fonts-wqy-microhei
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
  # the check of the program's layers (tests/layers)
  python3
  # the program's smoke run finds and closes its window through Xlib
  libx11-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
