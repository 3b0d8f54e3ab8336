#!/usr/bin/env python3
"""Builds the help book of one language: a zip archive ("*.htb") of the book's project file
(.hhp), contents (.hhc), index (.hhk) and pages, which wxHtmlHelpController reads.

The build fails when the project file is missing, a listed page or a page named by the contents
or the index does not exist, a topic number is given twice, or the two languages differ in their
pages or topic numbers."""

import argparse
import re
import sys
import zipfile
from pathlib import Path

PARAM = re.compile(r'<param\s+name="(\w+)"\s+value="([^"]*)"\s*>', re.IGNORECASE)


def fail(message):
    sys.exit(f"helpbook: {message}")


def read_book(folder):
    """The project file, its page list and the contents' topic numbers of FOLDER."""
    projects = sorted(folder.glob("*.hhp"))
    if len(projects) != 1:
        fail(f"{folder}: expected one .hhp project file, found {len(projects)}")
    project = projects[0]
    options, pages, section = {}, [], None
    for line in project.read_text(encoding="utf-8").splitlines():
        line = line.strip()
        if not line:
            continue
        if line.startswith("["):
            section = line.strip("[]").upper()
        elif section == "OPTIONS" and "=" in line:
            key, value = line.split("=", 1)
            options[key.strip().lower()] = value.strip()
        elif section == "FILES":
            pages.append(line)
    for key in ("contents file", "index file", "default topic"):
        if key not in options:
            fail(f"{project}: no '{key}' option")
    for page in pages:
        if not (folder / page).is_file():
            fail(f"{project}: listed page {page} does not exist")
    if options["default topic"] not in pages:
        fail(f"{project}: the default topic is not a listed page")

    topics = {}
    for listing in (options["contents file"], options["index file"]):
        path = folder / listing
        if not path.is_file():
            fail(f"{project}: {listing} does not exist")
        text = path.read_text(encoding="utf-8")
        for item in re.findall(r"<object[^>]*>(.*?)</object>", text, re.IGNORECASE | re.DOTALL):
            params = {k.lower(): v for k, v in PARAM.findall(item)}
            local = params.get("local")
            if local is None or local not in pages:
                fail(f"{path}: entry {params.get('name')!r} names no listed page")
            if "id" in params and listing == options["contents file"]:
                topic = int(params["id"])
                if topic in topics:
                    fail(f"{path}: topic {topic} is given twice")
                topics[topic] = local
    return project, options, pages, topics


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--book", required=True, type=Path)
    parser.add_argument("--compare", required=True, type=Path)
    parser.add_argument("--output", required=True, type=Path)
    args = parser.parse_args()

    project, options, pages, topics = read_book(args.book)
    _, _, other_pages, other_topics = read_book(args.compare)
    if sorted(pages) != sorted(other_pages):
        fail(f"{args.book} and {args.compare} list different pages")
    if topics != other_topics:
        fail(f"{args.book} and {args.compare} differ in their topic numbers")

    members = [project.name, options["contents file"], options["index file"], *pages]
    args.output.parent.mkdir(parents=True, exist_ok=True)
    tmp = args.output.with_suffix(".tmp")
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as book:
        for name in sorted(set(members)):
            # A fixed time stamp keeps the book the same from build to build.
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            book.writestr(info, (args.book / name).read_bytes())
    tmp.replace(args.output)


if __name__ == "__main__":
    main()
