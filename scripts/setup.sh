#!/usr/bin/env bash
# Installs, when missing, every Debian package that building, testing and the example need.
# Idempotent and quiet when everything is present.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  libxerces-c-dev libeigen3-dev libgeographiclib-dev libboost-dev libfmt-dev nlohmann-json3-dev
  libcsv-dev parallel slurm-wlm munge
  libgtest-dev libbenchmark-dev libpng-dev
  gnuplot-nox chromium
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
