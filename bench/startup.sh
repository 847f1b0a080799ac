#!/usr/bin/env bash
# Startup time (exec to the main window mapped) and resident memory of the
# program, over several runs. Needs an X server (DISPLAY) and an audio device
# (for example a JACK server named by JACK_DEFAULT_SERVER). The figure has a
# 20 ms polling granularity.
#   bash bench/startup.sh build/sonaquill [runs]
set -euo pipefail
program=$1
runs=${2:-10}
title="Sonaquill Sound Synthsizer"
for ((run = 1; run <= runs; run++)); do
  start=$(date +%s%N)
  "$program" >/dev/null 2>&1 &
  pid=$!
  until xwininfo -name "$title" 2>/dev/null | grep -q IsViewable; do
    kill -0 "$pid" 2>/dev/null || { echo "the program ended before its window showed" >&2; exit 1; }
    sleep 0.02  # gently: a storm of X connections starves the server
  done
  shown=$(date +%s%N)
  sleep 1  # settled: audio and monitor threads running
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  # JACK maps the server's shared memory into every client; report it apart.
  jack=$(awk '/^[0-9a-f]+-/ {name=$6} /^Rss:/ && name ~ /jack/ {sum+=$2} END {print sum+0}' "/proc/$pid/smaps")
  private=$(awk '/^Private_(Clean|Dirty):/ {sum+=$2} END {print sum}' "/proc/$pid/smaps_rollup")
  kill "$pid"  # the program shuts down in order on SIGTERM
  wait "$pid" 2>/dev/null || true
  echo "run $run: window shown after $(((shown - start) / 1000000)) ms, resident ${rss} KiB (${jack} KiB of it JACK's shared memory), private ${private} KiB"
done
