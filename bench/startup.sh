#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Startup time (exec to the main window mapped) and resident memory of the
# program, over several runs. Needs an X server (DISPLAY) and an audio device
# (for example a JACK server named by JACK_DEFAULT_SERVER).
#   bash bench/startup.sh build/sonaquill [runs]
# The window's mapping is seen as an event on one X connection (xev), not by
# polling: a storm of short X connections can fill the server's accept queue
# and make the program's own connection fail.
set -euo pipefail
program=$1
runs=${2:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for ((run = 1; run <= runs; run++)); do
  xev -root -event substructure >"$work/events" 2>/dev/null &
  watcher=$!
  sleep 0.3  # the watcher is listening
  start=$(date +%s%N)
  "$program" >/dev/null 2>&1 &
  pid=$!
  until grep -q MapNotify "$work/events"; do
    kill -0 "$pid" 2>/dev/null || { echo "the program ended before its window showed" >&2; exit 1; }
    sleep 0.001
  done
  shown=$(date +%s%N)
  kill "$watcher"
  wait "$watcher" 2>/dev/null || true
  sleep 1  # settled: audio and monitor threads running
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  # JACK maps the server's shared memory into every client; report it apart.
  jack=$(awk '/^[0-9a-f]+-/ {name=$6} /^Rss:/ && name ~ /jack/ {sum+=$2} END {print sum+0}' "/proc/$pid/smaps")
  private=$(awk '/^Private_(Clean|Dirty):/ {sum+=$2} END {print sum}' "/proc/$pid/smaps_rollup")
  kill "$pid"  # the program shuts down in order on SIGTERM
  wait "$pid" 2>/dev/null || true
  echo "run $run: window mapped after $(((shown - start) / 1000000)) ms, resident ${rss} KiB (${jack} KiB of it JACK's shared memory), private ${private} KiB"
done
