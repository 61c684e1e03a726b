#!/usr/bin/env bash
# The Windows zip as a user's project meets it: unpacked, the C++ consumer
# (tests/consumer) and the C consumer (tests/consumer_c) built against its
# CMake package with the mingw-w64 compilers, and run under Wine from its
# bin\ folder on a folder with a broken part and one with a missing part;
# then the zip's own program builds a copy of the example job. Exit 77
# (skipped) when the zip has not been made (scripts/windows makes it).
#   windows_package_check.sh SOURCE_DIR ZIP WORK_DIR VERSION
set -euo pipefail

source_dir="$1" zip="$2" work="$3" version="$4"
if [[ ! -f "$zip" ]]; then
  echo "no $zip: scripts/windows makes it"
  exit 77
fi
wine_run=(bash "$source_dir/scripts/wine-run")
rm -rf "$work"
mkdir -p "$work"
(cd "$work" && unzip -q "$zip")
top="$work/$(basename "$zip" .zip)"
bin="$top/bin"

# Windows paths (Z: is the root of this machine's file system under Wine).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

expect() {
  local output="$1" wanted="$2" what="$3"
  if [[ "$output" != *"$wanted"* ]]; then
    echo "$what did not print \"$wanted\":"
    echo "$output"
    exit 1
  fi
}

mkdir -p "$work/broken" "$work/warned"
printf '<DesignDocument name="Broken">\n<Instance></Link>\n</DesignDocument>\n' >"$work/broken/Broken.MORPart"
printf '<DesignDocument name="Bike">\n\n<Instance name="Gone.1" reference="Gone.MORPart"/>\n</DesignDocument>\n' \
  >"$work/warned/Bike.MORProduct"

for consumer in consumer consumer_c; do
  cmake -S "$source_dir/tests/$consumer" -B "$work/build-$consumer" \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" \
    -Dtarnxml_DIR="$top/lib/cmake/tarnxml" -DTARNXML_EXPECTED_VERSION="$version" >"$work/$consumer.log"
  cmake --build "$work/build-$consumer" >>"$work/$consumer.log"
  # Run from bin\, where the DLLs are, as a host ships them.
  cp "$work/build-$consumer/tarnxml_$consumer.exe" "$bin/"
done

rm -f "$work"/broken/TARNXML.xml "$work"/warned/TARNXML.xml
out="$("${wine_run[@]}" "$bin/tarnxml_consumer.exe" "$(windows_path "$work/missing")" \
  "$(windows_path "$work/broken")" "$(windows_path "$work/warned")" 2>&1 | tr -d '\r')"
expect "$out" "tarnxml consumer: ok, version $version" "the C++ consumer"
expect "$out" "Broken.MORPart:2: malformed XML" "the C++ consumer"
expect "$out" "Bike.MORProduct:3: instance 'Gone.1' places 'Gone.MORPart', which does not exist" "the C++ consumer"

rm -f "$work"/broken/TARNXML.xml "$work"/warned/TARNXML.xml
out="$("${wine_run[@]}" "$bin/tarnxml_consumer_c.exe" "$(windows_path "$work/broken")" \
  "$(windows_path "$work/warned")" 2>&1 | tr -d '\r')"
expect "$out" "all checks hold" "the C consumer"
expect "$out" "version: $version" "the C consumer"

# The zip's program on the example job, given as a Windows path.
cp -r "$source_dir/examples/citybike" "$work/citybike"
job="$(windows_path "$work/citybike")"
out="$("${wine_run[@]}" "$bin/tarnxml.exe" build --structure "$job" 2>&1 | tr -d '\r')"
expect "$out" "$job\\TARNXML.xml" "the program"
[[ -f "$work/citybike/TARNXML.xml" ]] || {
  echo "the program wrote no document"
  exit 1
}
echo "the zip's consumers and program work under Wine"
