#!/usr/bin/env bash
# Packs the .debs and puts them through the checks a Debian package and a software centre's
# listing go through: lintian at its default level (errors and warnings fail), the AppStream
# metainfo with its desktop entry (appstreamcli validate-tree --strict: infos fail too), the
# desktop entry (desktop-file-validate) and every manual page (man --warnings). Also that the
# changelog and the metainfo's newest release name the packages' version, that each screenshot
# the metainfo declares is a committed picture under docs/screenshots/ of the declared width and
# height, and that the terminal package depends on no Qt library.
#   deb_lint_test.sh <build dir>
set -euo pipefail
build=$1
source_dir=$(cd "$(dirname "$0")/.." && pwd)
for tool in cpack lintian appstreamcli desktop-file-validate man dpkg-parsechangelog; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps installs it)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
debs=("$work"/vxt-upgrade_*.deb "$work"/vxt-upgrade-tui_*.deb)
root=$work/root
failed=0
fail() { echo "FAIL: $*"; failed=1; }

for deb in "${debs[@]}"; do
  [ -f "$deb" ] || { fail "no $(basename "$deb")"; continue; }
  dpkg-deb -x "$deb" "$root"
  echo "--- lintian $(basename "$deb")"
  lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || fail "lintian"
  grep -v 'running with root privileges' "$work/lintian.log" || true
done
deb=${debs[0]}
tui_depends=$(dpkg-deb -f "${debs[1]}" Depends)
echo "--- vxt-upgrade-tui depends on: $tui_depends"
! grep -qi 'qt' <<<"$tui_depends" || fail "the terminal package depends on Qt"
# Side by side: no file in both.
dpkg-deb -c "${debs[0]}" | awk '$1 !~ /^d/ {print $6}' | sort >"$work/desktop.files"
dpkg-deb -c "${debs[1]}" | awk '$1 !~ /^d/ {print $6}' | sort >"$work/terminal.files"
shared=$(comm -12 "$work/desktop.files" "$work/terminal.files")
[ -z "$shared" ] || fail "both packages hold: $shared"
grep -qx './usr/bin/vxt-upgrade-tui' "$work/terminal.files" || fail "no terminal program in vxt-upgrade-tui"
grep -qx './usr/bin/vxt-upgrade' "$work/desktop.files" || fail "no desktop program in vxt-upgrade"

echo "--- appstreamcli validate-tree --no-net --strict"
appstreamcli validate-tree --no-net --strict "$root" || fail "appstreamcli"

desktop=("$root"/usr/share/applications/*.desktop)
echo "--- desktop-file-validate ${desktop[*]#"$root"}"
desktop-file-validate "${desktop[@]}" || fail "desktop-file-validate"

pages=("$root"/usr/share/man/man*/*)
[ -e "${pages[0]}" ] || fail "no manual page"
for page in "${pages[@]}"; do
  [ -e "$page" ] || continue
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  echo "--- man --warnings ${page#"$root"}: ${warnings:-no warnings}"
  [ -z "$warnings" ] || fail "man ${page#"$root"}"
done

version=$(dpkg-deb -f "$deb" Version)
zcat "$root/usr/share/doc/vxt-upgrade/changelog.Debian.gz" >"$work/changelog"
cmp -s "$work/changelog" <(zcat "$root/usr/share/doc/vxt-upgrade-tui/changelog.Debian.gz") ||
  fail "the two packages' changelogs differ"
changelog=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
# Releases stand newest first; the first names the upstream part of the package's version.
release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$root"/usr/share/metainfo/*.metainfo.xml | head -n 1)
echo "--- versions: package $version, changelog $changelog, newest metainfo release $release"
[ "$changelog" = "$version" ] || fail "the changelog's newest entry is $changelog, the package $version"
[ "$release" = "${version%-*}" ] || fail "the metainfo's newest release is $release, the package ${version%-*}"

# The licence travels in each package's copyright file: its Expat paragraph is LICENSE's
# permission text.
expat=$(awk '/^License: Expat$/ { n++ } n == 2 && /^ / { sub(/^ /, ""); if ($0 == ".") $0 = ""; print }' \
  "$root/usr/share/doc/vxt-upgrade/copyright")
cmp -s "$root/usr/share/doc/vxt-upgrade/copyright" "$root/usr/share/doc/vxt-upgrade-tui/copyright" ||
  fail "the two packages' copyright files differ"
licence=$(sed -n '/^Permission is hereby granted/,$p' "$(dirname "$0")/../LICENSE")
echo "--- copyright: the Expat paragraph $([ "$expat" = "$licence" ] && echo is || echo "is NOT") LICENSE's text"
[ -n "$expat" ] && [ "$expat" = "$licence" ] || fail "the copyright file's Expat text differs from LICENSE"


# A software centre lays a screenshot out by the size the metainfo declares before it has the
# picture; the picture served is docs/screenshots/ as .../screenshots/ on the project's host.
echo "--- screenshots declared in the metainfo"
/usr/bin/python3 - "$root"/usr/share/metainfo/*.metainfo.xml "$source_dir/docs/screenshots" <<'PY' ||
import struct
import sys
import xml.etree.ElementTree as ET

metainfo, folder = sys.argv[1], sys.argv[2]
images = ET.parse(metainfo).getroot().findall("./screenshots/screenshot/image")
bad = not images
if bad:
    print("the metainfo declares no screenshot")
for image in images:
    url = (image.text or "").strip()
    declared = (image.get("width"), image.get("height"))
    name = url.split("/screenshots/", 1)[-1]
    try:
        if "/screenshots/" not in url:
            raise FileNotFoundError(url)
        with open(f"{folder}/{name}", "rb") as png:
            head = png.read(24)
    except OSError:
        print(f"{url}: no such picture under docs/screenshots/")
        bad = True
        continue
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        print(f"{url}: docs/screenshots/{name} is no PNG")
        bad = True
        continue
    size = tuple(str(n) for n in struct.unpack(">II", head[16:24]))
    print(f"{url}: declared {'x'.join(map(str, declared))}, docs/screenshots/{name} is {'x'.join(size)}")
    bad |= declared != size
sys.exit(1 if bad else 0)
PY
  fail "a screenshot's declared size is not its picture's"

[ "$failed" -eq 0 ] || exit 1
echo "the packages pass lintian, appstreamcli, desktop-file-validate and man, carry the licence," \
  "and the screenshots are as large as the metainfo says"
