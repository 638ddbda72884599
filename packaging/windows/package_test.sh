#!/usr/bin/env bash
# The Windows program as it ships: one tree gives one vxt-upgrade.exe, byte for byte (linked
# again into two folders of its own, in a later second than the build), and the .zip and the
# installer hold exactly that file and the licence; the installer's licence page shows the
# licence's text, not CPack's placeholder. Reads the installer with 7z and the page's text from
# the installer's own header (LZMA).
#   package_test.sh <windows build dir> <LICENSE>
set -euo pipefail
build=$(cd "$1" && pwd) licence=$2
command -v 7z >/dev/null || { echo "7z is missing (scripts/install-deps installs p7zip-full)"; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
installer=$build/vxt-upgrade-$version-win64.exe zip=$build/vxt-upgrade-$version-win64.zip
program=$build/wizard/vxt-upgrade.exe
for f in "$program" "$installer" "$zip"; do
  [ -f "$f" ] || { echo "no $f: build the windows preset and run cpack there"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The build's own link command, with the outputs moved into the folder given.
link_into() {
  mkdir -p "$1"
  local command
  command=$(ninja -C "$build" -t commands wizard/vxt-upgrade.exe | tail -n 1)
  command=${command//-o wizard\/vxt-upgrade.exe/-o $1\/vxt-upgrade.exe}
  command=${command//--out-implib,wizard\/libvxt-upgrade.dll.a/--out-implib,$1\/libvxt-upgrade.dll.a}
  (cd "$build" && eval "$command")
}
# A link time would differ between these links and the build's.
started=$(date +%s)
while [ "$(date +%s)" = "$started" ]; do sleep 0.1; done
link_into "$work/a"
started=$(date +%s)
while [ "$(date +%s)" = "$started" ]; do sleep 0.1; done
link_into "$work/b"
cmp "$work/a/vxt-upgrade.exe" "$work/b/vxt-upgrade.exe" || fail "two links of one tree differ"
cmp "$work/a/vxt-upgrade.exe" "$program" || fail "a link differs from the build's program"
echo "--- linked twice more: $(cmp -s "$work/a/vxt-upgrade.exe" "$work/b/vxt-upgrade.exe" && echo identical || echo different)"

unzip -q "$zip" -d "$work/zip"
top=$work/zip/vxt-upgrade-$version-win64
(cd "$top" && ls) >"$work/zip.list"
[ "$(tr '\n' ' ' <"$work/zip.list")" = "LICENSE.txt vxt-upgrade.exe " ] \
  || fail "the .zip holds $(tr '\n' ' ' <"$work/zip.list")"
cmp "$top/vxt-upgrade.exe" "$program" || fail "the .zip's program is not the built one"
cmp "$top/LICENSE.txt" "$licence" || fail "the .zip's LICENSE.txt is not LICENSE"
echo "--- the .zip: $(tr '\n' ' ' <"$work/zip.list")"

7z x -o"$work/installer" "$installer" vxt-upgrade.exe LICENSE.txt >"$work/7z.log" || { cat "$work/7z.log"; exit 1; }
cmp "$work/installer/vxt-upgrade.exe" "$program" || fail "the installer's program is not the built one"
cmp "$work/installer/LICENSE.txt" "$licence" || fail "the installer's LICENSE.txt is not LICENSE"
echo "--- the installer's program and LICENSE.txt compared"

# The installer's header (after the first header: flags, signature, "NullsoftInst", its length
# and the data's) holds the pages' texts, the licence page's among them, as UTF-16.
python3 - "$installer" "$licence" <<'PY' || fail "the licence page"
import lzma, struct, sys
data = open(sys.argv[1], "rb").read()
at = data.find(b"\xef\xbe\xad\xdeNullsoftInst") - 4
assert at >= 0, "no NSIS header"
_, _, _, header_length, _ = struct.unpack_from("<II12sII", data, at)
size = struct.unpack_from("<I", data, at + 28)[0] & 0x7FFFFFFF
blob = data[at + 32 : at + 32 + size]
# LZMA's five bytes of properties, then the stream; an unknown length for the .lzma reader.
header = lzma.LZMADecompressor(format=lzma.FORMAT_ALONE).decompress(
    blob[:5] + b"\xff" * 8 + blob[5:], max_length=header_length)
shown = header.decode("utf-16-le", errors="replace")
licence = open(sys.argv[2]).read()
placeholder = "No license provided" in shown
whole = licence.strip() in shown.replace("\r\n", "\n")
print("--- licence page:", "LICENSE's text" if whole else "not LICENSE's text",
      "(CPack's placeholder)" if placeholder else "")
sys.exit(0 if whole and not placeholder else 1)
PY

[ "$failed" -eq 0 ] || exit 1
echo "one program from one tree, shipped as built, with its licence"
