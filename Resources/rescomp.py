#!/usr/bin/env python3
"""Resource compiler of the language files.

Reads the resource sources of one language (UTF-8) and the shared ones, checks them, converts all
text to CP1252 and writes one C source that a language file is built from. The C source exports

    const char* ZorvikResString(unsigned id);
    const unsigned char* ZorvikResData(const char* kind, unsigned id, unsigned long* size);

Sources of a language folder:
    strings.txt      ID "text" per line (escapes \\n \\r \\t \\" \\\\), '#' starts a comment line
    menus.txt        MENU id / POPUP "label" / ITEM id "label" / SEPARATOR / END / ENDMENU
    dialogs/N.xrc    the XRC document of dialog N (its wxDialog object is named "N")
Shared sources (common folder):
    toolbar.txt      TOOLBAR id / BUTTON id / SEPARATOR / END, the toolbar's button order
    bitmaps.txt      colours, pixel pictures and the bitmaps and icons made of them (PNG)

Compiled forms (all text CP1252):
    MENU      lines "POPUP\\t<label>", "ITEM\\t<id>\\t<label>", "SEPARATOR", "END"
    TOOLBAR   lines "<id>" per button, "0" for a separator
    BITMAP, ICON  PNG files
    XRC       the XRC document, declared as windows-1252

With --compare DIR the identifiers of DIR (another language) must be the same as these.
"""

import argparse
import os
import re
import struct
import sys
import xml.etree.ElementTree as ET
import zlib


class SourceError(Exception):
    pass


def fail(path, lineno, msg):
    raise SourceError(f"{path}:{lineno}: {msg}")


def to_cp1252(text, path, lineno):
    try:
        return text.encode("cp1252")
    except UnicodeEncodeError as e:
        fail(path, lineno, f"character {text[e.start]!r} has no CP1252 form")


ESCAPES = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "\\": "\\"}


def parse_quoted(s, path, lineno):
    """Parses a double-quoted text with escapes at the start of S; returns (text, rest)."""
    if not s.startswith('"'):
        fail(path, lineno, "text in double quotes expected")
    out = []
    i = 1
    while i < len(s):
        c = s[i]
        if c == "\\":
            if i + 1 >= len(s) or s[i + 1] not in ESCAPES:
                fail(path, lineno, "unknown escape")
            out.append(ESCAPES[s[i + 1]])
            i += 2
        elif c == '"':
            return "".join(out), s[i + 1:].strip()
        else:
            out.append(c)
            i += 1
    fail(path, lineno, "unterminated text")


