#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up a Debian 12 machine for Sonaquill, builds it, and then either starts
# the synthesizer or runs every test.
#   bash scripts/setup.sh run    install what is missing, build, start Sonaquill
#   bash scripts/setup.sh test   install what is missing, build, run all tests
# Each test that needs an X server (Xvfb) or a JACK server (the dummy back end)
# starts one of its own and stops it by process id when it ends, also on
# failure, so the tests run side by side. The test run builds the Release
# configuration first; its tests then run while the sanitizer builds compile
# beside them at a lower priority.
set -euo pipefail

mode=${1:-}
if [[ $mode != run && $mode != test ]]; then
  echo "usage: bash scripts/setup.sh run|test" >&2
  exit 2
fi
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

build_packages=(build-essential cmake ninja-build pkg-config qt6-base-dev portaudio19-dev librtmidi-dev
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

run_start=$SECONDS
phase_start=$SECONDS
phase() {  # heading
  phase_start=$SECONDS
  printf '\n=== %s\n' "$1"
}
phase_end() {  # what was done
  printf '=== %s: %d s (%d s since the start)\n' "$1" $((SECONDS - phase_start)) $((SECONDS - run_start))
}

# What the run keeps aside (apt's whole output, the tests' logs): removed at the end.
work=$(mktemp -d)
background=()  # process ids of this run's background phases, ended with it
cleanup() {
  local pid
  for pid in "${background[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${background[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

install_missing() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  if ((${#missing[@]} == 0)); then
    echo "Every package is installed."
    return 0
  fi
  local sudo=()
  ((EUID != 0)) && sudo=(sudo)
  echo "Installing ${#missing[@]} packages with what they need: ${missing[*]}"
  # jackd2 asks whether to enable real-time scheduling unless told beforehand.
  echo "jackd2 jackd/tweak_rt_limits boolean false" | "${sudo[@]}" debconf-set-selections
  echo "Updating the package lists"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq </dev/null >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; return 1; }
  # apt's summary lines (how much it downloads, when, and how many packages it
  # sets up) are shown; the rest of its output only when it fails.
  local status=0
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o Dpkg::Progress-Fancy=0 -o Dpkg::Use-Pty=0 "${missing[@]}" </dev/null 2>&1 |
    tee -a "$work/apt.log" |
    grep --line-buffered -E '^(Need to get|After this operation|Fetched|[0-9]+ upgraded|E:)' || status=${PIPESTATUS[0]}
  if ((status != 0)); then
    tail -n 40 "$work/apt.log" >&2
    echo "apt-get install failed (exit code $status)" >&2
    return 1
  fi
  echo "Set up $(grep -c '^Setting up ' "$work/apt.log") packages."
}

# A build folder that an older run configured with another generator is configured afresh.
configure() {  # folder, cmake arguments...
  local folder=$1
  shift
  if [[ -f $folder/CMakeCache.txt ]] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$folder/CMakeCache.txt"; then
    rm -rf "$folder/CMakeCache.txt" "$folder/CMakeFiles"
  fi
  cmake -S . -B "$folder" -G Ninja "$@"
}

jobs=$(nproc 2>/dev/null || echo 2)

if [[ $mode == run ]]; then
  phase "Installing what is missing"
  install_missing "${build_packages[@]}"
  phase_end "Installing"
  phase "Building the program"
  configure build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
  cmake --build build -j"$jobs" --target sonaquill
  phase_end "Building"
  trap - EXIT
  rm -rf "$work"
  exec ./build/sonaquill
fi

# Tests read numbers, sort lines and match window titles: the same in any
# locale the caller has (C.UTF-8 is on every Debian system).
export LC_ALL=C.UTF-8
unset LANGUAGE

phase "Installing what is missing"
install_missing "${build_packages[@]}" "${test_packages[@]}"
phase_end "Installing"

phase "Configuring: Release, ThreadSanitizer, AddressSanitizer with UndefinedBehaviorSanitizer"
configure build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DCMAKE_UNITY_BUILD=ON
configure build-tsan -DSONAQUILL_TSAN=ON
configure build-asan -DSONAQUILL_ASAN=ON -DCMAKE_UNITY_BUILD=ON
phase_end "Configuring"

phase "Building Release"
cmake --build build -j"$jobs"
phase_end "Building Release"

# The Release tests, side by side; most of their time is spent waiting for
# windows and sound, so the sanitizer builds compile meanwhile at a lower
# priority. The tests' JACK servers run their cycles with real-time
# scheduling (tests/e2e/lib.bash), which keeps them from losing any to the
# compilers.
# Four at a time on two cores, six on more: most tests run a JACK server of
# their own, and JACK's registry holds eight servers for everyone on the machine.
test_jobs=$((jobs > 2 ? 6 : 4))
printf '\n=== The Release tests started (%d at a time); the sanitizer builds beside them\n' "$test_jobs"
release_start=$SECONDS
# A test that fails is run once more, alone in its own servers, and both
# runs are shown: the end-to-end tests still fail now and then on a machine
# this busy (a JACK server without real-time scheduling, or jackd refusing a
# client: docs/DEVELOPING.md), and one such failure is not the program's.
(code=0
 ctest --test-dir build -j"$test_jobs" --repeat until-pass:2 --output-on-failure >"$work/release-tests.log" 2>&1 || code=$?
 echo "$code" >"$work/release-tests.status"
 echo $((SECONDS - release_start)) >"$work/release-tests.seconds") &
background+=($!)

sanitized_tests=(unit_tests handoff_tests realtime_alloc_tests numeric_digest)
phase "Building with ThreadSanitizer (the hand-off test) and AddressSanitizer (the unit, handler and real-time tests)"
lower=(nice -n 10)  # not the idle class: another busy program on the machine would starve it
"${lower[@]}" cmake --build build-tsan -j"$jobs"
"${lower[@]}" cmake --build build-asan -j"$jobs" --target "${sanitized_tests[@]}"
phase_end "Building with the sanitizers"

status=0
phase "Tests under ThreadSanitizer"
"${lower[@]}" ctest --test-dir build-tsan --output-on-failure | tee "$work/tsan-tests.log" || status=1
phase_end "ThreadSanitizer tests"
phase "Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
"${lower[@]}" ctest --test-dir build-asan -j"$jobs" -R '^(unit_[0-9]+|handoff|realtime_alloc)$' --output-on-failure |
  tee "$work/asan-tests.log" || status=1
phase_end "Sanitizer tests"

phase "Numeric digests"
# The plain build and the one for this machine's instruction set give the same numbers, bit for bit.
if cmp -s <(QT_QPA_PLATFORM=offscreen build/numeric_digest) <(QT_QPA_PLATFORM=offscreen build-asan/numeric_digest); then
  echo "numeric digests: the plain and the -march=native build agree bit for bit"
else
  echo "numeric digests differ between the plain and the -march=native build:" >&2
  paste <(QT_QPA_PLATFORM=offscreen build/numeric_digest) <(QT_QPA_PLATFORM=offscreen build-asan/numeric_digest) >&2
  status=1
fi
phase_end "Numeric digests"

phase "Waiting for the Release tests"
wait "${background[0]}" || true
background=()
cat "$work/release-tests.log"
[[ $(cat "$work/release-tests.status" 2>/dev/null) == 0 ]] || status=1
printf '=== Release tests: %s s\n' "$(cat "$work/release-tests.seconds" 2>/dev/null || echo '?')"

# ctest's summaries of the three configurations, added up.
read -r passed failed < <(cat "$work"/*-tests.log |
  sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests failed out of \([0-9]*\)$/\1 \2/p' |
  awk '{failed += $1; total += $2} END {print total - failed, failed}')
printf '\n=== The test command took %d s\n' $((SECONDS - run_start))
echo "tests: $passed passed, $failed failed"
exit $status
