# SPDX-License-Identifier: GPL-3.0-or-later
# The example instruments in examples/ are what make_examples makes now, byte
# for byte: a change of the generator (or of the program's analysis, keyframe
# store or writer) that changes them shows here, and the files are made again
# with `build/make_examples examples`. Called with make_examples.
set -euo pipefail
make_examples=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$make_examples" "$work" >"$work/made.txt" || fail "make_examples failed"
made=$(cd "$work" && ls -- *.sonaquill | sort)
committed=$(cd "$source_dir/examples" && ls -- *.sonaquill | sort)
[[ $made == "$committed" ]] || fail "make_examples makes [$(echo $made)], examples/ holds [$(echo $committed)]"
for file in $made; do
  cmp -s "$work/$file" "$source_dir/examples/$file" || fail "examples/$file differs from what make_examples makes now"
done
echo "examples: $(echo "$made" | wc -l) files, each what make_examples makes: $(echo $made)"
