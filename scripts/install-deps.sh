#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs; skips the work when everything is present.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config python3
  qt6-base-dev libsqlcipher-dev libssl-dev zlib1g-dev libyaml-cpp-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-webengine-dev libqt6webenginecore6-bin fonts-noto-cjk qt6-translations-l10n
  desktop-file-utils appstream
  qt6-charts-dev python3-xlrd libquazip1-qt6-dev
  clang libclang-rt-14-dev llvm
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
