#!/usr/bin/env bash
# Installs what is missing, builds the optimised programs and makes the Debian
# package speckwork_<version>_<architecture>.deb in the project folder:
#   sudo apt-get install ./speckwork_*.deb
# Its dependencies are worked out from the built programs by dpkg-shlibdeps.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --package
cmake --preset release >/dev/null
cmake --build --preset release
output=build/release/package
rm -rf "$output"
cpack --config build/release/CPackConfig.cmake -G DEB -B "$output"
package=$(find "$output" -maxdepth 1 -name 'speckwork_*.deb' -print -quit)
[[ -n "$package" ]] || { echo "package.sh: cpack made no speckwork_*.deb" >&2; exit 1; }
cp "$package" .
echo "Made $(basename "$package"):"
dpkg-deb --field "$package" Package Version Architecture Depends
