#!/usr/bin/env python3
"""Images of one component (one-bit scans, CCITT pages, stencil masks, grey levels and
palettes of 2 to 8 bits, rows cut short) converted to docx as a user would: each
picture, decoded by Pillow, has the pixels the image stands for, written in as few bytes as a
PNG allows (one bit of grey for black and white, 8 bits of grey for grey levels, a palette
otherwise, a stencil's two entries included).

Usage: few_colour_pictures_check.py PROGRAM. Exits 77 (skipped) without the program or
Pillow."""
import io
import os
import random
import subprocess
import sys
import tempfile
import zipfile

try:
    from PIL import Image
except ImportError:
    sys.exit(77)


def make_pdf(image_dict, data, content="q 100 0 0 100 50 50 cm /Im1 Do Q", extra=()):
    """One page showing the image XObject /Im1 (object 5) over 100 x 100 points; further
    objects are numbered from 6."""
    objs = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
        b"/Resources << /XObject << /Im1 5 0 R >> >> >>",
        stream(b"", content.encode("latin-1")),
        stream(("/Type /XObject /Subtype /Image " + image_dict).encode("latin-1"), data),
    ]
    objs += list(extra)
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for i, o in enumerate(objs, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + o + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    return bytes(out)


def stream(entries, data):
    return b"<< %s /Length %d >>\nstream\n" % (entries, len(data)) + data + b"\nendstream"


def packed(rows, bits):
    """The rows of sample values packed from the high bits, each row starting a byte."""
    out = bytearray()
    for row in rows:
        acc, n = 0, 0
        for v in row:
            acc, n = (acc << bits) | v, n + bits
            if n == 8:
                out.append(acc)
                acc, n = 0, 0
        if n:
            out.append(acc << (8 - n))
    return bytes(out)


def grey(v):
    return (v, v, v, 255)


def random_rows(width, height, bits, seed):
    rnd = random.Random(seed)
    return [[rnd.randrange(1 << bits) for _ in range(width)] for _ in range(height)]


W, H = 13, 7  # rows end inside a byte


def case_bits(name, bits, colour_space, colours, decode="", cut=None, mode=None):
    """An image of random samples; colours gives the RGBA of each sample value."""
    rows = random_rows(W, H, bits, len(name))
    data = packed(rows, bits)
    if cut is not None:
        data = data[:len(packed(rows[:cut], bits))]
    expected = [[colours[v] if (cut is None or y < cut) else (0, 0, 0, 255) for v in row]
                for y, row in enumerate(rows)]
    d = "/Width %d /Height %d /BitsPerComponent %d /ColorSpace %s %s" % (
        W, H, bits, colour_space, decode)
    return name, make_pdf(d, data), expected, mode


def indexed(bits, entries):
    table = "".join("%02X%02X%02X" % c for c in entries)
    return "[/Indexed /DeviceRGB %d <%s>]" % (len(entries) - 1, table)


def ccitt_case(black_is_1):
    """A page of a scan's text strokes as CCITT Group 4, made by Pillow's TIFF writer."""
    rnd = random.Random(5)
    im = Image.new("1", (203, 61), 1)
    for _ in range(40):
        x, y = rnd.randrange(190), rnd.randrange(50)
        for dx in range(rnd.randrange(3, 12)):
            for dy in range(rnd.randrange(2, 9)):
                im.putpixel((x + dx, y + dy), 0)
    buf = io.BytesIO()
    im.save(buf, "TIFF", compression="group4")
    tif = Image.open(io.BytesIO(buf.getvalue()))
    offset, length = tif.tag_v2[273][0], tif.tag_v2[279][0]
    data = buf.getvalue()[offset:offset + length]
    d = ("/Width 203 /Height 61 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter "
         "/CCITTFaxDecode /DecodeParms << /K -1 /Columns 203 /Rows 61 /BlackIs1 %s >>"
         % ("true" if black_is_1 else "false"))
    # The codec's white runs are Pillow's 0 pixels when the file says 0 is black.
    white_runs = 0 if tif.tag_v2.get(262) == 1 else 1
    shown = [0, 255] if black_is_1 else [255, 0]
    expected = [[grey(shown[im.getpixel((x, y)) != white_runs]) for x in range(203)]
                for y in range(61)]
    return "ccitt BlackIs1 %s" % black_is_1, make_pdf(d, data), expected, "1"


def stencil_cases():
    """A stencil becomes the picture the page shows of it: its fill colour where it paints,
    clear elsewhere, in a palette of those two."""
    rows = random_rows(W, H, 1, 99)
    out = []
    for decode, paints in (("", 0), ("/Decode [1 0]", 1)):
        d = "/Width %d /Height %d /ImageMask true %s" % (W, H, decode)
        exp = [[(255, 0, 0, 255 if v == paints else 0) for v in row] for row in rows]
        out.append(("stencil %s" % (decode or "[0 1]"),
                    make_pdf(d, packed(rows, 1), "1 0 0 rg q 100 0 0 100 50 50 cm /Im1 Do Q"),
                    exp, "P"))
    return out


def masked_case():
    """An 8-bit grey image with a one-bit stencil mask of Decode [1 0]: opaque where the mask's
    samples are 1."""
    rows = random_rows(W, H, 8, 7)
    mask = random_rows(W, H, 1, 8)
    d = ("/Width %d /Height %d /BitsPerComponent 8 /ColorSpace /DeviceGray /Mask 6 0 R"
         % (W, H))
    m = stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d /ImageMask true "
               b"/BitsPerComponent 1 /Decode [1 0]" % (W, H), packed(mask, 1))
    # A clear pixel is written black: its colour is no one's to see.
    exp = [[(v, v, v, 255) if mask[y][x] else (0, 0, 0, 0) for x, v in enumerate(row)]
           for y, row in enumerate(rows)]
    return "explicit mask", make_pdf(d, packed(rows, 8), extra=(m,)), exp, None


