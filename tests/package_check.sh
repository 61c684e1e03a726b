#!/usr/bin/env bash
# Makes the Debian package of this build tree with CPack, then checks it the
# way a user meets it: its name and fields (Depends computed from the shared
# libraries), its contents, and, unpacked into a scratch root with
# dpkg-deb -x, the program run from there on a copy of the example job and a
# program built against the unpacked CMake package and pkg-config file.
# lintian, when installed, must report no error.
#   package_check.sh BUILD_DIR WORK_DIR SOURCE_DIR VERSION CXX [SANITIZE]
set -euo pipefail
build="$(realpath -m "$1")"
work="$(realpath -m "$2")"
source_dir="$(realpath -m "$3")"
version="$4"
cxx="$5"
sanitize="${6:-}"

for tool in dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (dpkg-dev); the package cannot be made or unpacked"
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
deb="$work/out/tarnxml_${version}_$(dpkg --print-architecture).deb"
[[ -f "$deb" ]] || fail "CPack wrote $(ls "$work/out"/*.deb 2>/dev/null || echo nothing), not $deb"

# The fields.
[[ "$(dpkg-deb -f "$deb" Package)" == tarnxml ]] || fail "Package: $(dpkg-deb -f "$deb" Package)"
[[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "Version: $(dpkg-deb -f "$deb" Version), not $version"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
# Computed from the libraries linked: the C library and the private libraries
# of the shared object.
for needed in libc6 libssl libuuid1 libpugixml; do
  [[ "$depends" == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done

# The contents.
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./||' >"$work/contents"
for wanted in \
    'usr/bin/tarnxml' \
    'usr/lib/(.*/)?libtarnxml\.so\.0' \
    'usr/include/tarnxml/MORConverterTARNBuilder\.h' \
    'usr/include/tarnxml/version\.h' \
    'usr/lib/(.*/)?cmake/tarnxml/tarnxmlConfigVersion\.cmake' \
    'usr/lib/(.*/)?pkgconfig/tarnxml\.pc' \
    'usr/share/tarnxml/TARNXML\.xsd' \
    'usr/share/man/man1/tarnxml\.1\.gz' \
    'usr/share/man/man5/tarnxml-design\.5\.gz' \
    'usr/share/bash-completion/completions/tarnxml' \
    'usr/share/doc/tarnxml/copyright'; do
  grep -q -E "^${wanted}$" "$work/contents" || fail "the package lacks $wanted"
done

# Unpacked into a scratch root.
root="$work/root"
dpkg-deb -x "$deb" "$root"
libdir="$(dirname "$(find "$root/usr/lib" -name 'libtarnxml.so.0' | head -n 1)")"
export LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
program="$root/usr/bin/tarnxml"
first="$("$program" --version | head -n 1)"
[[ "$first" == "tarnxml $version" ]] || fail "the unpacked program says '$first'"

# The example job, built from a copy.
cp -R "$source_dir/examples/citybike" "$work/citybike"
unset tarnGen_Date tarnGen_NoSha256 tarnGen_CustomUuid TARNXML_TRACE
document="$("$program" build --structure "$work/citybike" 2>"$work/build.err")" || {
  cat "$work/build.err"
  fail "the unpacked program could not build the example"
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

# A program built against the unpacked package. The private libraries'
# packages are made unfindable: a user of the package must not need them.
flags=()
[[ -n "$sanitize" ]] && flags=("-DCMAKE_CXX_FLAGS=-fsanitize=$sanitize" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=$sanitize")
cmake -S "$source_dir/tests/consumer" -B "$work/consumer" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$root/usr" -DTARNXML_EXPECTED_VERSION="$version" \
  -DCMAKE_DISABLE_FIND_PACKAGE_pugixml=ON -DCMAKE_DISABLE_FIND_PACKAGE_OpenSSL=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON "${flags[@]}" >"$work/consumer.log" 2>&1 &&
  cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1 || {
  cat "$work/consumer.log"
  fail "the consumer does not build against the unpacked CMake package"
}
"$work/consumer/tarnxml_consumer" "$work/missing-folder" || fail "the consumer built against the package failed"
pc_version="$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --modversion tarnxml)"
[[ "$pc_version" == "$version" ]] || fail "the packaged pkg-config file says version '$pc_version'"


# The Python package, when the tree makes one: its own package, on tarnxml of
# the same version and on Python, unpacked beside tarnxml and imported from
# there.
debs=("$deb")
python_deb="$work/out/python3-tarnxml_${version}_$(dpkg --print-architecture).deb"
if [[ -f "$python_deb" ]]; then
  debs+=("$python_deb")
  [[ "$(dpkg-deb -f "$python_deb" Package)" == python3-tarnxml ]] || fail "Package: $(dpkg-deb -f "$python_deb" Package)"
  python_depends="$(dpkg-deb -f "$python_deb" Depends)"
  echo "python3-tarnxml Depends: $python_depends"
  [[ "$python_depends" == *"tarnxml (= $version)"* ]] || fail "python3-tarnxml does not depend on tarnxml $version"
  [[ "$python_depends" == *"python3 (>="* && "$python_depends" == *"python3 (<<"* ]] ||
    fail "python3-tarnxml does not depend on the Python it was built for"
  dpkg-deb -c "$python_deb" | awk '{ print $6 }' | sed 's|^\./||' >"$work/python-contents"
  for wanted in 'tarnxml/__init__\.py' 'tarnxml/_core\..*\.so' 'tarnxml/_core\.pyi' 'tarnxml/py\.typed'; do
    grep -q -E "^usr/lib/python3[^/]*/dist-packages/${wanted}$" "$work/python-contents" ||
      fail "python3-tarnxml lacks $wanted"
  done
  others="$(grep -v -E '/$|^$' "$work/python-contents" |
    grep -v -E '^usr/(lib/python3[^/]*/dist-packages/tarnxml|share/doc/python3-tarnxml)/' || true)"
  [[ -z "$others" ]] || fail "python3-tarnxml holds files of another package: $others"
  grep -q -E '^usr/lib/python3[^/]*/dist-packages/tarnxml' "$work/contents" && fail "tarnxml holds the Python package too"
  dpkg-deb -x "$python_deb" "$root"
  site="$(dirname "$(find "$root/usr/lib" -path '*dist-packages/tarnxml' -type d | head -n 1)")"
  imported="$(cd "$work" && PYTHONPATH="$site" python3 -c 'import tarnxml; print(tarnxml.__file__, tarnxml.library_version())')" ||
    fail "the unpacked Python package cannot be imported"
  [[ "$imported" == "$site/tarnxml/__init__.py $version" ]] || fail "python3 imported '$imported'"
fi

if command -v lintian >/dev/null 2>&1; then
  for each in "${debs[@]}"; do
    lintian --tag-display-limit 0 "$each" >"$work/lintian.txt" 2>&1 || true
    grep -v 'running with root privileges' "$work/lintian.txt" || true
    if grep -q '^E: ' "$work/lintian.txt"; then fail "lintian reports errors on $(basename "$each")"; fi
  done
else
  echo "note: lintian is not installed; the packages were not linted"
fi
echo "ok: ${debs[*]}"
