# SPDX-License-Identifier: GPL-3.0-or-later
# `cpack -G DEB` makes a package for this machine's architecture that holds
# the install tree (with the instrument file type, the man page, the metainfo,
# the examples, the copyright file and the change log), whose version is the
# one the program shows in its About box with the package revision 1, and
# whose Depends names the package of every shared library the program links
# (found by dpkg-shlibdeps, checked here against the program's own NEEDED
# entries) plus the Qt platform plugins. lintian finds no error, no warning
# and no missing hardening in it. Called with the build folder.
set -euo pipefail
build_dir=$1
work=$(mktemp -d)
# lintian keeps a cache file in the temporary folder: this test's own, removed at the end.
export TMPDIR=$work
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build_dir" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
shopt -s nullglob
debs=("$work"/out/sonaquill_*.deb)
((${#debs[@]} == 1)) || fail "expected one sonaquill_*.deb, found ${#debs[@]}"
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[[ $(basename "$deb") == sonaquill_*_"$arch".deb ]] || fail "$(basename "$deb") is not named for $arch"
[[ $(dpkg-deb -f "$deb" Package) == sonaquill ]] || fail "package name $(dpkg-deb -f "$deb" Package)"
[[ $(dpkg-deb -f "$deb" Architecture) == "$arch" ]] || fail "architecture $(dpkg-deb -f "$deb" Architecture)"
# The program's version (the About box, through the generated header) is the package's.
program_version=$(sed -n 's/^constexpr char kProgramVersion\[\] = "\(.*\)";$/\1/p' "$build_dir/generated/core/program_version.h")
[[ -n $program_version ]] || fail "no kProgramVersion in the build's generated header"
package_version=$program_version-1
[[ $(dpkg-deb -f "$deb" Version) == "$package_version" ]] || fail "package version $(dpkg-deb -f "$deb" Version), program $program_version"
[[ $(basename "$deb") == sonaquill_"$package_version"_"$arch".deb ]] || fail "$(basename "$deb") does not carry version $package_version"

dpkg-deb -x "$deb" "$work/root"
for path in usr/bin/sonaquill usr/share/applications/sonaquill.desktop usr/share/mime/packages/sonaquill.xml \
    usr/share/icons/hicolor/scalable/apps/sonaquill.svg usr/share/icons/hicolor/256x256/apps/sonaquill.png \
    usr/share/icons/hicolor/scalable/mimetypes/application-x-sonaquill-instrument.svg \
    usr/share/metainfo/org.example.sonaquill.metainfo.xml usr/share/man/man1/sonaquill.1.gz \
    usr/share/doc/sonaquill/copyright usr/share/doc/sonaquill/changelog.Debian.gz; do
  [[ -f $work/root/$path ]] || fail "the package lacks /$path"
done
examples=("$work"/root/usr/share/sonaquill/examples/*.sonaquill)
((${#examples[@]} >= 8)) || fail "the package holds ${#examples[@]} example instruments, not eight or more"
zcat "$work/root/usr/share/doc/sonaquill/changelog.Debian.gz" | head -1 | grep -q "^sonaquill ($package_version) " ||
  fail "the change log's first entry is not version $package_version"
desktop-file-validate "$work/root/usr/share/applications/sonaquill.desktop" || fail "packaged desktop entry"
# The LV2 instrument where hosts look without a setting.
lv2_bundle=$(find "$work/root/usr/lib" -type d -path '*/lv2/sonaquill.lv2' | head -1)
[[ -n $lv2_bundle && -f $lv2_bundle/sonaquill.so && -f $lv2_bundle/sonaquill_ui.so && -f $lv2_bundle/manifest.ttl &&
  -f $lv2_bundle/sonaquill.ttl ]] ||
  fail "the package holds no LV2 bundle under /usr/lib/lv2 or /usr/lib/<multiarch>/lv2"
# lintian's binary-has-unneeded-section: no compiler notes in the program or the modules.
for binary in "$work/root/usr/bin/sonaquill" "$lv2_bundle/sonaquill.so" "$lv2_bundle/sonaquill_ui.so"; do
  readelf -S --wide "$binary" | grep -q ' \.comment ' && fail "the packaged ${binary#"$work/root"} keeps its .comment section"
done
grep -qx 'MimeType=application/x-sonaquill-instrument;' "$work/root/usr/share/applications/sonaquill.desktop" ||
  fail "the packaged desktop entry does not open instrument files"
# Debian's shared-mime-info rebuilds the database from usr/share/mime/packages by
# a trigger: the package must not bring a database (or maintainer scripts) of its own.
if dpkg-deb -c "$deb" | grep -E 'usr/share/mime/' | grep -v -E 'usr/share/mime/(packages/(sonaquill\.xml)?)?$' | grep -q .; then
  fail "the package holds generated MIME database files: $(dpkg-deb -c "$deb" | grep usr/share/mime/)"
fi

# Depends as a list of package names, alternatives split apart.
depends=$(dpkg-deb -f "$deb" Depends)
[[ -n $depends ]] || fail "the package has no Depends"
names=" $(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*)//; s/:.*//; s/ //g' | tr '\n' ' ') "

# Each library the packaged program needs, resolved as the loader does, belongs
# to a package that Depends names.
program=$work/root/usr/bin/sonaquill
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[[ -n $needed ]] || fail "no NEEDED entries in the packaged program"
for library in $needed; do
  path=$(ldd "$program" | awk -v lib="$library" '$1 == lib {print $3}')
  [[ -n $path ]] || fail "$library is not found by the loader"
  owner=$(dpkg-query -S "$path" 2>/dev/null || dpkg-query -S "$(readlink -f "$path")" 2>/dev/null || true)
  [[ -n $owner ]] || fail "no package owns $path"
  package=${owner%%:*}
  [[ $names == *" $package "* ]] || fail "$library comes from $package, which Depends lacks: $depends"
done
[[ $names == *" qt6-qpa-plugins "* ]] || fail "Depends lacks qt6-qpa-plugins: $depends"

# What Debian's own checker says: no error, no warning, and every hardening
# feature there, and no section a binary does not need (these tags are only
# informational, so named here).
status=0
lintian --display-info --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>"$work/lintian.err" || status=$?
# 1 only says that there were errors, which the lines show; 2 and more: lintian itself failed.
((status <= 1)) || { cat "$work/lintian.err" >&2; fail "lintian did not run (exit code $status)"; }
if grep -E '^[EW]: |: hardening-|: binary-has-unneeded-section' "$work/lintian.txt"; then fail "lintian reports the lines above"; fi
echo "lintian: $(wc -l <"$work/lintian.txt") lines, none an error, a warning or a hardening tag:"
sed 's/^/  /' "$work/lintian.txt"
echo "package contents:"
dpkg-deb -c "$deb" | awk '{print "  " $6}'
echo "debian package: $(basename "$deb") (version $package_version, the About box's $program_version) with Depends: $depends"