def cases():
    red, blue, green = (255, 0, 0, 255), (0, 128, 255, 255), (10, 200, 30, 255)
    palette16 = [(17 * i, 255 - 13 * i, (40 * i) % 256, 255) for i in range(16)]
    palette256 = [((i * 7) % 256, (i * 13) % 256, 255 - i, 255) for i in range(256)]
    out = [
        case_bits("one bit", 1, "/DeviceGray", [grey(0), grey(255)], mode="1"),
        case_bits("one bit, Decode [1 0]", 1, "/DeviceGray", [grey(255), grey(0)],
                  "/Decode [1 0]", mode="1"),
        case_bits("one bit cut short", 1, "/DeviceGray", [grey(0), grey(255)], cut=3, mode="1"),
        case_bits("two-entry black and white palette", 1, indexed(1, [(255,) * 3, (0,) * 3]),
                  [grey(255), grey(0)], mode="1"),
        case_bits("two bits of grey", 2, "/DeviceGray", [grey(0), grey(85), grey(170),
                                                           grey(255)], mode="P"),
        case_bits("four bits of grey", 4, "/DeviceGray", [grey(17 * i) for i in range(16)],
                  mode="P"),
        case_bits("eight bits of grey", 8, "/DeviceGray", [grey(i) for i in range(256)],
                  mode="L"),
        case_bits("eight bits of grey, Decode [1 0]", 8, "/DeviceGray",
                  [grey(255 - i) for i in range(256)], "/Decode [1 0]", mode="L"),
        case_bits("two-bit palette", 2, indexed(2, [red[:3], blue[:3], green[:3], (0, 0, 0)]),
                  [red, blue, green, (0, 0, 0, 255)], mode="P"),
        case_bits("two-bit palette without black, cut short", 2,
                  indexed(2, [red[:3], blue[:3], green[:3], (9, 9, 9)]),
                  [red, blue, green, (9, 9, 9, 255)], cut=4, mode="P"),
        case_bits("four-bit palette", 4, indexed(4, [c[:3] for c in palette16]), palette16,
                  mode="P"),
        case_bits("eight-bit palette", 8, indexed(8, [c[:3] for c in palette256]), palette256,
                  mode="P"),
        case_bits("full eight-bit palette without black, cut short", 8,
                  indexed(8, [c[:3] for c in palette256[1:]] + [(1, 1, 1)]),
                  palette256[1:] + [(1, 1, 1, 255)], cut=5, mode="RGB"),
        ccitt_case(False),
        ccitt_case(True),
        masked_case(),
    ]
    return out + stencil_cases()


def pictures(docx):
    with zipfile.ZipFile(docx) as z:
        return [z.read(n) for n in sorted(z.namelist()) if n.startswith("word/media/")]


def main():
    if len(sys.argv) < 2 or not os.access(sys.argv[1], os.X_OK):
        return 77
    program = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for name, pdf, expected, mode in cases():
            src = os.path.join(tmp, "in.pdf")
            out = os.path.join(tmp, "out.docx")
            with open(src, "wb") as f:
                f.write(pdf)
            r = subprocess.run([program, "-a", "VAD2Ivivi", "-i", src, "-f", "docx", "-o", out],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            found = pictures(out) if r.returncode == 0 else []
            if len(found) != 1:
                failures.append("%s: %d pictures (exit %d)" % (name, len(found), r.returncode))
                continue
            im = Image.open(io.BytesIO(found[0]))
            got = list(im.convert("RGBA").getdata())
            want = [px for row in expected for px in row]
            if im.size != (len(expected[0]), len(expected)) or got != want:
                bad = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), None)
                failures.append("%s: %s %s, first different pixel %s: %s, not %s" % (
                    name, im.mode, im.size, bad, got[bad] if bad is not None else "-",
                    want[bad] if bad is not None else "-"))
            elif mode and im.mode != mode:
                failures.append("%s: written as %s, not %s" % (name, im.mode, mode))
    for f in failures:
        print("FAIL", f)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
