#!/usr/bin/env bash
# Installs what building and running Speckwork needs on Debian 12, as root or
# through sudo. With --package it also installs what making the Debian package
# needs, with --test what the tests need (the package checks among them).
# Packages that are already there are left alone, so a second run is quick and
# needs no network.
set -euo pipefail

# Text is drawn with FreeType in fonts fontconfig finds; fonts-misaki and
# fonts-unifont hold the default fonts of standing and scrolling text. Show
# files' blocks are compressed with zstd and zlib. The controller's HTTP
# interface talks HTTP through libcurl and JSON through nlohmann-json.
packages=(build-essential cmake pkg-config libpng-dev libgif-dev qt6-base-dev libgl-dev fonts-ipafont-gothic fonts-dejavu-core
          libfreetype-dev libfontconfig-dev fonts-misaki fonts-unifont zlib1g-dev libzstd-dev
          libcurl4-openssl-dev nlohmann-json3-dev)
# dpkg-buildpackage and debhelper make the package from debian/ (its Build-Depends
# are the packages above).
package_tools=(dpkg-dev debhelper)
case "${1:-}" in
  --package)
    packages+=("${package_tools[@]}")
    ;;
  --test)
    # The install checks validate the desktop files with their own tools; xdg-mime
    # on a machine without a desktop asks `mimetype` (libfile-mimeinfo-perl), which
    # reads the shared-mime-info database, where `file` would not.
    # GLib's gio asks the file type as file managers do; `locales` builds the
    # decimal-comma locale the percentage test runs under. The live output
    # tests receive with OLA's olad inside a network namespace of their own, and
    # with the receiver sketch built for an ATmega2560 and run in simavr; tshark
    # reads E1.31 back, from capture files and captured in the namespace.
    # valgrind counts the benchmarks' instructions (scripts/bench.sh), and its
    # callgrind.h lets them leave their untimed work out of the count;
    # clang-format checks that the tree keeps its one format. The text tests
    # list and open PCF bitmap fonts, which a desktop's fontconfig hides:
    # xfonts-unifont's and xfonts-shinonome's (a family of bitmap sizes only);
    # the CLI's text tests make hostile TrueType fonts with python3-fonttools, and
    # Pillow (python3-pil) reads the pictures of other sizes back in the CLI tests;
    # they read show files back with python3-zstandard and check their blocks
    # with the zstd command line.
    packages+=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth x11-utils xdotool imagemagick gifsicle giflib-tools
               clang libclang-rt-14-dev python3 "${package_tools[@]}" lintian
               desktop-file-utils appstream libxml2-utils shared-mime-info xdg-utils
               libfile-mimeinfo-perl libglib2.0-bin man-db qt6-qpa-plugins locales
               ola ola-python iproute2 util-linux tshark
               simavr libsimavr-dev gcc-avr avr-libc arduino-core-avr valgrind clang-format
               xfonts-unifont xfonts-shinonome python3-fonttools python3-pil python3-zstandard zstd)
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
# The tests show that counts print a full stop whatever the locale, under a
# locale that writes a decimal comma: de_DE.UTF-8, generated once.
need_locale=0
if [[ "${1:-}" == --test ]] && ! locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8'; then
  need_locale=1
fi
[[ ${#missing[@]} -eq 0 && $need_locale -eq 0 ]] && exit 0

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "Installing ${missing[*]} needs root or sudo." >&2; exit 1; }
  as_root=(sudo)
fi
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [[ $need_locale -eq 1 ]]; then
  echo "Generating the locale de_DE.UTF-8"
  "${as_root[@]}" sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  "${as_root[@]}" locale-gen >/dev/null
fi
