#!/usr/bin/env bash
# Makes the Debian package speckwork_<version>_<architecture>.deb the way Debian
# builds one: `dpkg-buildpackage -us -uc -b` on a clean copy of the source, with
# the build dependencies of debian/control installed. The package lands in the
# project folder:
#   bash scripts/package.sh
#   sudo apt-get install ./speckwork_*.deb
# Options:
#   --output FOLDER  put the package (and with --source the source package) there
#   --source         also make the source package, speckwork_<version>.dsc and
#                    .tar.xz, from the same copy before it is built
# The copy holds the files git knows of as they are in the work tree (committed or
# not, none of the build folders), or without git the project folder less build/;
# it is made and built in a temporary folder, which is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
project=$PWD
output=$project
source_package=false
while (($#)); do
  case "$1" in
    --output) output=$(realpath -m "${2:?--output needs a folder}"); shift 2 ;;
    --source) source_package=true; shift ;;
    *) echo "usage: scripts/package.sh [--source] [--output FOLDER]" >&2; exit 2 ;;
  esac
done

# The packaging tools, then the build dependencies, only when something is missing.
bash scripts/setup.sh --package
if ! dpkg-checkbuilddeps 2>/dev/null; then
  as_root=()
  [[ $(id -u) -eq 0 ]] || as_root=(sudo)
  echo "Installing the build dependencies of debian/control"
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq ./
fi

version=$(dpkg-parsechangelog --show-field Version)
architecture=$(dpkg-architecture --query DEB_HOST_ARCH)
work=$(mktemp -d "${TMPDIR:-/tmp}/speckwork-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
tree=$work/speckwork-$version
mkdir "$tree"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [[ -e $file || -L $file ]] && printf '%s\0' "$file"; done |
    tar --null --files-from=- --create --file=- | tar --extract --file=- --directory="$tree"
else
  tar --exclude=./build --exclude='./build-*' --exclude='./speckwork_*' --create --file=- . |
    tar --extract --file=- --directory="$tree"
fi

if $source_package; then
  (cd "$work" && dpkg-source --build "speckwork-$version" >/dev/null)
fi
(cd "$tree" && dpkg-buildpackage -us -uc -b)

package=speckwork_${version}_${architecture}.deb
[[ -f $work/$package ]] || { echo "package.sh: dpkg-buildpackage made no $package" >&2; exit 1; }
mkdir -p "$output"
cp "$work/$package" "$output/"
if $source_package; then
  cp "$work/speckwork_$version.dsc" "$work/speckwork_$version.tar.xz" "$output/"
fi
echo "Made $output/$package:"
dpkg-deb --field "$output/$package" Package Version Architecture Depends
