#!/usr/bin/env bash
# Installs the Debian packages TARN needs.
#   scripts/install-deps.sh          what building, installing and rendering need (make, make demo)
#   scripts/install-deps.sh --test   that, and what the tests, fuzzers and benchmarks need (make test)
# Safe to run again: packages already installed are skipped.
set -euo pipefail

packages=(
    build-essential cmake make ninja-build pkg-config python3
    libcairo2-dev libfreetype-dev libx11-dev libstb-dev
    libsndfile1-dev                   # tarn-render's WAV, RF64 and FLAC output
    libcurl4-openssl-dev              # the online version check (HTTPS)
    libsystemd-dev                    # build: sd-bus, the desktop's file-chooser portal
    libjack-jackd2-dev                # the standalone program's audio and MIDI (JACK, PipeWire)
    libhwy-dev                        # the voices' SIMD lanes and their choice of instruction set
    fonts-roboto-unhinted
)
test_packages=(
    clang libclang-rt-14-dev          # libFuzzer and sanitizer runtimes
    libgtest-dev libgmock-dev googletest
    libbenchmark-dev
    xvfb xauth xdotool imagemagick    # the editor's windows under a virtual X server
    dbus-daemon                       # a private session bus for a fake file-chooser portal
    ardour                            # its VST 3 scanner checks the bundle
    jackd2                            # JACK servers of the tests' own for the standalone program
)

case "${1:-}" in
    "") ;;
    --test) packages+=("${test_packages[@]}") ;;
    *) echo "usage: scripts/install-deps.sh [--test]" >&2; exit 2 ;;
esac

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
echo "install-deps: all packages present${1:+ (with $1)}"
