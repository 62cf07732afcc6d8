#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the demo need.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
    build-essential cmake make pkg-config
    clang libclang-rt-14-dev          # libFuzzer and sanitizer runtimes
    libgtest-dev libgmock-dev googletest
    libbenchmark-dev
    libcairo2-dev libfreetype-dev libx11-dev libstb-dev
    libsndfile1-dev                   # tarn-render's WAV, RF64 and FLAC output
    libcurl4-openssl-dev              # the online version check (HTTPS)
    libsystemd-dev                    # build: sd-bus, the desktop's file-chooser portal
    dbus-daemon                       # tests only: a private session bus for a fake portal
    fonts-roboto-unhinted
    xvfb xauth xdotool imagemagick
    ardour                            # its VST 3 scanner checks the bundle (tests)
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
echo "install-deps: all packages present"
