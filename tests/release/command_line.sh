# SPDX-License-Identifier: GPL-3.0-or-later
# The command line answers without a display: --help prints the usage to
# standard output, --version "sonaquill VERSION", both with exit code 0 and
# nothing on standard error; an unknown option gets one line on standard error
# and exit code 2. Under a display (the test command's X server), --help still
# opens no window: it ends at once. Called with the program.
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project(Sonaquill VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")

# Runs the program without any display; its exit code goes to $status.
run_bare() {
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10 "$program" "$@" >"$work/out" 2>"$work/err" || status=$?
}

for help in --help -h; do
  run_bare "$help"
  ((status == 0)) || fail "$help: exit code $status"
  head -1 "$work/out" | grep -q '^Usage: sonaquill ' || fail "$help: the usage is not on standard output: $(cat "$work/out")"
  grep -q -- '--version' "$work/out" || fail "$help: the usage does not list --version"
  [[ ! -s $work/err ]] || fail "$help: standard error holds $(cat "$work/err")"
done

run_bare --version
((status == 0)) || fail "--version: exit code $status"
[[ $(cat "$work/out") == "sonaquill $version" ]] || fail "--version printed '$(cat "$work/out")', not 'sonaquill $version'"
[[ ! -s $work/err ]] || fail "--version: standard error holds $(cat "$work/err")"

for wrong in --bogus -x --versions; do
  run_bare "$wrong" tune.sonaquill
  ((status == 2)) || fail "$wrong: exit code $status, not 2"
  [[ ! -s $work/out ]] || fail "$wrong: standard output holds $(cat "$work/out")"
  (($(wc -l <"$work/err") == 1)) || fail "$wrong: not one line on standard error: $(cat "$work/err")"
  grep -q '^sonaquill: ' "$work/err" || fail "$wrong: the line does not name the program: $(cat "$work/err")"
done
run_bare -style
((status == 2)) || fail "-style without its value: exit code $status, not 2"
grep -q 'needs a value' "$work/err" || fail "-style without its value: $(cat "$work/err")"

shown="--help, --version and unknown options without a display"
if [[ -n ${DISPLAY:-} ]]; then
  status=0
  timeout 10 "$program" --help >"$work/out" 2>"$work/err" || status=$?
  ((status == 0)) || fail "--help under a display: exit code $status (124: it kept running, as a window would)"
  head -1 "$work/out" | grep -q '^Usage: sonaquill ' || fail "--help under a display printed $(cat "$work/out")"
  shown+="; --help under a display"
fi
echo "command line: $shown"
