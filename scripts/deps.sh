#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing. The test peers
# (dcmtk, gdcm, dicom3tools, pydicom, numpy, scipy, PIL, sqlite3, xorriso, genisoimage, ffmpeg, and locales for the de_DE sources
# that localedef compiles) must all be here: under CI a test whose tool is missing fails. Orthanc
# is a peer that the tests start with a config of their own, never its system service. The
# dcmtk, TurboJPEG and OpenCV libraries are for the benchmarks alone (the program links libjpeg-turbo's
# libjpeg API).
set -euo pipefail
PKGS=(cmake ninja-build g++ pkg-config ccache lld qt6-base-dev qt6-svg-dev libqt6sql6-sqlite qt6-image-formats-plugins
      libgtest-dev libbenchmark-dev libgdcm-dev libopenjp2-7-dev libjpeg62-turbo-dev zlib1g-dev xvfb xauth xdg-utils file
      libdcmtk-dev libturbojpeg0-dev libopencv-dev
      dcmtk libgdcm-tools dicom3tools python3-pydicom python3-numpy python3-scipy python3-pil libopenjp2-tools poppler-utils sqlite3 xorriso genisoimage iproute2 fonts-liberation
      orthanc
      clang libclang-rt-14-dev
      locales python3-lxml libxml2-utils libtiff-tools python3-vtk9 ffmpeg)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
