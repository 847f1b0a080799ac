# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the scripts that start a JACK server of their own. jackd keeps a
# server's semaphores and socket in /dev/shm under the server's name and
# removes them when it ends; after a crash or a SIGKILL they stay behind.
# Only the named server's own files go, never another server's: other
# programs' servers share the folder.
remove_jack_server_files() {  # server name
  [[ -n ${1:-} ]] || return 0
  rm -f /dev/shm/jack_sem."$(id -u)"_"$1"_* /dev/shm/jack_"$1"_* 2>/dev/null || true
}
