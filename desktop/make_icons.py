#!/usr/bin/env python3
"""Draws the desktop icons from the program's own pixel pictures (Resources/common/bitmaps.txt):
the program icon and the two phonebook types' icons, in the hicolor sizes a desktop asks for,
each pixel enlarged to a square block.

    make_icons.py --pictures bitmaps.txt --output DIR
writes DIR/<size>x<size>/apps/zorvike.png and DIR/<size>x<size>/mimetypes/<type>.png."""

import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "Resources"))
import rescomp  # noqa: E402  (the language files' picture reader and PNG writer)

SIZES = (16, 32, 48, 64, 128, 256)
ICONS = (
    ("apps", "zorvike", "program"),
    ("mimetypes", "application-x-zorvike-lumetra-phonebook", "lumetra"),
    ("mimetypes", "application-x-zorvike-brisca-phonebook", "brisca"),
)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pictures", required=True, type=Path)
    parser.add_argument("--output", required=True, type=Path)
    args = parser.parse_args()
    palette, pictures, _ = rescomp.load_pictures(str(args.pictures))
    for context, name, picture in ICONS:
        if picture not in pictures:
            sys.exit(f"make_icons: no picture {picture!r} in {args.pictures}")
        rows = pictures[picture]
        side = len(rows)
        if side != len(rows[0]):
            sys.exit(f"make_icons: picture {picture!r} is not square")
        for size in SIZES:
            if size % side:
                sys.exit(f"make_icons: {size} is no multiple of the {side}-pixel picture")
            out = args.output / f"{size}x{size}" / context / f"{name}.png"
            out.parent.mkdir(parents=True, exist_ok=True)
            out.write_bytes(rescomp.picture_png(palette, [picture], pictures, size // side))


if __name__ == "__main__":
    main()
