#!/usr/bin/env bash
# Both Linux programs as the .deb ships them are built the way Debian builds programs that take
# privileges and parse what the network sends: position-independent, relocations read-only
# after start-up (RELRO with BIND_NOW), a stack protector, fortified library calls, and no
# .comment section; and lintian's pedantic run names no hardening or stray section tag.
#   hardening_test.sh <build dir>
set -euo pipefail
build=$1
for tool in cpack readelf lintian; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps installs it)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
failed=0
fail() { echo "FAIL: $*"; failed=1; }

programs=()
for deb in "$work"/*.deb; do
  dpkg-deb -x "$deb" "$work/root"
  echo "--- lintian -I --pedantic $(basename "$deb")"
  lintian -I --pedantic "$deb" >"$work/lintian.log" 2>&1 || true
  grep -v 'running with root privileges' "$work/lintian.log" || true
  if grep -E 'hardening-|binary-has-unneeded-section' "$work/lintian.log" >/dev/null; then
    fail "lintian names hardening or section tags in $(basename "$deb")"
  fi
done
for name in vxt-upgrade vxt-upgrade-tui; do
  program=$work/root/usr/bin/$name
  [ -f "$program" ] || { fail "$name is not in the packages"; continue; }
  echo "--- $name"
  header=$(readelf -hW "$program")
  dynamic=$(readelf -dW "$program")
  segments=$(readelf -lW "$program")
  symbols=$(readelf --dyn-syms -W "$program")
  sections=$(readelf -SW "$program")
  grep -q 'Type:.*DYN' <<<"$header" || fail "$name is not position-independent"
  grep -Eq 'FLAGS_1.*PIE' <<<"$dynamic" || fail "$name lacks the PIE flag"
  grep -Eq '\(FLAGS\).*BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || fail "$name is not bound at start-up (BIND_NOW)"
  grep -q 'GNU_RELRO' <<<"$segments" || fail "$name has no RELRO segment"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$name has no stack protector"
  fortified=$(grep -oE '\b__[a-z0-9_]+_chk\b' <<<"$symbols" | grep -v '^__stack_chk' | sort -u | tr '\n' ' ' || true)
  [ -n "$fortified" ] || fail "$name calls no fortified functions"
  ! grep -q ' \.comment ' <<<"$sections" || fail "$name keeps a .comment section"
  echo "PIE, BIND_NOW, RELRO, stack protector; fortified: $fortified"
done
[ "$failed" -eq 0 ] || exit 1
echo "both programs are hardened"
