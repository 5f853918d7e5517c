#!/usr/bin/python3
"""Checks the report's font measures against the font files themselves.

Runs the dump program given as the first argument. For each face it names
the file it was drawn from; that file must be the one Qt read (its header
table as Qt read it), and the newest revision fontconfig lists for the
family and style, so that the layout does not depend on which other
revisions are installed (the Liberation fonts 1.07 beside 2.x). Then, for
every CP1250 byte, the advances must be round(hmtx advance x em /
unitsPerEm) of that file, the ascent and descent its OS/2 win metrics
rounded up, and a few texts measured through the font manager the sums
computed from hmtx.
"""
import math
import re
import subprocess
import sys

from fontTools.ttLib import TTFont

CZECH = "Příjmy Výdeje Zůstatek"


def rnd(x):
    return math.floor(x + 0.5)


def main():
    out = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout
    fonts = {}
    failures = []

    files = {}
    for line in out.splitlines():
        parts = line.split()
        if parts[0] != "file":
            continue
        key, path, head = parts[1], parts[2], parts[3]
        if path == "-":
            failures.append(f"{key}: not drawn from a font file of its own")
            continue
        f = TTFont(path)
        if f.reader["head"].hex() != head:
            failures.append(f"{key}: Qt read another header than {path} holds")
        family, style = f["name"].getDebugName(1), f["name"].getDebugName(2)
        listed = subprocess.run(["fc-list", f"{family}:style={style}", "fontversion"], capture_output=True,
                                text=True).stdout
        newest = max((int(v) for v in re.findall(r"fontversion=(\d+)", listed)), default=0)
        if round(f["head"].fontRevision * 65536) < newest:
            failures.append(f"{key}: {path} is revision {f['head'].fontRevision}, an installed one is newer")
        files[key] = f

    def font(key):
        if key not in fonts:
            f = files[key]
            fonts[key] = (f, f.getBestCmap(), f["hmtx"].metrics, f["head"].unitsPerEm)
        return fonts[key]

    def design(key, char):
        f, cmap, hmtx, upm = font(key)
        glyph = cmap.get(ord(char), ".notdef")
        return hmtx[glyph][0], upm

    checked = 0
    for line in out.splitlines():
        parts = line.split()
        if parts[0] == "file":
            continue
        if parts[0] == "adv":
            key, px, code, adv = parts[1], int(parts[2]), int(parts[3]), int(parts[4])
            if code < 32:
                want = 0
            else:
                try:
                    char = bytes([code]).decode("cp1250")
                except UnicodeDecodeError:
                    continue  # no character at this byte
                a, upm = design(key, char)
                want = rnd(a * px / upm)
            checked += 1
            if adv != want:
                failures.append(f"{key} {px}px byte {code}: advance {adv}, hmtx gives {want}")
        elif parts[0] == "metrics":
            key, px, asc, desc, lead = parts[1], int(parts[2]), int(parts[3]), int(parts[4]), int(parts[5])
            f, _, _, upm = font(key)
            want_asc = math.ceil(f["OS/2"].usWinAscent * px / upm - 0.01)
            want_desc = math.ceil(f["OS/2"].usWinDescent * px / upm - 0.01)
            if (asc, desc, lead) != (want_asc, want_desc, want_asc + want_desc - px):
                failures.append(f"{key} {px}px: ascent/descent/leading {asc}/{desc}/{lead}, "
                                f"font gives {want_asc}/{want_desc}/{want_asc + want_desc - px}")
        elif parts[0] == "mono":
            a, ab = int(parts[2]), int(parts[4])
            if ab != 2 * a:
                failures.append(f"mono: AB {ab} is not twice A {a}")
        elif parts[0] == "czech600":
            units = sum(rnd(design("LiberationSans-Regular", c)[0] * 600 / design("LiberationSans-Regular", c)[1])
                        for c in CZECH)
            want = rnd(units * (83 * 72 / 600) * 600 / 43200)
            if int(parts[1]) != want:
                failures.append(f"Czech text at 600 dpi: {parts[1]}, hmtx gives {want}")
        elif parts[0] == "czech13":
            screen, report = int(parts[1]), int(parts[2])
            want = sum(rnd(design("LiberationSans-Regular", c)[0] * 13 / design("LiberationSans-Regular", c)[1])
                       for c in CZECH)
            if not screen == report == want:
                failures.append(f"Czech text at 13 px: screen {screen}, report {report}, hmtx {want}")
    for f in failures[:40]:
        print(f)
    print(f"{checked} advances checked, {len(failures)} differences")
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