def source_lines(path):
    with open(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            line = line.strip()
            if line and not line.startswith("#"):
                yield lineno, line


def parse_id(token, path, lineno):
    if not re.fullmatch(r"\d+", token) or not 0 < int(token) < 65536:
        fail(path, lineno, f"identifier 1..65535 expected, got {token!r}")
    return int(token)


def read_strings(path):
    strings = {}
    for lineno, line in source_lines(path):
        m = re.match(r"(\d+)\s+(.*)$", line)
        if not m:
            fail(path, lineno, "ID \"text\" expected")
        sid = parse_id(m.group(1), path, lineno)
        text, rest = parse_quoted(m.group(2), path, lineno)
        if rest:
            fail(path, lineno, "text after the closing quote")
        if sid in strings:
            fail(path, lineno, f"string {sid} defined twice")
        data = to_cp1252(text, path, lineno)
        if b"\0" in data:
            fail(path, lineno, "NUL in a string")
        strings[sid] = data
    return strings


def read_menus(path):
    """Returns {menu id: compiled bytes} and the set of command ids per menu."""
    menus, commands = {}, {}
    current, depth, out = None, 0, []
    for lineno, line in source_lines(path):
        word, _, rest = line.partition(" ")
        rest = rest.strip()
        if word == "MENU":
            if current is not None:
                fail(path, lineno, "MENU inside a menu")
            current = parse_id(rest, path, lineno)
            if current in menus:
                fail(path, lineno, f"menu {current} defined twice")
            out, depth, commands[current] = [], 0, set()
        elif current is None:
            fail(path, lineno, "MENU expected")
        elif word == "POPUP":
            label, tail = parse_quoted(rest, path, lineno)
            if tail:
                fail(path, lineno, "text after the label")
            out.append(b"POPUP\t" + to_cp1252(label, path, lineno))
            depth += 1
        elif word == "ITEM":
            idtext, _, tail = rest.partition(" ")
            cid = parse_id(idtext, path, lineno)
            label, tail = parse_quoted(tail.strip(), path, lineno)
            if tail:
                fail(path, lineno, "text after the label")
            if depth == 0:
                fail(path, lineno, "ITEM outside a POPUP")
            if cid in commands[current]:
                fail(path, lineno, f"command {cid} twice in menu {current}")
            commands[current].add(cid)
            out.append(b"ITEM\t%d\t" % cid + to_cp1252(label, path, lineno))
        elif word == "SEPARATOR":
            out.append(b"SEPARATOR")
        elif word == "END":
            if depth == 0:
                fail(path, lineno, "END without POPUP")
            depth -= 1
            out.append(b"END")
        elif word == "ENDMENU":
            if depth != 0:
                fail(path, lineno, "unclosed POPUP")
            menus[current] = b"\n".join(out) + b"\n"
            current = None
        else:
            fail(path, lineno, f"unknown keyword {word!r}")
    if current is not None:
        fail(path, 0, "ENDMENU missing")
    return menus, commands


def read_toolbars(path):
    toolbars = {}
    current, out = None, []
    for lineno, line in source_lines(path):
        word, _, rest = line.partition(" ")
        rest = rest.strip()
        if word == "TOOLBAR":
            current, out = parse_id(rest, path, lineno), []
        elif current is None:
            fail(path, lineno, "TOOLBAR expected")
        elif word == "BUTTON":
            out.append(parse_id(rest, path, lineno))
        elif word == "SEPARATOR":
            out.append(0)
        elif word == "END":
            toolbars[current] = out
            current = None
        else:
            fail(path, lineno, f"unknown keyword {word!r}")
    return toolbars


# ---- pictures -------------------------------------------------------------------------------

def png(width, height, rows):
    """PNG (RGBA, 8 bits) from rows of (r, g, b, a) tuples."""
    raw = b"".join(b"\0" + b"".join(bytes(px) for px in row) for row in rows)

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def load_pictures(path):
    """bitmaps.txt: COLOR c rrggbb|none; PICTURE name width height / rows / END ('.' must be the
    colour none); BITMAP|ICON id [scale=N] [background=none|rrggbb] pictures side by side.
    Answers the palette, the pictures (rows of palette characters) and the BITMAP/ICON lines."""
    palette, pictures, images = {}, {}, []
    lines = list(source_lines(path))
    i = 0
    while i < len(lines):
        lineno, line = lines[i]
        words = line.split()
        if words[0] == "COLOR":
            if len(words) != 3 or len(words[1]) != 1:
                fail(path, lineno, "COLOR c rrggbb|none expected")
            palette[words[1]] = None if words[2] == "none" else tuple(
                int(words[2][k:k + 2], 16) for k in (0, 2, 4))
            i += 1
        elif words[0] == "PICTURE":
            # PICTURE name width height: shorter rows and missing rows are transparent.
            if len(words) != 4:
                fail(path, lineno, "PICTURE name width height expected")
            name, width, height = words[1], int(words[2]), int(words[3])
            rows = []
            i += 1
            while i < len(lines) and lines[i][1] != "END":
                rl, r = lines[i]
                if len(r) > width:
                    fail(path, rl, f"picture {name}: row wider than {width}")
                for ch in r:
                    if ch not in palette:
                        fail(path, rl, f"colour {ch!r} not in the palette")
                rows.append(r.ljust(width, "."))
                i += 1
            if i == len(lines):
                fail(path, lineno, "END of picture missing")
            if len(rows) > height:
                fail(path, lineno, f"picture {name}: more than {height} rows")
            rows += ["." * width] * (height - len(rows))
            pictures[name] = rows
            i += 1
        elif words[0] in ("BITMAP", "ICON"):
            images.append((lineno, words))
            i += 1
        else:
            fail(path, lineno, f"unknown keyword {words[0]!r}")
    return palette, pictures, images


def picture_png(palette, names, pictures, scale=1, background=(0, 0, 0, 0)):
    """PNG of the pictures NAMES side by side, each pixel enlarged SCALE times."""
    rows = []
    for y in range(len(pictures[names[0]])):
        row = []
        for n in names:
            for ch in pictures[n][y]:
                c = palette[ch]
                px = background if c is None else c + (255,)
                row.extend([px] * scale)
        rows.extend([row] * scale)
    return png(len(rows[0]), len(rows), rows)


def read_pictures(path):
    """The BITMAP and ICON resources of bitmaps.txt as PNG data."""
    palette, pictures, images = load_pictures(path)
    resources = {}
    for lineno, words in images:
        rid = parse_id(words[1], path, lineno)
        opts = dict(w.split("=", 1) for w in words[2:] if "=" in w)
        names = [w for w in words[2:] if "=" not in w]
        scale = int(opts.get("scale", "1"))
        bg = opts.get("background", "none")
        bgpx = (0, 0, 0, 0) if bg == "none" else tuple(int(bg[k:k + 2], 16) for k in (0, 2, 4)) + (255,)
        for n in names:
            if n not in pictures:
                fail(path, lineno, f"unknown picture {n!r}")
        if len({len(pictures[n]) for n in names}) != 1:
            fail(path, lineno, "pictures of different height side by side")
        key = (words[0], rid)
        if key in resources:
            fail(path, lineno, f"{words[0]} {rid} defined twice")
        resources[key] = picture_png(palette, names, pictures, scale, bgpx)
    return resources


# ---- dialogs --------------------------------------------------------------------------------

def numeric_names(elem):
    return {int(e.get("name")) for e in elem.iter("object") if re.fullmatch(r"\d+", e.get("name") or "")}


def read_dialogs(folder):
    """Returns {dialog id: compiled XRC bytes} and {dialog id: set of numeric control names}."""
    dialogs, controls = {}, {}
    if not os.path.isdir(folder):
        return dialogs, controls
    for fname in sorted(os.listdir(folder)):
        path = os.path.join(folder, fname)
        m = re.fullmatch(r"(\d+)\.xrc", fname)
        if not m:
            fail(path, 0, "dialog files are named <id>.xrc")
        did = parse_id(m.group(1), path, 0)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        try:
            root = ET.fromstring(text.encode("utf-8"))
        except ET.ParseError as e:
            fail(path, e.position[0], f"XML error: {e}")
        top = [e for e in root if e.tag.endswith("object")]
        if len(top) != 1 or top[0].get("name") != str(did):
            fail(path, 0, f"exactly one top-level object named \"{did}\" expected")
        body = re.sub(r"^<\?xml[^>]*\?>\s*", "", text)
        dialogs[did] = to_cp1252('<?xml version="1.0" encoding="windows-1252"?>\n' + body, path, 0)
        controls[did] = numeric_names(top[0])
    return dialogs, controls


# ---- output ---------------------------------------------------------------------------------

def c_bytes(data):
    return ",".join(str(b) for b in data) if data else "0"


def c_string(data):
    out = []
    for b in data:
        if 0x20 <= b < 0x7F and chr(b) not in '"\\?':
            out.append(chr(b))
        else:
            out.append("\\%03o" % b)
    return '"' + "".join(out) + '"'


def write_c(path, strings, data):
    lines = [
        "/* Language resources. Generated by rescomp.py; do not edit. */",
        "#include <string.h>",
        "",
        '#define ZORVIK_EXPORT __attribute__((visibility("default")))',
        "",
        "struct zorvik_string { unsigned id; const char* text; };",
        "struct zorvik_data { const char* kind; unsigned id; const unsigned char* bytes; unsigned long size; };",
        "",
        "static const struct zorvik_string strings[] = {",
    ]
    for sid in sorted(strings):
        lines.append("    {%d, %s}," % (sid, c_string(strings[sid])))
    lines.append("};")
    names = []
    for n, ((kind, rid), blob) in enumerate(sorted(data.items())):
        name = "data_%d" % n
        names.append((kind, rid, name, len(blob)))
        lines.append("static const unsigned char %s[] = {%s};" % (name, c_bytes(blob)))
    lines.append("static const struct zorvik_data resources[] = {")
    for kind, rid, name, size in names:
        lines.append('    {"%s", %d, %s, %dUL},' % (kind, rid, name, size))
    lines += [
        "};",
        "",
        "ZORVIK_EXPORT const char* ZorvikResString(unsigned id);",
        "ZORVIK_EXPORT const unsigned char* ZorvikResData(const char* kind, unsigned id, unsigned long* size);",
        "",
        "const char* ZorvikResString(unsigned id) {",
        "    size_t lo = 0, hi = sizeof strings / sizeof strings[0];",
        "    while (lo < hi) {",
        "        size_t mid = lo + (hi - lo) / 2;",
        "        if (strings[mid].id == id)",
        "            return strings[mid].text;",
        "        if (strings[mid].id < id)",
        "            lo = mid + 1;",
        "        else",
        "            hi = mid;",
        "    }",
        "    return 0;",
        "}",
        "",
        "const unsigned char* ZorvikResData(const char* kind, unsigned id, unsigned long* size) {",
        "    size_t i;",
        "    if (!kind)",
        "        return 0;",
        "    for (i = 0; i < sizeof resources / sizeof resources[0]; ++i) {",
        "        if (resources[i].id == id && strcmp(resources[i].kind, kind) == 0) {",
        "            if (size)",
        "                *size = resources[i].size;",
        "            return resources[i].bytes;",
        "        }",
        "    }",
        "    return 0;",
        "}",
        "",
    ]
    text = "\n".join(lines)
    if os.path.exists(path):
        with open(path) as f:
            if f.read() == text:
                return
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def read_language(folder):
    strings = read_strings(os.path.join(folder, "strings.txt"))
    menus, commands = read_menus(os.path.join(folder, "menus.txt"))
    dialogs, controls = read_dialogs(os.path.join(folder, "dialogs"))
    return strings, menus, commands, dialogs, controls


def compare(folder, other, mine):
    theirs = read_language(other)
    s, _, cmds, _, ctrls = mine
    s2, _, cmds2, _, ctrls2 = theirs
    problems = []
    for what, a, b in (("string", set(s), set(s2)), ("menu", set(cmds), set(cmds2)),
                       ("dialog", set(ctrls), set(ctrls2))):
        if a != b:
            problems.append(f"{what} identifiers differ from {other}: only here {sorted(a - b)}, "
                            f"only there {sorted(b - a)}")
    for mid in set(cmds) & set(cmds2):
        if cmds[mid] != cmds2[mid]:
            problems.append(f"menu {mid}: commands differ: {sorted(cmds[mid] ^ cmds2[mid])}")
    for did in set(ctrls) & set(ctrls2):
        if ctrls[did] != ctrls2[did]:
            problems.append(f"dialog {did}: controls differ: {sorted(ctrls[did] ^ ctrls2[did])}")
    if problems:
        raise SourceError(f"{folder}: " + "; ".join(problems))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--language", required=True, help="folder of this language's sources")
    ap.add_argument("--common", required=True, help="folder of the shared sources")
    ap.add_argument("--compare", help="folder of another language that must carry the same ids")
    ap.add_argument("--output", required=True, help="C source to write")
    args = ap.parse_args()
    try:
        lang = read_language(args.language)
        if args.compare:
            compare(args.language, args.compare, lang)
        strings, menus, commands, dialogs, _ = lang
        data = {("MENU", k): v for k, v in menus.items()}
        data.update({("XRC", k): v for k, v in dialogs.items()})
        toolbars = read_toolbars(os.path.join(args.common, "toolbar.txt"))
        for tid, buttons in toolbars.items():
            for b in buttons:
                if b and b not in commands.get(tid, set()):
                    raise SourceError(f"toolbar {tid}: command {b} is not in menu {tid}")
                if b and b not in strings:
                    raise SourceError(f"toolbar {tid}: command {b} has no prompt string")
            data[("TOOLBAR", tid)] = "".join(f"{b}\n" for b in buttons).encode("ascii")
        data.update(read_pictures(os.path.join(args.common, "bitmaps.txt")))
        for tid, buttons in toolbars.items():
            if ("BITMAP", tid) not in data:
                raise SourceError(f"toolbar {tid} has no bitmap {tid}")
        write_c(args.output, strings, data)
    except (SourceError, OSError) as e:
        print(f"rescomp: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
