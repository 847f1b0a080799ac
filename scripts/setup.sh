#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up a Debian 12 machine for Sonaquill, builds it, and then either starts
# the synthesizer or runs every test.
#   bash scripts/setup.sh run    install what is missing, build, start Sonaquill
#   bash scripts/setup.sh test   install what is missing, build, run all tests
# The test run starts its own X server (Xvfb) and its own JACK server with the
# dummy back end, and stops both by process id when it ends, also on failure.
set -euo pipefail

mode=${1:-}
if [[ $mode != run && $mode != test ]]; then
  echo "usage: bash scripts/setup.sh run|test" >&2
  exit 2
fi
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

build_packages=(build-essential cmake pkg-config qt6-base-dev portaudio19-dev librtmidi-dev
  libjack-jackd2-dev libasound2-dev nlohmann-json3-dev libsndfile1-dev lv2-dev)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev jackd2 xvfb xdotool xclip imagemagick x11-utils libx11-dev)
# The install tree, the Debian package, its man page, metainfo and icons: their tests' tools.
test_packages+=(desktop-file-utils dpkg-dev file librsvg2-bin shared-mime-info lintian appstream man-db)
# The LV2 instrument's host of our own (lilv), its Turtle's check, lilv's listing tools and a real host (jalv).
test_packages+=(liblilv-dev sordi lilv-utils jalv)
# jalv.qt5 shows an X11 window through suil's Qt 5 wrapper, which needs Qt 5's X11 extras.
test_packages+=(libqt5x11extras5)
# A DAW that renders the LV2 instrument headless: Ardour 7's Lua session tool (ardour7-lua).
test_packages+=(ardour)

install_missing() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  ((${#missing[@]} == 0)) && return 0
  local sudo=()
  ((EUID != 0)) && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  # jackd2 asks whether to enable real-time scheduling unless told beforehand.
  echo "jackd2 jackd/tweak_rt_limits boolean false" | "${sudo[@]}" debconf-set-selections
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

jobs=$(nproc 2>/dev/null || echo 2)

if [[ $mode == run ]]; then
  install_missing "${build_packages[@]}"
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build build -j"$jobs" --target sonaquill
  exec ./build/sonaquill
fi

install_missing "${build_packages[@]}" "${test_packages[@]}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$jobs"
cmake -S . -B build-tsan -DSONAQUILL_TSAN=ON >/dev/null
cmake --build build-tsan -j"$jobs"
sanitized_tests=(unit_tests handoff_tests realtime_alloc_tests numeric_digest)
cmake -S . -B build-asan -DSONAQUILL_ASAN=ON >/dev/null
cmake --build build-asan -j"$jobs" --target "${sanitized_tests[@]}"

source scripts/private_jack.bash
xvfb_pid=""
jack_pid=""
work=$(mktemp -d)
# A JACK server name of this run's own.
export JACK_DEFAULT_SERVER="sonaquill-test-$$"
cleanup() {
  if [[ -n $jack_pid ]]; then
    kill "$jack_pid" 2>/dev/null || true
    wait "$jack_pid" 2>/dev/null || true
  fi
  remove_jack_server_files "$JACK_DEFAULT_SERVER"
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# Qt's runtime folder (without one it makes /tmp/runtime-USER and leaves it): this run's own.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# A private X server on a free display number that it picks itself.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }

# A private JACK server with the dummy back end: the audio device and MIDI bus.
export JACK_NO_START_SERVER=1
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 44100 -p 256 >"$work/jackd.log" 2>&1 &
jack_pid=$!
for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
jack_lsp >/dev/null 2>&1 || { echo "jackd did not start" >&2; cat "$work/jackd.log" >&2; exit 1; }

status=0
ctest --test-dir build --output-on-failure || status=1
ctest --test-dir build-tsan --output-on-failure || status=1
# AddressSanitizer and UndefinedBehaviorSanitizer: the unit, handler and real-time tests.
ctest --test-dir build-asan -R '^(unit|handoff|realtime_alloc)$' --output-on-failure || status=1
# The plain build and the one for this machine's instruction set give the same numbers, bit for bit.
if cmp -s <(QT_QPA_PLATFORM=offscreen build/numeric_digest) <(QT_QPA_PLATFORM=offscreen build-asan/numeric_digest); then
  echo "numeric digests: the plain and the -march=native build agree bit for bit"
else
  echo "numeric digests differ between the plain and the -march=native build:" >&2
  paste <(QT_QPA_PLATFORM=offscreen build/numeric_digest) <(QT_QPA_PLATFORM=offscreen build-asan/numeric_digest) >&2
  status=1
fi
exit $status
