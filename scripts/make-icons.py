#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Renders the clock icon (packaging/icons/com.fokusari.dev.svg) into every raster the
program and the desktop need. The results are committed, so a build needs no image tools;
run this again only after changing the drawing.

Needs Debian's python3-gi, gir1.2-gdkpixbuf-2.0 and librsvg2-common (the SVG loader).
Run with /usr/bin/python3: another interpreter first on PATH may lack `gi`.
"""
import struct
import sys
from pathlib import Path

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent
SOURCE = ROOT / "packaging" / "icons" / "com.fokusari.dev.svg"
ASSETS = ROOT / "page" / "assets"
HICOLOR = ROOT / "packaging" / "icons" / "hicolor"

PAGE_ICONS = {
    "favicon-focus-32x32.png": 32,
    "favicon-focus-96x96.png": 96,
    "favicon-focus-128x128.png": 128,
    "favicon-focus-196x196.png": 196,
    "icon-256x256.png": 256,  # the host's window icon
    "logo.png": 500,
    "logo1.png": 192,
    "logo2.png": 512,
}
HICOLOR_SIZES = (16, 32, 48, 64, 128, 256)


def render(size: int) -> GdkPixbuf.Pixbuf:
    # librsvg draws at the target size, which keeps small icons crisper than downscaling.
    pixbuf = GdkPixbuf.Pixbuf.new_from_file_at_size(str(SOURCE), size, size)
    if pixbuf.get_width() != size or pixbuf.get_height() != size or not pixbuf.get_has_alpha():
        sys.exit(f"unexpected render of {SOURCE} at {size}px")
    return pixbuf


def save_png(pixbuf: GdkPixbuf.Pixbuf, path: Path) -> None:
    path.parent.mkdir(parents=True, exist_ok=True)
    pixbuf.savev(str(path), "png", ["compression"], ["9"])


def ico_bytes(pixbuf: GdkPixbuf.Pixbuf) -> bytes:
    """One 32-bit image as a bitmap (BGRA rows bottom-up, then the 1-bit AND mask), the
    form every icon reader understands; PNG-in-ICO is only safe from 256 px up."""
    size = pixbuf.get_width()
    stride = pixbuf.get_rowstride()
    pixels = pixbuf.get_pixels()
    xor = bytearray()
    mask = bytearray()
    mask_stride = ((size + 31) // 32) * 4
    for y in range(size - 1, -1, -1):
        row = pixels[y * stride : y * stride + size * 4]
        bits = bytearray(mask_stride)
        for x in range(size):
            r, g, b, a = row[x * 4 : x * 4 + 4]
            xor += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    image = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image += xor + mask
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 6 + 16)
    return header + entry + image


def main() -> None:
    for name, size in PAGE_ICONS.items():
        save_png(render(size), ASSETS / name)
    (ASSETS / "favicon.ico").write_bytes(ico_bytes(render(32)))
    for size in HICOLOR_SIZES:
        save_png(render(size), HICOLOR / f"{size}x{size}" / "apps" / "com.fokusari.dev.png")


if __name__ == "__main__":
    main()
