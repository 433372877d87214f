#!/usr/bin/env bash
# Renders the PNG icons from the SVG (rsvg-convert, Debian package librsvg2-bin).
# Run it after changing the SVG and commit the PNGs with it.
set -euo pipefail
cd "$(dirname "$0")"
id=io.github.speckwork.Speckwork
for size in 16 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" --output "$size/$id.png" "$id.svg"
done
