# SPDX-License-Identifier: GPL-3.0-or-later
# -DBUILD_TESTING=OFF configures where neither GoogleTest nor Google Benchmark
# can be found, and defines the program and no test. A second build of the
# whole program would cost minutes, so the build is shown more cheaply: the
# program's one own source (app/main.cpp) compiles in that tree, and every
# compile and link command of the program there is the one this build folder
# ran (up to the folder's name), so the rest compiles and links as it did here.
# Called with the build folder (configured with compile commands, as CMakeLists.txt asks).
set -euo pipefail
build_dir=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
off=$work/off

# The same build type, generator and unity setting as this build.
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build_dir/CMakeCache.txt"; }
unity=$(cached CMAKE_UNITY_BUILD)
cmake -S "$source_dir" -B "$off" -G "$(cached CMAKE_GENERATOR)" -DCMAKE_BUILD_TYPE="$(cached CMAKE_BUILD_TYPE)" \
  -DCMAKE_UNITY_BUILD="${unity:-OFF}" -DBUILD_TESTING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; fail "configure with BUILD_TESTING=OFF and no GoogleTest"; }
if [[ -f $off/build.ninja ]]; then
  targets=$(cd "$off" && ninja -t targets all)  # "name: rule" lines
else
  targets=$(cmake --build "$off" --target help)  # "... name" lines
fi
defined() { grep -Eq "^(\.\.\. $1|$1: .*)\$" <<<"$targets"; }
defined sonaquill || fail "no sonaquill target without tests"
for test_target in unit_tests handoff_tests numeric_digest make_examples sonaquill_bench; do
  defined "$test_target" && fail "$test_target is defined without tests"
done
[[ ! -f $off/CTestTestfile.cmake ]] || fail "tests are defined without BUILD_TESTING"

# The program's own source, compiled for real.
main_object=app/main.cpp.o  # Make's name of it; Ninja's is the program's one object (a unity file in a unity build)
[[ -f $off/build.ninja ]] && main_object=$(sed -n 's|^\(CMakeFiles/sonaquill\.dir/[^:]*\.o\): .*|\1|p' <<<"$targets" | head -1)
cmake --build "$off" --target "$main_object" >"$work/main.log" 2>&1 || { cat "$work/main.log" >&2; fail "app/main.cpp does not compile"; }

# Each of the program's compile commands, and its link command, against this build's.
commands() {  # build folder -> its compile commands, one a line, the folder replaced
  sed -n 's/^ *"command": "\(.*\)",\{0,1\}$/\1/p' "$1/compile_commands.json" | sed "s|$1|BUILD|g" | sort
}
commands "$off" >"$work/off.txt"
commands "$build_dir" >"$work/on.txt"
count=$(wc -l <"$work/off.txt")
((count > 0)) || fail "no compile commands without tests"
missing=$(comm -23 "$work/off.txt" "$work/on.txt")
[[ -z $missing ]] || fail "compile commands without tests that this build did not run: $missing"
link() {  # build folder -> the program's link command, the folder replaced
  if [[ -f $1/build.ninja ]]; then
    (cd "$1" && ninja -t commands sonaquill | tail -n 1) | sed "s|$1|BUILD|g"
  else
    sed "s|$1|BUILD|g" "$1/CMakeFiles/sonaquill.dir/link.txt"
  fi
}
[[ $(link "$off") == "$(link "$build_dir")" ]] || fail "the program's link command differs without tests: $(link "$off")"
echo "build without tests: configured without GoogleTest and Benchmark, only the program defined," \
  "app/main.cpp compiled, its $count compile commands and its link command those of this build"
