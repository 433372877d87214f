#!/usr/bin/env bash
# Checks that the Debian package builds reproducibly: builds it twice from the
# same files with scripts/package.sh and compares the two .deb files byte for
# byte. The second build varies what Debian's reproducible builds vary: it runs
# later, in a longer build path, in another time zone, locale and umask. Neither
# goes through ccache, so both really compile. Takes two package builds.
#   bash scripts/reproducible.sh
# Exits 0 when the two are identical; otherwise names where they differ
# (diffoscope, Debian package diffoscope, shows the difference itself).
set -euo pipefail
cd "$(dirname "$0")/.."
PATH=$(tr : '\n' <<<"$PATH" | grep -vx '/usr/lib/ccache' | paste -sd:)
work=$(mktemp -d "${TMPDIR:-/tmp}/speckwork-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "First build..."
(umask 022 && TZ=UTC LC_ALL=C.UTF-8 bash scripts/package.sh --output "$work/first")
deep=$work/second/a/build/path/of/another/length
mkdir -p "$deep"
echo "Second build, in $deep..."
(umask 002 && TZ=JST-9 LC_ALL=C TMPDIR=$deep bash scripts/package.sh --output "$work/second")

first=$(find "$work/first" -name 'speckwork_*.deb' -print -quit)
second=$work/second/$(basename "$first")
if cmp "$first" "$second"; then
  echo "Reproducible: both builds made the same $(basename "$first") ($(sha256sum <"$first" | cut -d' ' -f1))"
else
  keep=$(mktemp -d "${TMPDIR:-/tmp}/speckwork-unreproducible.XXXXXX")
  cp "$first" "$keep/first.deb"
  cp "$second" "$keep/second.deb"
  echo "NOT reproducible: the two builds differ; both are in $keep" >&2
  command -v diffoscope >/dev/null && diffoscope "$keep/first.deb" "$keep/second.deb" >&2 || true
  exit 1
fi
