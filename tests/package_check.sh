#!/usr/bin/env bash
# Makes the Debian packages of this build tree with CPack (libtarnxml1, the
# shared library; libtarnxml-dev, what a program is built with; tarnxml, the
# program), then checks them the way a user meets them: their names, fields
# and relations (each depends on the library of its own version, Depends
# computed from the shared libraries they link), their contents (each file in
# the package Debian puts it in), an install of the three together with
# dpkg -i into a scratch root with a scratch dpkg database (and that the
# program alone is refused for want of its library), and, from there, the
# program run on a copy of the example job and a program built against the
# installed CMake package and pkg-config file. lintian, when installed, must
# report no error and none of the warnings of a package not split so.
#   package_check.sh BUILD_DIR WORK_DIR SOURCE_DIR VERSION SOVERSION CXX [SANITIZE]
set -euo pipefail
build="$(realpath -m "$1")"
work="$(realpath -m "$2")"
source_dir="$(realpath -m "$3")"
version="$4"
soversion="$5"
cxx="$6"
sanitize="${7:-}"

for tool in dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (dpkg-dev); the packages cannot be made or unpacked"
    exit 77
  fi
done
fail() {
  echo "FAIL: $*"
  exit 1
}

rm -rf "$work"
mkdir -p "$work"
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log"
  fail "cpack -G DEB failed"
}
arch="$(dpkg --print-architecture)"
library_package="libtarnxml$soversion"
lib="$work/out/${library_package}_${version}_${arch}.deb"
dev="$work/out/libtarnxml-dev_${version}_${arch}.deb"
program_deb="$work/out/tarnxml_${version}_${arch}.deb"
for deb in "$lib" "$dev" "$program_deb"; do
  [[ -f "$deb" ]] || fail "CPack wrote $(ls "$work/out"/*.deb 2>/dev/null | tr '\n' ' '), not $deb"
  [[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "$deb: Version $(dpkg-deb -f "$deb" Version), not $version"
done
# The Python package, when the tree makes one (a sanitized tree makes none).
python_deb="$work/out/python3-tarnxml_${version}_${arch}.deb"
expected_debs=3
python_debs=()
if [[ -f "$python_deb" ]]; then
  expected_debs=4
  python_debs=("$python_deb")
  python_depends="$(dpkg-deb -f "$python_deb" Depends)"
  echo "python3-tarnxml Depends: $python_depends"
  [[ "$python_depends" == *"$library_package (= $version)"* ]] || fail "python3-tarnxml does not depend on $library_package $version"
  [[ "$python_depends" == *"python3 (>="* && "$python_depends" == *"python3 (<<"* ]] ||
    fail "python3-tarnxml does not depend on the Python it was built for"
  dpkg-deb -c "$python_deb" | awk '{ print $6 }' | sed 's|^\./||' >"$work/python-contents"
  for wanted in 'tarnxml/__init__\.py' 'tarnxml/_api\.py' 'tarnxml/_checks\.py' 'tarnxml/_errors\.py' \
    'tarnxml/_results\.py' 'tarnxml/_core\..*\.so' 'tarnxml/_core\.pyi' 'tarnxml/py\.typed'; do
    grep -q -E "^usr/lib/python3[^/]*/dist-packages/${wanted}$" "$work/python-contents" ||
      fail "python3-tarnxml lacks $wanted"
  done
  others="$(grep -v -E '/$|^$' "$work/python-contents" |
    grep -v -E '^usr/(lib/python3[^/]*/dist-packages/tarnxml|share/doc/python3-tarnxml)/' || true)"
  [[ -z "$others" ]] || fail "python3-tarnxml holds files of another package: $others"
fi
[[ "$(ls "$work/out"/*.deb | wc -l)" -eq $expected_debs ]] || fail "CPack wrote other packages than expected: $(ls "$work/out")"

# The fields and the relations.
[[ "$(dpkg-deb -f "$lib" Package)" == "$library_package" ]] || fail "Package: $(dpkg-deb -f "$lib" Package)"
[[ "$(dpkg-deb -f "$dev" Package)" == libtarnxml-dev ]] || fail "Package: $(dpkg-deb -f "$dev" Package)"
[[ "$(dpkg-deb -f "$program_deb" Package)" == tarnxml ]] || fail "Package: $(dpkg-deb -f "$program_deb" Package)"
[[ "$(dpkg-deb -f "$dev" Depends)" == "$library_package (= $version)" ]] ||
  fail "libtarnxml-dev Depends: $(dpkg-deb -f "$dev" Depends)"
program_depends="$(dpkg-deb -f "$program_deb" Depends)"
echo "tarnxml Depends: $program_depends"
[[ "$program_depends" == *"$library_package (= $version)"* ]] || fail "tarnxml does not depend on its library: $program_depends"
library_depends="$(dpkg-deb -f "$lib" Depends)"
echo "$library_package Depends: $library_depends"
# Computed from the libraries linked: the C library and the private libraries
# of the shared object.
for needed in libc6 libssl libuuid1 libpugixml; do
  [[ "$library_depends" == *"$needed"* ]] || fail "$library_package Depends lacks $needed: $library_depends"
done
# The library's package registers its soname and runs the linker cache's
# trigger instead of maintainer scripts.
dpkg-deb --ctrl-tarfile "$lib" | tar -t | sed 's|^\./||' >"$work/control-files"
grep -qx shlibs "$work/control-files" || fail "$library_package has no shlibs file"
grep -qx triggers "$work/control-files" || fail "$library_package has no triggers file"
grep -qE '^(postinst|postrm)$' "$work/control-files" && fail "$library_package has maintainer scripts"
[[ "$(dpkg-deb --ctrl-tarfile "$lib" | tar -xO ./shlibs)" == "libtarnxml $soversion $library_package (= $version)" ]] ||
  fail "shlibs: $(dpkg-deb --ctrl-tarfile "$lib" | tar -xO ./shlibs)"

# The contents: each file in the package it belongs to, and in no other.
contents() { dpkg-deb -c "$1" | awk '{ print $6 }' | sed 's|^\./||' | grep -v -e '/$' -e '^$'; }
contents "$lib" >"$work/lib.contents"
contents "$dev" >"$work/dev.contents"
contents "$program_deb" >"$work/program.contents"
expect() {
  local list="$1"
  shift
  for wanted in "$@"; do
    grep -q -E "^${wanted}$" "$work/$list.contents" || fail "the $list package lacks $wanted: $(cat "$work/$list.contents")"
  done
}
expect lib 'usr/lib/(.*/)?libtarnxml\.so\.'"$soversion" 'usr/lib/(.*/)?libtarnxml\.so\.'"$soversion"'\.[0-9.]+' \
  "usr/share/doc/$library_package/copyright" "usr/share/doc/$library_package/changelog\.gz"
expect dev 'usr/lib/(.*/)?libtarnxml\.so' 'usr/include/tarnxml/MORConverterTARNBuilder\.h' \
  'usr/include/tarnxml/Messages\.h' 'usr/include/tarnxml/version\.h' 'usr/include/tarnxml/tarnxml\.h' \
  'usr/share/man/man3/tarnxml\.3\.gz' \
  'usr/lib/(.*/)?cmake/tarnxml/tarnxmlConfigVersion\.cmake' 'usr/lib/(.*/)?pkgconfig/tarnxml\.pc' \
  'usr/share/doc/libtarnxml-dev/copyright' 'usr/share/doc/libtarnxml-dev/changelog\.gz'
expect program 'usr/bin/tarnxml' 'usr/share/tarnxml/TARNXML\.xsd' 'usr/share/man/man1/tarnxml\.1\.gz' \
  'usr/share/man/man5/tarnxml-design\.5\.gz' 'usr/share/man/man5/tarnxml-config\.5\.gz' \
  'usr/share/bash-completion/completions/tarnxml' 'usr/share/doc/tarnxml/copyright' 'usr/share/doc/tarnxml/changelog\.gz'
[[ "$(wc -l <"$work/lib.contents")" -eq 4 ]] || fail "the library package holds more than the library: $(cat "$work/lib.contents")"
grep -q -E '(include/|libtarnxml)' "$work/program.contents" && fail "the program's package holds files of the others"
grep -q -E '(bin/|\.so\.)' "$work/dev.contents" && fail "the development package holds files of the others"
# The changelog is a Debian changelog of this version.
changelog="$work/changelog"
gzip -dc <(dpkg-deb --fsys-tarfile "$program_deb" | tar -xO ./usr/share/doc/tarnxml/changelog.gz) >"$changelog"
[[ "$(dpkg-parsechangelog -l "$changelog" -S Version)" == "$version" ]] ||
  fail "the changelog's latest version is $(dpkg-parsechangelog -l "$changelog" -S Version), not $version"

# The three installed together with dpkg into a scratch root. The scratch
# database knows the system's packages that the three depend on.
admin="$work/dpkg"
root="$work/root"
scratch_dpkg() {
  rm -rf "$admin" "$root"
  mkdir -p "$admin/info" "$admin/updates" "$root"
  : >"$admin/status"
  local dependency
  for dependency in $( (dpkg-deb -f "$lib" Depends; dpkg-deb -f "$program_deb" Depends
    [[ ${#python_debs[@]} -eq 0 ]] || dpkg-deb -f "$python_deb" Depends) |
    tr ',' '\n' | sed 's/(.*//; s/|.*//' | tr -d ' ' | grep -v '^libtarnxml' | sort -u); do
    dpkg-query -s "$dependency" >>"$admin/status" 2>/dev/null && echo >>"$admin/status"
    : >"$admin/info/$(dpkg-query -W -f '${binary:Package}' "$dependency" 2>/dev/null).list"
  done
}
dpkg_into_root() {
  dpkg --admindir="$admin" --instdir="$root" --force-not-root --no-triggers --log=/dev/null "$@"
}
scratch_dpkg
if dpkg_into_root -i "$program_deb" >"$work/alone.log" 2>&1; then
  fail "the program's package installed without its library"
fi
grep -q "$library_package" "$work/alone.log" || fail "the refusal does not name the library: $(cat "$work/alone.log")"
scratch_dpkg
dpkg_into_root -i "$lib" "$dev" "$program_deb" "${python_debs[@]}" >"$work/dpkg.log" 2>&1 || {
  cat "$work/dpkg.log"
  fail "dpkg -i of the packages failed"
}
installed=("$library_package" libtarnxml-dev tarnxml)
[[ ${#python_debs[@]} -eq 0 ]] || installed+=(python3-tarnxml)
for package in "${installed[@]}"; do
  [[ "$(dpkg-query --admindir="$admin" -W -f '${Status}' "$package")" == "install ok installed" ]] ||
    fail "$package is not installed: $(dpkg-query --admindir="$admin" -W -f '${Status}' "$package")"
done
libdir="$(dirname "$(find "$root/usr/lib" -name "libtarnxml.so.$soversion" | head -n 1)")"
export LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
program="$root/usr/bin/tarnxml"
if [[ ${#python_debs[@]} -gt 0 ]]; then
  # The installed Python package imports and runs on the installed library.
  site="$(dirname "$(find "$root/usr/lib" -path '*dist-packages/tarnxml' -type d | head -n 1)")"
  imported="$(cd "$work" && PYTHONPATH="$site" python3 -c 'import tarnxml; print(tarnxml.__file__, tarnxml.library_version())')" ||
    fail "the installed Python package cannot be imported"
  [[ "$imported" == "$site/tarnxml/__init__.py $version" ]] || fail "python3 imported '$imported'"
fi
first="$("$program" --version | head -n 1)"
[[ "$first" == "tarnxml $version" ]] || fail "the installed program says '$first'"

# The example job, built from a copy.
cp -R "$source_dir/examples/citybike" "$work/citybike"
unset tarnGen_Date tarnGen_NoSha256 tarnGen_CustomUuid TARNXML_TRACE
document="$("$program" build --structure "$work/citybike" 2>"$work/build.err")" || {
  cat "$work/build.err"
  fail "the installed program could not build the example"
}
[[ "$document" == "$work/citybike/TARNXML.xml" && -s "$document" ]] || fail "build printed '$document'"
"$program" tree --ascii "$document" >"$work/tree.txt" || fail "tree of the built document failed"
grep -q 'CityBike (product, CityBike.MORProduct)' "$work/tree.txt" || fail "the tree lacks the bike: $(cat "$work/tree.txt")"
if command -v xmllint >/dev/null 2>&1; then
  xmllint --noout --schema "$root/usr/share/tarnxml/TARNXML.xsd" "$document" 2>"$work/xmllint.err" || {
    cat "$work/xmllint.err"
    fail "the document does not match the packaged schema"
  }
fi

# A program built against the installed development package. The private libraries'
# packages are made unfindable: a user of the package must not need them.
flags=()
[[ -n "$sanitize" ]] && flags=("-DCMAKE_CXX_FLAGS=-fsanitize=$sanitize" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=$sanitize")
cmake -S "$source_dir/tests/consumer" -B "$work/consumer" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$root/usr" -DTARNXML_EXPECTED_VERSION="$version" \
  -DCMAKE_DISABLE_FIND_PACKAGE_pugixml=ON -DCMAKE_DISABLE_FIND_PACKAGE_OpenSSL=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON "${flags[@]}" >"$work/consumer.log" 2>&1 &&
  cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1 || {
  cat "$work/consumer.log"
  fail "the consumer does not build against the installed CMake package"
}
# It builds a copy of the example, reads the document back, prints its flat
# bill of materials and compares it with itself, all through the installed
# headers.
cp -R "$source_dir/examples/citybike" "$work/consumer-job"
"$work/consumer/tarnxml_consumer" "$work/missing-folder" "$work/consumer-job" >"$work/consumer.out" 2>&1 || {
  cat "$work/consumer.out"
  fail "the consumer built against the package failed"
}
grep -q '^bom: ' "$work/consumer.out" || fail "the consumer printed no bill of materials: $(cat "$work/consumer.out")"
grep -q 'the same as itself$' "$work/consumer.out" || fail "the consumer's diff: $(cat "$work/consumer.out")"
pc_version="$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --modversion tarnxml)"
[[ "$pc_version" == "$version" ]] || fail "the packaged pkg-config file says version '$pc_version'"

if command -v lintian >/dev/null 2>&1; then
  lintian --tag-display-limit 0 "$lib" "$dev" "$program_deb" "${python_debs[@]}" >"$work/lintian.txt" 2>&1 || true
  grep -v 'running with root privileges' "$work/lintian.txt" || true
  if grep -q '^E: ' "$work/lintian.txt"; then fail "lintian reports errors"; fi
  # What a library, its headers and a program in one package gave.
  for tag in package-name-doesnt-match-sonames link-to-shared-library-in-wrong-package \
      syntax-error-in-debian-changelog debian-changelog-file-missing maintscript-calls-ldconfig; do
    if grep -q " $tag" "$work/lintian.txt"; then fail "lintian warns $tag"; fi
  done
else
  echo "note: lintian is not installed; the packages were not linted"
fi
echo "ok: $lib $dev $program_deb ${python_debs[*]}"
