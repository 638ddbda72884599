#!/usr/bin/env bash
# Packs the .deb and puts it through the checks a Debian package and a software centre's
# listing go through: lintian at its default level (errors and warnings fail), the AppStream
# metainfo with its desktop entry (appstreamcli validate-tree --strict: infos fail too), the
# desktop entry (desktop-file-validate) and every manual page (man --warnings). Also that the
# changelog and the metainfo's newest release name the package's version.
#   deb_lint_test.sh <build dir>
set -euo pipefail
build=$1
for tool in cpack lintian appstreamcli desktop-file-validate man dpkg-parsechangelog; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps installs it)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/vxt-upgrade_*.deb)
root=$work/root
dpkg-deb -x "$deb" "$root"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

echo "--- lintian $(basename "$deb")"
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || fail "lintian"
grep -v 'running with root privileges' "$work/lintian.log" || true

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
changelog=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
# Releases stand newest first; the first names the upstream part of the package's version.
release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$root"/usr/share/metainfo/*.metainfo.xml | head -n 1)
echo "--- versions: package $version, changelog $changelog, newest metainfo release $release"
[ "$changelog" = "$version" ] || fail "the changelog's newest entry is $changelog, the package $version"
[ "$release" = "${version%-*}" ] || fail "the metainfo's newest release is $release, the package ${version%-*}"

# The licence travels in the copyright file: its Expat paragraph is LICENSE's permission text.
expat=$(awk '/^License: Expat$/ { n++ } n == 2 && /^ / { sub(/^ /, ""); if ($0 == ".") $0 = ""; print }' \
  "$root/usr/share/doc/vxt-upgrade/copyright")
licence=$(sed -n '/^Permission is hereby granted/,$p' "$(dirname "$0")/../LICENSE")
echo "--- copyright: the Expat paragraph $([ "$expat" = "$licence" ] && echo is || echo "is NOT") LICENSE's text"
[ -n "$expat" ] && [ "$expat" = "$licence" ] || fail "the copyright file's Expat text differs from LICENSE"

[ "$failed" -eq 0 ] || exit 1
echo "the package passes lintian, appstreamcli, desktop-file-validate and man, and carries the licence"
