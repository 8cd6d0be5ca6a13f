#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need (only the missing ones).
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config clang-format clang libclang-rt-14-dev
  libsdl2-dev libx11-dev libxext-dev libpng-dev libcli11-dev nlohmann-json3-dev unifont
  libgtest-dev libgmock-dev libbenchmark-dev
  libsndfile1-dev libsigrok-dev sigrok-cli sox python3 strace
  xvfb xauth x11-utils xdotool
  libcpp-httplib-dev libminizip-dev zlib1g-dev
  chromium chromium-driver python3-selenium curl
  dpkg-dev lintian desktop-file-utils mandoc man-db groff-base bash-completion
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
echo "Installing: ${missing[*]}" >&2
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
