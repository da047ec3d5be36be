#!/usr/bin/env python3
"""Small generated PDFs converted to every text format (docx, txt, html, xlsx, pptx, csv) as a
user would, and the text of each checked: invisible text leaves no trace, an OCR layer on a
scanned image is the page's text (under the scan, painted transparent or beside a stamped
line too), text hidden under a picture beside shown text stays out of the Word formats, Type 3
glyphs set at a fraction of a point (their FontBBox a box or not) and text at an odd angle come
out as words, ligatures and radicals, ligature glyph names too, come out as the letters a reader
searches for and glyph numbers as no letter (Unicode glyph names as their letters), Arabic
presentation forms as the letters they present, Chinese and Japanese text left in a system
font's code page as its characters, half-width letters of a Shift-JIS CMap, ToUnicode codes of
three and four bytes and the codes of a Mac Roman TrueType font as what they show, Korean words
keep their spaces, turned
notes survive in the spreadsheet, vertical punctuation reads as the marks it presents, vertical
columns read from right to left, Arabic keeps its marks, its digits and its word order,
accents and vowel signs drawn without an advance stay with their letters, a page number beside
a footer stays apart from it, white text over a photo is read, text under a highlight stays,
a word drawn over its shadow or copy is read once, words stamped over each other stay
whole, letter-spaced words are read as words (spaced by character spacing or by a string's
offsets), a stamp in tiny type is read, full-width Latin
lines keep their word gaps, an Arabic word set by negative spacing stays one word, a number
beside a Hebrew word keeps the blanks between them (a number of one digit, a page number at
the far end of an Arabic line too), punctuation beside Hebrew words reads where a reader reads
it, a note's kerned letters stay one word in plain text, a large initial joins its word in
plain text while a step's number or a letter set beside a paragraph does not, and the glyphs
of fonts without advances read as the words they place.

Usage: text_formats_check.py PROGRAM [--list | --only CASE]. Exits 77 (skipped) without the
program. On fewer than 4 cores each case converts to every other format of its list, the
neighbouring cases to the others. --list prints the cases, numbered, with the formats each
converts to; --only checks one of them."""
import html
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

# The shared helpers are imported from the source tree, which must stay free of byte code.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testsupport"))
from corpus_text import print_items, sampled, split_options  # noqa: E402

FORMATS = ("docx", "txt", "html", "xlsx", "pptx", "csv")


def to_unicode(pairs, ranges=""):
    """A ToUnicode CMap of the (code, Unicode) pairs given as hex texts, and bfrange lines."""
    return ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
            "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
            "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
            "%d beginbfchar\n%sendbfchar\n%sendcmap CMapName currentdict /CMap defineresource "
            "pop end end\n" % (len(pairs), "".join("<%s> <%s>\n" % p for p in pairs), ranges))


# Codes of F2 and the characters they stand for.
F2_CODES = [
    ("0001", "FB01"), ("0002", "2F47"), ("0003", "672C"),
    # Devanagari letters and the vowel sign e, and the Latin acute accent; the two marks are
    # drawn without an advance (see /W)
    ("0004", "0906"), ("0005", "0939"), ("0006", "0947"), ("0007", "0301"),
    # Korean syllables
    ("0010", "D55C"), ("0011", "AD6D"), ("0012", "C5B4"), ("0013", "BB38"), ("0014", "C640"),
    ("0015", "AC19"), ("0016", "C740"), ("0017", "C4F8"), ("0018", "C218"), ("0019", "C788"),
    ("001A", "B2E4"),
    # Arabic letters, the shadda (drawn without an advance, see /W) and digits
    ("0020", "0645"), ("0021", "0631"), ("0022", "062D"), ("0023", "0628"), ("0024", "0627"),
    ("0025", "0643"), ("0026", "0651"), ("0027", "0629"), ("0028", "0644"), ("0029", "0639"),
    ("002A", "064A"),
    # Punctuation: a full stop, the Arabic comma and round brackets
    ("002B", "002E"), ("002C", "060C"), ("002D", "0028"), ("002E", "0029"),
]
# F3 writes from top to bottom: kana, kanji and the vertical forms of Japanese punctuation.
F3_CODES = [
    ("0101", "3042"), ("0102", "3044"), ("0103", "3046"), ("0104", "3048"), ("0105", "304A"),
    ("0106", "65E5"), ("0107", "672C"), ("0108", "8A9E"), ("0110", "FE11"), ("0111", "FE12"),
    ("0112", "FE35"), ("0113", "FE36"), ("0114", "FE41"), ("0115", "FE42"),
]


def make_pdf(content, resources="", objects=(), fonts="", page="", catalog=""):
    """One US-letter page: F1 Helvetica, F2 a Type0 font whose ToUnicode gives the codes of
    F2_CODES, ASCII letters, Arabic-Indic digits (codes 30-39) and full-width small letters
    (codes 141-15A), F3 a vertical Type0 font
    with the codes of F3_CODES; the further font and resource entries and objects numbered
    from 7, and further entries of the page and catalog dictionaries."""
    n = 7 + len(objects)
    objs = [
        "<< /Type /Catalog /Pages 2 0 R %s >>" % catalog,
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R %s "
        "/Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 %d 0 R %s >> %s >> >>"
        % (page, n + 2, fonts, resources),
        stream(content),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /Gulim /Encoding /Identity-H "
        "/DescendantFonts [%d 0 R] /ToUnicode %d 0 R >>" % (n, n + 1),
    ]
    objs += list(objects)
    objs.append("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Gulim /CIDSystemInfo "
                "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 "
                "/W [6 7 0 38 [0] 48 57 500 65 122 500] >>")
    objs.append(stream(to_unicode(F2_CODES, "3 beginbfrange <0041> <007A> <0041>\n"
                                            "<0030> <0039> <0660>\n"
                                            "<0141> <015A> <FF41> endbfrange\n")))
    objs.append("<< /Type /Font /Subtype /Type0 /BaseFont /MS-Mincho /Encoding /Identity-V "
                "/DescendantFonts [%d 0 R] /ToUnicode %d 0 R >>" % (n + 3, n + 4))
    objs.append("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /MS-Mincho /CIDSystemInfo "
                "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 >>")
    objs.append(stream(to_unicode(F3_CODES)))
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for i, o in enumerate(objs, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + o.encode("latin-1") + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1,
                                                                              xref)
    return bytes(out)


def stream(data):
    return "<< /Length %d >>\nstream\n%s\nendstream" % (len(data.encode("latin-1")), data)


# A grey picture of 2 x 2 pixels, as a scanner's page would be.
SCAN = ("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8 /Length 4 >>\nstream\n\x80\x90\xa0\xb0\nendstream")


def tiny_jpeg():
    """A baseline JPEG of one grey 8 x 8 block: every coefficient is 0, so each Huffman table
    needs one code."""
    def segment(marker, body):
        return struct.pack(">BBH", 0xFF, marker, len(body) + 2) + body
    tables = segment(0xDB, b"\x00" + b"\x01" * 64)
    frame = segment(0xC0, struct.pack(">BHHB", 8, 8, 8, 1) + b"\x01\x11\x00")
    codes = segment(0xC4, b"\x00\x01" + b"\x00" * 15 + b"\x00" + b"\x10\x01" + b"\x00" * 15 + b"\x00")
    scan = segment(0xDA, b"\x01\x01\x00\x00\x3f\x00")
    return (b"\xff\xd8" + tables + frame + codes + scan + b"\x3f\xff\xd9").decode("latin-1")


# The same scan as a JPEG, which Word output takes to hide the text drawn beneath it.
JPEG_SCAN = ("<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray "
             "/BitsPerComponent 8 /Filter /DCTDecode /Length %d >>\nstream\n%s\nendstream"
             % (len(tiny_jpeg()), tiny_jpeg()))

# A Type 3 font drawn in a glyph space of 56 units an em under a unit font matrix, as bitmap
# fonts are: at a size of 0.25 its letters stand 14 points high. Every letter is one box.
TYPE3 = ("<< /Type /Font /Subtype /Type3 /FontMatrix [1 0 0 1 0 0] /FontBBox [0 -10 40 46] "
         "/CharProcs << /space 8 0 R " + " ".join("/%s 9 0 R" % c for c in "abcdefghijklmnopqrstuvwxyz")
         + " >> /Encoding << /Type /Encoding /Differences [32 /space 97 "
         + " ".join("/" + c for c in "abcdefghijklmnopqrstuvwxyz") + "] >> "
         "/FirstChar 32 /LastChar 122 /Widths [20 " + "0 " * 64 + "30 " * 26 + "] >>")
TYPE3_OBJECTS = (TYPE3, stream("20 0 d0"), stream("30 0 d0 2 0 26 30 re f"))

# Simple fonts of Chinese and Japanese system fonts, not embedded, whose text stays in the
# system's code page under WinAnsiEncoding: two bytes a character. One is named in GBK bytes
# (宋体), the other in Latin letters.
WIDE_WIDTHS = "/FirstChar 32 /LastChar 255 /Widths [%s]" % ("500 " * 224)
WIDE_FONTS = ("<< /Type /Font /Subtype /TrueType /BaseFont /#CB#CE#CC#E5 /Encoding "
              "/WinAnsiEncoding %s >>" % WIDE_WIDTHS,
              "<< /Type /Font /Subtype /TrueType /BaseFont /MS-Mincho /Encoding /WinAnsiEncoding "
              "%s >>" % WIDE_WIDTHS)

# A Type 3 font whose FontBBox is no box, drawn in a glyph space of pixels flipped by its
# matrix under a text matrix that flips it back, and set at 0.15 points: its letters advance
# 12 points. Its ToUnicode map gives the letter c a carriage return.
FLIPPED_LETTERS = "acdilnoptu"
FLIPPED_TYPE3 = ("<< /Type /Font /Subtype /Type3 /FontMatrix [1 0 0 -1 0 0] /FontBBox [0 0 1 -1] "
                 "/CharProcs << /space 8 0 R " + " ".join("/%s 9 0 R" % c for c in FLIPPED_LETTERS)
                 + " >> /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding "
                 "/Differences [32 /space 97 " + " ".join("/" + chr(c) for c in range(97, 123))
                 + "] >> /FirstChar 32 /LastChar 122 /Widths [40 " + "0 " * 64 + "80 " * 26
                 + "] /ToUnicode 10 0 R >>")
FLIPPED_TYPE3_OBJECTS = (FLIPPED_TYPE3, stream("40 0 d0"), stream("80 0 d0 5 0 70 -70 re f"),
                         stream(to_unicode([("63", "000D")]).replace("<0000> <FFFF>",
                                                                     "<00> <FF>")))

# Helvetica with glyph names that join the names of a ligature's letters, and names that
# number glyphs rather than name letters.
NAMED_GLYPHS = ("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding "
                "/WinAnsiEncoding /Differences [1 /f_f_i /T_h /f_l.liga /uni0066_0069 "
                "/g481 /g36 221 /f_h] >> /FirstChar 0 /LastChar 255 /Widths [%s] >>"
                % ("600 " * 256))


# Helvetica as a producer may write it without a space glyph: every code it does not use,
# code 32 among them, gets the filler width 500; a to z have their own widths and names.
FILLER_SPACE_FONT = (
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 0 /LastChar 122 /Widths ["
    + "500 " * 97 + "556 556 500 556 556 278 556 556 222 222 500 222 833 556 556 556 556 333 "
    "500 278 556 500 722 500 500 500] /Encoding << /Differences [97 "
    + " ".join("/" + c for c in "abcdefghijklmnopqrstuvwxyz") + "] >> >>")

# Helvetica whose codes E0 to E4 give the Hebrew letters alef to he (its ToUnicode map is
# object 8).
HEBREW_FONT = (
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
    "/ToUnicode 8 0 R >>",
    stream(to_unicode([("E0", "05D0"), ("E1", "05D1"), ("E2", "05D2"), ("E3", "05D3"),
                       ("E4", "05D4")]).replace("<0000> <FFFF>", "<00> <FF>")))

# Fonts whose glyphs have no advance: Helvetica whose Widths are all 0 (object 7), and a Type 0
# font of Identity codes giving ASCII letters whose default width is 0 (objects 8 to 10).
ZERO_WIDTH_FONTS = (
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
    "/FirstChar 32 /LastChar 126 /Widths [%s] >>" % ("0 " * 95),
    "<< /Type /Font /Subtype /Type0 /BaseFont /ArialMT /Encoding /Identity-H "
    "/DescendantFonts [9 0 R] /ToUnicode 10 0 R >>",
    "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ArialMT /CIDSystemInfo << /Registry "
    "(Adobe) /Ordering (Identity) /Supplement 0 >> /DW 0 >>",
    stream(to_unicode([], "1 beginbfrange <0020> <007A> <0020> endbfrange\n").replace(
        "0 beginbfchar\nendbfchar\n", "")))


def placed(text, pitch, left, y):
    """Each glyph of the text placed by Td, pitch apart, in /F4 at 12 points; a blank leaves its
    cell empty."""
    moves, gap = [], 0
    for c in text:
        gap += pitch
        if c != " ":
            moves.append("%g 0 Td (%s) Tj" % (gap - pitch, c))
            gap = pitch
    return "BT /F4 12 Tf %g %g Td %s ET" % (left, y, " ".join(moves))


# Lines of Hebrew with punctuation, blanks, numbers and a Latin word, each drawn left to right
# as the eye sees it (a right-to-left producer's order), and what a reader reads: the marks
# between a Hebrew word and a number, between two Hebrew words or at the line's end read with
# the Hebrew; a comma drawn to the left of a Latin word follows it; numbers keep their own
# marks and brackets still enclose their word.
RTL_NEUTRAL_LINES = (
    (r"123 :\342\341\340", "\u05d0\u05d1\u05d2: 123"),
    (r"\344\343 :\342\341\340", "\u05d0\u05d1\u05d2: \u05d3\u05d4"),
    (r".\344\343 \342\341\340", "\u05d0\u05d1\u05d2 \u05d3\u05d4."),
    (r"\344\343 ,word \342\341\340", "\u05d0\u05d1\u05d2 word, \u05d3\u05d4"),
    (r"\344\343 \(word\) \342\341\340", "\u05d0\u05d1\u05d2 (word) \u05d3\u05d4"),
    (r"\344\343 1,000.5 \342\341 12:30 \340", "\u05d0 12:30 \u05d1\u05d2 1,000.5 \u05d3\u05d4"),
    # A number of one digit keeps its blanks as a longer one does, at either end of the line,
    # in its middle, and beside a word of one letter.
    (r"\344\343 3 \342\341\340", "\u05d0\u05d1\u05d2 3 \u05d3\u05d4"),
    (r"7 \344\343 3.25 \342\341\340", "\u05d0\u05d1\u05d2 3.25 \u05d3\u05d4 7"),
    (r"\342\341\340 4", "4 \u05d0\u05d1\u05d2"),
    (r"9 \340", "\u05d0 9"),
)

# Helvetica whose glyph names are Unicode names ("uniA749" is no glyph number "uniA" 749),
# beside a name that numbers its glyph; the codes of the Latvian letters are those of § ’ Ž in
# WinAnsi.
UNI_NAMED_GLYPHS = ("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << "
                    "/BaseEncoding /WinAnsiEncoding /Differences [1 /uniA749 /uni2606 /uni2713 "
                    "/uniFB00 /g481 142 /uni0122 146 /uni013B 167 /uni0136] >> /FirstChar 0 "
                    "/LastChar 255 /Widths [%s] >>" % ("600 " * 256))

# A Japanese font in the Shift-JIS CMap 90ms-RKSJ-H, not embedded, without ToUnicode: one byte
# a half-width letter or digit, two bytes a kanji.
RKSJ_FONT = ("<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin-Light-90ms-RKSJ-H /Encoding "
             "/90ms-RKSJ-H /DescendantFonts [8 0 R] >>",
             "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Ryumin-Light /CIDSystemInfo << "
             "/Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> /DW 1000 "
             "/W [231 389 500] /FontDescriptor 9 0 R >>",
             "<< /Type /FontDescriptor /FontName /Ryumin-Light /Flags 4 /FontBBox [0 -141 1000 "
             "859] /ItalicAngle 0 /Ascent 859 /Descent -141 /CapHeight 700 /StemV 80 >>")

# A font whose CMap reads UTF-8 (one to four bytes a code) and whose ToUnicode map gives codes
# of three and four bytes: an ideographic comma and ideographs beyond the first plane.
UTF8_CODESPACE = ("4 begincodespacerange <00> <7F> <C080> <DFBF> <E08080> <EFBFBF> <F0808080> "
                  "<F7BFBFBF> endcodespacerange\n")
UTF8_CMAP = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n/CMapName "
             "/Uni-Utf8-H def /CMapType 1 def\n" + UTF8_CODESPACE +
             "4 begincidchar <61> 1 <e38081> 2 <f0a8a780> 3 <f0a8ad8e> 4 endcidchar\n"
             "endcmap CMapName currentdict /CMap defineresource pop end end\n")
UTF8_TOUNICODE = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n/CMapName "
                  "/Uni-Utf8-UCS def /CMapType 2 def\n" + UTF8_CODESPACE +
                  "4 beginbfchar <61> <0061> <e38081> <3001> <f0a8a780> <d862ddc0> "
                  "<f0a8ad8e> <d862df4e> endbfchar\n"
                  "endcmap CMapName currentdict /CMap defineresource pop end end\n")
UTF8_FONT = ("<< /Type /Font /Subtype /Type0 /BaseFont /SourceHanSansTC-Regular /Encoding 9 0 R "
             "/DescendantFonts [8 0 R] /ToUnicode 10 0 R >>",
             "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /SourceHanSansTC-Regular "
             "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
             "/CIDToGIDMap /Identity /DW 1000 /W [1 [500]] >>",
             stream(UTF8_CMAP), stream(UTF8_TOUNICODE))


def mac_roman_truetype():
    """A TrueType program of two glyphs whose only character map is Mac Roman (1,0), drawing
    every printable code with the second glyph."""
    def table(tag, body):
        return tag.encode("latin-1"), body
    head = (struct.pack(">IIII", 0x10000, 0x10000, 0, 0x5F0F3CF5) + struct.pack(">HH", 0, 1000)
            + b"\0" * 16 + struct.pack(">hhhhHHhhh", 0, -200, 1000, 800, 0, 8, 2, 0, 0))
    cmap0 = struct.pack(">HHH", 0, 262, 0) + bytes(1 if c >= 0x20 else 0 for c in range(256))
    tables = [table("cmap", struct.pack(">HHHHI", 0, 1, 1, 0, 12) + cmap0),
              table("glyf", b"\0" * 12),
              table("head", head),
              table("hhea", struct.pack(">I", 0x10000) + b"\0" * 30 + struct.pack(">H", 2)),
              table("hmtx", struct.pack(">HhHh", 500, 0, 500, 0)),
              table("loca", struct.pack(">HHH", 0, 0, 6)),
              table("maxp", struct.pack(">IH", 0x5000, 2))]
    out = struct.pack(">IHHHH", 0x10000, len(tables), 0, 0, 0)
    offset, body = 12 + 16 * len(tables), b""
    for tag, data in tables:
        out += tag + struct.pack(">III", 0, offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return (out + body).decode("latin-1")


# A Mac maker's TrueType font: symbolic, no encoding, its program mapping codes through the Mac
# Roman character map alone, and an empty ToUnicode map.
MAC_ROMAN_FONT = ("<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+MacMaker /FirstChar 32 "
                  "/LastChar 255 /Widths [%s] /FontDescriptor 8 0 R /ToUnicode 10 0 R >>"
                  % ("500 " * 224),
                  "<< /Type /FontDescriptor /FontName /ABCDEF+MacMaker /Flags 4 /FontBBox "
                  "[0 -200 1000 800] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 "
                  "/StemV 80 /FontFile2 9 0 R >>",
                  stream(mac_roman_truetype()),
                  stream(to_unicode([]).replace("<0000> <FFFF>", "<00> <FF>")))

# A font whose ToUnicode map gives Arabic presentation forms: the final alef, medial beh and
# hah, final reh and initial meem of "marhaba" (drawn from the left, so the last letter
# first), the initial forms of heh doachashmee and Farsi yeh.
ARABIC_FORMS_FONT = ("<< /Type /Font /Subtype /TrueType /BaseFont /ArialMT /FirstChar 32 "
                     "/LastChar 126 /Widths [%s] /ToUnicode 8 0 R >>" % ("500 " * 95),
                     stream(to_unicode([("21", "FE8E"), ("22", "FE92"), ("23", "FEA4"),
                                        ("24", "FEAE"), ("25", "FEE3"), ("26", "FBAC"),
                                        ("27", "FBFE")]).replace("<0000> <FFFF>",
                                                                 "<00> <FF>")))


def paragraphs(xml, para, text):
    """Texts of the elements `para`, each the joined contents of its `text` elements."""
    out = []
    for p in re.findall(r"<%s[ >].*?</%s>" % (para, para), xml, re.S):
        out.append("".join(html.unescape(t) for t in
                           re.findall(r"<%s(?: [^>]*)?>([^<]*)</%s>" % (text, text), p)))
    return "\n".join(out)


def text_of(path, fmt):
    if fmt == "txt":
        with open(path, encoding="utf-8") as f:
            return f.read().replace("\ufeff", "")
    if fmt == "csv":
        texts = []
        for name in sorted(os.listdir(path)):
            if name.endswith(".csv"):
                with open(os.path.join(path, name), "rb") as f:
                    texts.append(f.read().decode("utf-16-le").lstrip("\ufeff").replace("\t", " "))
        return "\n".join(texts)
    if fmt == "html":
        with open(os.path.join(path, "index.html"), encoding="utf-8") as f:
            page = f.read()
        page = page[page.find('id="jx-pdf-content"'):]
        page = re.sub(r"<script.*?</script>|<style.*?</style>", "", page, flags=re.S)
        page = re.sub(r"</?(p|div|br)[^>]*>", "\n", page)
        return html.unescape(re.sub(r"<[^>]+>", "", page))
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        if fmt == "docx":
            return paragraphs(z.read("word/document.xml").decode("utf-8"), "w:p", "w:t")
        if fmt == "pptx":
            return "\n".join(paragraphs(z.read(n).decode("utf-8"), "a:p", "a:t")
                             for n in sorted(names) if re.match(r"ppt/slides/slide\d+\.xml$", n))
        texts = []
        for n in sorted(names):
            if n.startswith("xl/") and n.endswith(".xml"):
                texts += re.findall(r"<t(?: [^>]*)?>([^<]*)</t>", z.read(n).decode("utf-8"))
        return "\n".join(html.unescape(t) for t in texts)


def markup_of(path, fmt):
    if fmt == "html":
        with open(os.path.join(path, "index.html"), encoding="utf-8") as f:
            return f.read()
    with zipfile.ZipFile(path) as z:
        if fmt == "pptx":
            return z.read("ppt/slides/slide1.xml").decode("utf-8")
        if fmt == "xlsx":
            return z.read("xl/styles.xml").decode("utf-8")
        return z.read("word/document.xml").decode("utf-8")


ARABIC = "\u0645\u0631\u062d\u0628\u0627 \u0628\u0643"
MIXED = "\u0628\u0643 habibi \u0645\u0631\u062d\u0628\u0627"

# "marratan 1442 Latex al-arabiya" in reading order.
ARABIC_LINE = ("\u0645\u0631\u0651\u0629 \u0661\u0664\u0664\u0662 Latex "
               "\u0627\u0644\u0639\u0631\u0628\u064a\u0629")
# The three columns from right to left: a tuple of texts is their order in the output.
VERTICAL_COLUMNS = ("\u3042\u3044\u3001\u3046\u3048\u3002",
                    "\u300c\u65e5\u672c\u8a9e\u300d\uff08\u3042\uff09\u3001\u3044",
                    "\u3044\u3046\u3002")
VERTICAL_CHECKS = (VERTICAL_COLUMNS,
                   "!\ufe11", "!\ufe12", "!\ufe35", "!\ufe36", "!\ufe41", "!\ufe42")
VERTICAL_CONTENT = ("BT /F3 14 Tf 400 700 Td <010101020110010301040111> Tj ET",
                    "BT /F3 14 Tf 380 700 Td <0114010601070108011501120101011301100102> Tj ET",
                    "BT /F3 14 Tf 360 700 Td <010201030111> Tj ET")
# The first page of the shared corpus's vertical sample: its right-hand column first.
CORPUS_VERTICAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                               "shared", "corpus", "vertical.pdf")


def form(*widgets):
    """Objects 7 on of a form whose appearances the viewer is to make from the fields' values:
    Helvetica in WinAnsiEncoding (7) and ZapfDingbats (8), then the widgets, each its own field
    with the fonts as its resources; and the page and catalog entries that name them."""
    fonts = "/DR << /Font << /Helv 7 0 R /ZaDb 8 0 R >> >> "
    objects = ("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
               "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>") + tuple(
        "<< /Type /Annot /Subtype /Widget /F 4 /P 3 0 R %s%s >>" % (fonts, w) for w in widgets)
    refs = " ".join("%d 0 R" % n for n in range(9, 9 + len(widgets)))
    return objects, {"page": "/Annots [%s]" % refs,
                     "catalog": "/AcroForm << /Fields [%s] /NeedAppearances true >>" % refs}


# Fields of every kind whose values are text strings: UTF-16, UTF-8 after its mark, letters
# the font lacks.
FORM_VALUES = form(
    "/FT /Tx /T (a) /Rect [100 700 300 720] /DA (/Helv 12 Tf 0 g) /V <EFBBBF6162636465>",
    "/FT /Tx /T (b) /Rect [100 670 300 690] /DA (/Helv 12 Tf 0 g) "
    "/V <FEFF00730061006C00610064002000F703C002AC>",
    "/FT /Ch /T (c) /Rect [100 560 200 650] /DA (/Helv 10 Tf 0 g) /Opt [<FEFF0066006900760065> "
    "<FEFF007300690078> <FEFF0073006500760065006E>] /V <FEFF007300690078>",
    "/FT /Ch /Ff 131072 /T (d) /Rect [100 520 250 540] /DA (/Helv 0 Tf 0 g) "
    "/Opt [<FEFF0065006C0065007000680061006E0074>] /V <FEFF0065006C0065007000680061006E0074>")
# A list box beside a check box, fields of one letter side by side, a comb field, and text
# fields turned by the widget.
FORM_LAYOUT = form(
    "/FT /Ch /T (a) /Rect [300 600 360 670] /DA (/Helv 12 Tf 0 g) /Opt [(A) (B) (C) (D) (E)] "
    "/V (E)",
    "/FT /Btn /T (b) /Rect [270 620 290 640] /DA (/ZaDb 0 Tf 0 g) /MK << /CA (4) >> /V /Yes "
    "/AS /Yes",
    "/FT /Tx /T (c) /Rect [100 700 130 720] /DA (/Helv 12 Tf 0 g) /V (0)",
    "/FT /Tx /T (d) /Rect [132 700 160 720] /DA (/Helv 12 Tf 0 g) /V (A)",
    "/FT /Tx /T (e) /Ff 16777216 /MaxLen 4 /Rect [100 500 180 520] /DA (/Helv 0 Tf 0 g) "
    "/V (8888)",
    "/FT /Tx /T (f) /Rect [450 300 470 500] /DA (/Helv 12 Tf 0 g) /MK << /R 90 >> "
    "/V (Rot-ccw field)",
    "/FT /Tx /T (g) /Rect [100 200 300 220] /DA (/Helv 12 Tf 0 g) /MK << /R 180 >> "
    "/V (Rot-half field)",
    "/FT /Tx /T (h) /Rect [500 300 520 500] /DA (/Helv 12 Tf 0 g) /MK << /R 270 >> "
    "/V (Rot-cw field)")
# A list box of more rows than fit beside each other, its sixth chosen: the appearance draws a
# bar under that row and writes it in white.
FORM_LIST = form(
    "/FT /Ch /T (a) /Rect [100 500 200 660] /DA (/Helv 9 Tf 0 g) /MK << /BG [1] /BC [0] >> "
    "/Opt [(one) (two) (three) (four) (five) (six) (seven) (eight) (nine) (ten)] /V (six)")
# A password field, whose appearance shows asterisks, beside a plain field.
MASKED = "/Tx BMC BT /Helv 12 Tf 2 5 Td (**********) Tj ET EMC"
FORM_PASSWORD = form(
    "/FT /Tx /Ff 8192 /T (a) /Rect [100 700 300 720] /DA (/Helv 12 Tf 0 g) /V (Secretword) "
    "/AP << /N 11 0 R >>",
    "/FT /Tx /T (b) /Rect [100 650 300 670] /DA (/Helv 12 Tf 0 g) /V (Shown value)")
FORM_PASSWORD = (FORM_PASSWORD[0] + (
    "<< /Type /XObject /Subtype /Form /BBox [0 0 200 20] /Resources << /Font << /Helv 7 0 R >> "
    ">> /Length %d >>\nstream\n%s\nendstream" % (len(MASKED), MASKED),), FORM_PASSWORD[1])


# (what, content, resources, objects,
#  {format or "*": (expected text..., "!" + absent text..., "1:" + text there once,
#                    "<" + expected markup..., "!<" + absent markup...)}[, further font entries])
CASES = [
    ("invisible text beside visible text",
     "BT /F1 14 Tf 72 700 Td (Visible words) Tj ET "
     "BT 3 Tr /F1 14 Tf 72 650 Td (Secretword) Tj ET", "", (),
     {"*": ("Visible", "!Secretword"), "docx": ("Visible", "!Secretword", "!<w14:textFill")}),
    ("invisible text alone, on no picture",
     "BT /F1 14 Tf 3 Tr 72 700 Td (Hiddenword) Tj ET", "", (),
     {"*": ("!Hiddenword",)}),
    ("an OCR layer over a scanned page",
     "q 612 0 0 792 0 0 cm /Im1 Do Q BT 3 Tr /F1 14 Tf 72 700 Td (Scanned letter) Tj ET",
     "/XObject << /Im1 7 0 R >>", (SCAN,),
     # docx keeps the scan behind the text and the text transparent over it.
     {"*": ("Scanned letter",), "pptx": ("Scanned letter", '<<a:alpha val="0"/>'),
      "docx": ("Scanned letter", "<imagedata r:id=", '<<w14:alpha w14:val="99000"/>',
               '<mc:Ignorable="w14"')}),
    # Text nobody sees, painted transparent rather than in render mode 3, over the scan.
    ("an OCR layer painted transparent over a scanned page",
     "q 612 0 0 792 0 0 cm /Im1 Do Q q /Clear gs BT /F1 14 Tf 72 700 Td (Scanned letter) Tj ET Q",
     "/XObject << /Im1 7 0 R >> /ExtGState << /Clear << /ca 0 >> >>", (SCAN,),
     {"*": ("Scanned letter",), "pptx": ("Scanned letter", '<<a:alpha val="0"/>'),
      "docx": ("Scanned letter", '<<w14:alpha w14:val="99000"/>')}),
    ("transparent text alone, on no picture",
     "q /Clear gs BT /F1 14 Tf 72 700 Td (Hiddenword) Tj ET Q",
     "/ExtGState << /Clear << /ca 0 >> >>", (),
     {"docx": ("!Hiddenword",), "txt": ("!Hiddenword",), "html": ("!Hiddenword",)}),
    # Scanners that lay the picture over the text: the text is all the page has.
    ("an OCR layer drawn before the scan that covers it",
     "BT 3 Tr /F1 14 Tf 72 700 Td (Scanned letter) Tj ET q 612 0 0 792 0 0 cm /Im1 Do Q",
     "/XObject << /Im1 7 0 R >>", (JPEG_SCAN,),
     {"*": ("Scanned letter",), "docx": ("Scanned letter", '<<w14:alpha w14:val="99000"/>')}),
    ("a page whose only text lies under its scan",
     "BT /F1 14 Tf 72 700 Td (Scanned letter) Tj ET q 612 0 0 792 0 0 cm /Im1 Do Q",
     "/XObject << /Im1 7 0 R >>", (JPEG_SCAN,),
     {"*": ("Scanned letter",), "docx": ("Scanned letter", '<<w14:alpha w14:val="99000"/>')}),
    # A picture over text beside text the page shows still hides it.
    ("text under a picture beside text the page shows",
     "BT /F1 14 Tf 72 700 Td (Coveredword) Tj ET q 200 0 0 100 60 680 cm /Im1 Do Q "
     "BT /F1 14 Tf 72 500 Td (Visible words) Tj ET",
     "/XObject << /Im1 7 0 R >>", (JPEG_SCAN,),
     {"docx": ("Visible words", "!Coveredword"), "html": ("Visible words", "!Coveredword")}),
    ("an OCR layer on a scan that shows a stamped line",
     "q 612 0 0 700 0 0 cm /Im1 Do Q BT /F1 10 Tf 72 750 Td (Received stamp) Tj ET "
     "BT 3 Tr /F1 14 Tf 72 600 Td (Scanned letter) Tj ET",
     "/XObject << /Im1 7 0 R >>", (SCAN,),
     {"*": ("Received stamp", "Scanned letter")}),
    ("an OCR layer that runs beside its scan",
     "q 300 0 0 200 0 592 cm /Im1 Do Q BT 3 Tr /F1 14 Tf 72 700 Td (Scanned letter) Tj "
     "0 -400 Td (Beside the picture) Tj ET",
     "/XObject << /Im1 7 0 R >>", (SCAN,),
     {"*": ("Scanned letter", "Beside the picture")}),
    ("a Type 3 font set at a fraction of a point",
     "BT /F4 0.25 Tf 72 700 Td (tiny type three) Tj ET", "", TYPE3_OBJECTS,
     {"*": ("tiny type three",), "pptx": ("tiny type three", '<sz="1400"')}, "/F4 7 0 R"),
    ("Chinese and Japanese text in the code pages of system fonts",
     "BT /F5 14 Tf 72 700 Td <d6d0bbaac8cbc3f1b9b2bacdb9fa> Tj ET "
     "BT /F6 14 Tf 72 650 Td <93fa967b8cea> Tj ET", "", WIDE_FONTS,
     {"*": ("\u4e2d\u534e\u4eba\u6c11\u5171\u548c\u56fd", "\u65e5\u672c\u8a9e", "!\u00d6")},
     "/F5 7 0 R /F6 8 0 R"),
    ("a flipped Type 3 font whose FontBBox is no box",
     "BT /F4 0.15 Tf 1 0 0 -1 72 700 Tm (conditional copula) Tj ET", "", FLIPPED_TYPE3_OBJECTS,
     {"*": ("conditional copula",)}, "/F4 7 0 R"),
    ("ligature names and numbered glyph names",
     "BT /F4 14 Tf 72 700 Td <6f016365> Tj ( ) Tj <0265> Tj ( ) Tj <036f77> Tj ( ) Tj "
     "<047368> Tj ( ) Tj <68616cdd656172746564> Tj ET "
     "BT /F4 14 Tf 72 650 Td (Plain ) Tj <0506> Tj ET", "", (NAMED_GLYPHS,),
     {"*": ("office The flow fish halfhearted", "Plain", "!\u00dd", "!\u01e1", "!$")},
     "/F4 7 0 R"),
    ("a line turned by 30 degrees",
     "BT /F1 14 Tf 0.866 0.5 -0.5 0.866 100 500 Tm (Tilted words here) Tj ET", "", (),
     {"*": ("Tilted words here",)}),
    ("ligature and radical",
     "BT /F2 14 Tf 72 700 Td <0001007200730074> Tj ET "
     "BT /F2 14 Tf 72 650 Td <00020003> Tj ET", "", (),
     {"*": ("first", "\u65e5\u672c", "!\ufb01", "!\u2f47")}),
    ("Korean words parted by a gap, not a space glyph",
     "BT /F2 14 Tf 72 700 Td [<001000110012> -300 <00130010>] TJ ET", "", (),
     {"*": ("\ud55c\uad6d\uc5b4 \ubb38\ud55c",)}),
    # "marhaba bik" drawn as the eye sees it, left to right: the second word first, each
    # word's letters backwards.
    # A right-to-left paragraph is marked so in every format that has the notion, and is
    # right aligned, as the page shows it: Word counts its alignment from the right edge.
    ("an Arabic line",
     "BT /F2 14 Tf 72 700 Td [<00250023> -300 <00240023002200210020>] TJ ET", "", (),
     {"docx": (ARABIC, "<<w:rtl/>", "<<w:bidi/>"),
      "txt": (ARABIC,),
      "html": (ARABIC, '<<p dir="rtl"'),
      "pptx": (ARABIC, '<algn="r" rtl="1"'),
      "xlsx": (ARABIC, '<horizontal="right"', '<readingOrder="2"')}),
    # The words read from the right: the Arabic word at the right edge of the line first.
    ("a right-to-left line with a Latin word between Arabic ones",
     "BT /F2 14 Tf 300 700 Td [<00240023002200210020> -300 <006800610062006900620069> -300 "
     "<00250023>] TJ ET", "", (),
     {"docx": (MIXED, "<<w:bidi/>", '<<w:jc w:val="left"/>'),
      "txt": (MIXED,),
      "html": (MIXED, '<<p dir="rtl" style="text-align: right;'),
      "pptx": (MIXED, '<rtl="1"'),
      "xlsx": (MIXED, '<readingOrder="2"')}),
    # A left-to-right paragraph keeps its order and its marks; only the Arabic word reads
    # backwards from how it is drawn.
    ("an Arabic word in a Latin line",
     "BT /F2 14 Tf 72 700 Td [<0053006100790073> -300 <00240023002200210020> -300 "
     "<0074006F006400610079>] TJ ET", "", (),
     {"docx": ("Says \u0645\u0631\u062d\u0628\u0627 today", "!<w:bidi/>"),
      "txt": ("Says \u0645\u0631\u062d\u0628\u0627 today",),
      "html": ("Says \u0645\u0631\u062d\u0628\u0627 today", '!<p dir="rtl"'),
      "pptx": ("Says \u0645\u0631\u062d\u0628\u0627 today", '!<rtl="1"'),
      "xlsx": ("Says \u0645\u0631\u062d\u0628\u0627 today", '!<readingOrder="2"')}),
    # A single-syllable word and the next one parted by a fifth of an em, less than the
    # font's space: still two words.
    ("Korean words set tighter than a space",
     "BT /F2 14 Tf 72 700 Td [<0014> -200 <00150016> -200 <0017> -200 <0018> -200 "
     "<0019001A>] TJ ET", "", (),
     {"*": ("\uc640 \uac19\uc740 \uc4f8 \uc218 \uc788\ub2e4",)}),
    # "marratan 1442 Latex al-arabiya" drawn as a right-to-left producer draws it, left to
    # right: the last word first with a kerning gap inside it after the letter reh, the Latin
    # word and the digits as they read, the first word's shadda drawn without an advance
    # before its letter; word gaps are moves of the pen, not space glyphs.
    ("an Arabic line with a shadda, digits and a Latin word",
     "BT /F2 14 Tf 150 700 Td [<0027002A0023> -90 <0021002900280024> -250 "
     "<004C0061007400650078> -250 <0031003400340032> -250 <0027002600210020>] TJ ET", "", (),
     {"*": (ARABIC_LINE, "!\u0627\u0644\u0639\u0631 ", "!\u0662\u0664\u0664\u0661"),
      "docx": (ARABIC_LINE, "<<w:bidi/>", "!<<w:tab/>")}),
    # A header of an Arabic word at the right and a page number at the left end of the line,
    # and an Arabic word beside a number of one Arabic-Indic digit: each number stays a word
    # of its own, read where the line reads it.
    ("Arabic words with page numbers at the far end of their lines",
     "BT /F1 12 Tf 72 700 Td (19) Tj ET BT /F2 14 Tf 480 700 Td <0024> Tj ET "
     "BT /F1 12 Tf 72 660 Td (7) Tj ET BT /F2 14 Tf 400 660 Td <00240023002200210020> Tj ET "
     "BT /F2 14 Tf 200 620 Td [<0033> -250 <00240023002200210020>] TJ ET", "", (),
     {f: ("\u0627", "19", "!19\u0627", "!\u062719", "\u0645\u0631\u062d\u0628\u0627",
          "!7\u0645", "!\u06277", "\u0645\u0631\u062d\u0628\u0627 \u0663", "!\u0663\u0645")
      for f in ("docx", "txt", "html")}),
    # The full stop drawn at the left end of an Arabic line ends it; the comma touching an
    # Arabic word stays after it, and brackets around a Latin word still enclose it.
    ("an Arabic line ending in a full stop",
     "BT /F2 14 Tf 300 700 Td [<002B00250023> -300 <00240023002200210020>] TJ ET", "", (),
     {"*": (ARABIC + ".",)}),
    ("a comma and a Latin word in brackets in an Arabic line",
     "BT /F2 14 Tf 200 700 Td [<002B00250023> -300 <002D004C0061007400650078002E> -300 "
     "<002C00240023002200210020>] TJ ET", "", (),
     {"*": ("\u0645\u0631\u062d\u0628\u0627\u060c (Latex) \u0628\u0643.",)}),
    # Accents and vowel signs drawn over the letter before them without an advance of their
    # own belong to its word, in the order drawn.
    ("marks drawn without an advance",
     "BT /F2 14 Tf 72 700 Td [<00430061006600650007> -300 <000400050006> -300 "
     "<0077006F00720064>] TJ ET", "", (),
     {"*": ("Cafe\u0301 \u0906\u0939\u0947 word",)}),
    # A page number set larger than the footer beside it is no large initial of the footer:
    # plain text keeps it apart, as Word does.
    ("a page number in larger type beside a footer",
     "BT /F1 11 Tf 72 700 Td (Body text of the page runs here.) Tj ET "
     "BT /F1 8 Tf 85 31.87 Td (Version 2) Tj ET BT /F1 8 Tf 283 31.87 Td (- Handbook) Tj ET "
     "BT /F1 14 Tf 545 34.52 Td (7) Tj ET", "", (),
     {f: ("Version 2", "- Handbook", "!7Version", "!Handbook7") for f in ("txt", "html")}),
    # White words over a photo are seen; plain text, which is given no pictures, reads them
    # too.
    ("white text over a photo",
     "q 400 0 0 300 100 400 cm /Im1 Do Q 1 1 1 rg BT /F1 24 Tf 120 600 Td (White caption) Tj "
     "ET 0 g BT /F1 12 Tf 72 300 Td (Body text below) Tj ET",
     "/XObject << /Im1 7 0 R >>", (SCAN,),
     {f: ("White caption", "Body text below") for f in ("docx", "txt", "html")}),
    # A marker's fill in Multiply over a paragraph, and a highlight annotation whose
    # appearance is an opaque fill, leave their text to be read; an opaque fill in the normal
    # blend mode still hides what lies beneath it.
    ("paragraphs under a highlighter's fill and a highlight annotation",
     "BT /F1 12 Tf 72 700 Td (Marked words stay) Tj 0 -14 Td (under the marker) Tj ET "
     "q /Mul gs 1 1 0 rg 60 670 300 50 re f Q "
     "BT /F1 12 Tf 72 600 Td (Annotated words stay) Tj ET "
     "BT /F1 12 Tf 72 500 Td (Coveredword) Tj ET 1 1 1 rg 60 480 300 50 re f",
     "/ExtGState << /Mul << /BM /Multiply >> >>",
     ("<< /Type /Annot /Subtype /Highlight /Rect [60 590 360 620] /AP << /N 8 0 R >> >>",
      "<< /Type /XObject /Subtype /Form /BBox [60 590 360 620] /Length 29 >>\nstream\n"
      "1 1 0 rg 60 590 300 30 re f\nendstream"),
     {"docx": ("Marked words stay", "Annotated words stay", "!Coveredword"),
      "txt": ("Marked words stay", "Annotated words stay", "!Coveredword"),
      "html": ("Marked words stay", "Annotated words stay", "!Coveredword"),
      "page": "/Annots [7 0 R]"}),
    # A heading drawn over its grey shadow, and a line drawn again on another layer a little
    # beside itself in other pieces: each is read once, whole.
    ("words drawn over their shadows and copies",
     "0.5 g BT /F1 24 Tf 73.5 698.8 Td (YOUR One-Stop) Tj ET "
     "0 0 1 rg BT /F1 24 Tf 72 700 Td (YOUR One-Stop) Tj ET 0 g "
     "BT /F1 20 Tf 72 640 Td (PARTS ) Tj (SOLUTION) Tj ET "
     "BT /F1 20 Tf 71.4 641 Td (PARTS SOLUTION) Tj ET", "", (),
     {f: ("1:YOUR One-Stop", "1:PARTS SOLUTION") for f in ("docx", "txt", "html")}),
    # Words stamped at one place keep their letters together.
    ("words stamped over each other",
     "BT /F1 14 Tf 72 600 Td (Original) Tj ET BT /F1 14 Tf 72 600 Td (Page) Tj ET "
     "BT /F1 14 Tf 72 600 Td (page3) Tj ET", "", (),
     {f: ("Original Page page3",) for f in ("txt", "html")}),
    # So do words set letter by letter, one drawn over the other, in the order they start.
    ("words set letter by letter over each other",
     "BT /F1 14 Tf 72 550 Td [(D) -120 (R) -120 (A) -120 (F) -120 (T)] TJ ET 1 0 0 rg "
     "BT /F1 14 Tf 74 550 Td [(B) -120 (O) -120 (O) -120 (K)] TJ ET 0 g", "", (),
     {f: (("D", "R", "A", "F", "T", "B", "O", "K"),) for f in ("txt", "html")}),
    # Letter-spaced headings (character spacing of 2 to 5 points) keep their words whole; a
    # number whose digits are spaced out and taken back inside its groups keeps its groups.
    ("letter-spaced headings",
     "BT /F1 24 Tf 3 Tc 72 700 Td (ROBOTO TYPE) Tj ET BT /F1 18 Tf 5 Tc 72 660 Td "
     "(Regular Italic) Tj ET BT /F1 14 Tf 2 Tc 72 620 Td (THE QUICK FOX) Tj ET "
     "BT /F1 10 Tf 2 Tc 72 580 Td [(4) (5) 200 (5) 200 (9)] TJ 0 Tc ET", "", (),
     {f: ("ROBOTO TYPE", "Regular Italic", "THE QUICK FOX", "4 559", "!R O", "!T H")
      for f in ("docx", "txt", "html")}),
    # The same made with a string's offsets: a heading spaced less than the font's space, a
    # line whose words are parted by blank glyphs, one whose words are parted by wider
    # offsets, and a word whose spacing adds to the character spacing read whole; a line
    # kerned by small uneven offsets, and body text whose offsets part its words, one-letter
    # words too (three alone, set against brackets, or beside digits), keep their words.
    ("letters spaced out by a string's offsets",
     "BT /F1 20 Tf 72 700 Td [(H) -250 (E) -250 (A) -250 (D) -250 (I) -250 (N) -250 (G)] TJ ET "
     "BT /F1 14 Tf 72 650 Td [(T) -300 (H) -300 (E) -300 ( ) -300 (Q) -300 (U) -300 (I) -300 "
     "(C) -300 (K) -300 ( ) -300 (F) -300 (O) -300 (X)] TJ ET "
     "BT /F1 14 Tf 72 600 Td [(L) -250 (A) -250 (Z) -250 (Y) -600 (D) -250 (O) -250 (G) -250 "
     "(S) -600 (R) -250 (U) -250 (N)] TJ ET "
     "BT /F1 16 Tf 2 Tc 72 550 Td [(t) -150 (u) -150 (b) -150 (a)] TJ 0 Tc ET "
     "BT /F1 12 Tf 72 500 Td [(T) 70 (o) -15 (w) 10 (ards the V) 60 (alley of W) 80 (ater) -20 "
     "(falls)] TJ ET "
     "BT /F1 12 Tf 14 TL 72 450 Td [(Some) -333 (words) -333 (in) -333 (a) -333 (b) -333 (c) "
     "-333 (order) -333 (run) -333 (on) -333 (here)] TJ T* [(x) -333 (y) -333 (z)] TJ ( and ) Tj "
     "[(\\(a) -333 (b) -333 (c) -333 (d\\))] TJ ( or ) Tj "
     "[(7) -333 (8) -333 (9) -333 (A) -333 (B) -333 (C) -333 (D)] TJ T* (end.) Tj ET", "", (),
     {f: ("HEADING", "THE QUICK FOX", "LAZY DOGS RUN", "tuba", "Towards the Valley of Waterfalls",
          "Some words in a b c order run on here x y z and (a b c d) or 7 8 9 A B C D",
          "!H E", "!T H", "!L A", "!t u")
      for f in ("docx", "txt", "html")}),
    # A drawing frame's stamp set at 2 to 2.8 points is read; a speck of text under a point is
    # not.
    ("a drawing frame's stamp in tiny type",
     "BT /F1 10 Tf 72 700 Td (The frame below) Tj ET 0.4 w 72 560 400 60 re S "
     "BT /F1 2.8 Tf 76 604 Td (Designed by) Tj ET BT /F1 2.2 Tf 276 604 Td (Checked by) Tj ET "
     "BT /F1 2.0 Tf 76 574 Td (Sheet 1 of 3) Tj ET BT /F1 0.5 Tf 276 574 Td (Speckword) Tj ET",
     "", (),
     {f: ("Designed by", "Checked by", "Sheet 1 of 3", "!Speckword") for f in ("docx", "txt")}),
    # Latin words set in full-width letters part their words at line ends as Latin does.
    ("full-width Latin lines",
     "BT /F2 14 Tf 72 700 Td <0145015801540152014101430154> Tj ET "
     "BT /F2 14 Tf 72 680 Td <0141014E0144> Tj ET", "", (),
     {f: ("\uff45\uff58\uff54\uff52\uff41\uff43\uff54 \uff41\uff4e\uff44",)
      for f in ("docx", "txt")}),
    # An Arabic word set from the right in its reading order by a negative character spacing
    # that moves the pen back past each letter: one word, not letters apart.
    ("an Arabic word set from the right by negative spacing",
     "BT /F2 14 Tf -28 Tc 300 700 Td <00200021002200230024> Tj 0 Tc ET", "", (),
     {f: ("\u0645\u0631\u062d\u0628\u0627",) for f in ("docx", "txt", "html")}),
    # Hebrew words, numbers and colons drawn in one string as the eye sees them: the blanks
    # that mirroring moves to a word's far end still part it from the number beside it, and
    # the colon drawn to the left of the line's first word follows that word.
    ("numbers and Hebrew words parted by blanks",
     "BT /F4 14 Tf 72 700 Td (11:\\344\\343\\342\\341   00:\\342\\341\\340   "
     "01001    : \\344\\343\\342\\341\\340) Tj ET", "", HEBREW_FONT,
     {f: ("01001", "!01001\u05d0", "!\u05d001001", "!01001\u05d4", "!\u05d401001",
          "\u05d0\u05d1\u05d2\u05d3\u05d4 : 01001")
      for f in ("docx", "txt", "html")}, "/F4 7 0 R"),
    ("punctuation, numbers and a Latin word in Hebrew lines",
     " ".join("BT /F4 14 Tf 72 %d Td (%s) Tj ET" % (700 - 60 * i, drawn)
              for i, (drawn, _) in enumerate(RTL_NEUTRAL_LINES)), "", HEBREW_FONT,
     {f: tuple(read for _, read in RTL_NEUTRAL_LINES) for f in ("docx", "txt", "html")},
     "/F4 7 0 R"),
    # A note's text, laid out in its own box, reads in plain text as in Word: letters kerned
    # apart stay one word.
    ("a note whose letters are kerned apart",
     "BT /F1 12 Tf 72 700 Td (Body text) Tj ET", "", (
         "<< /Type /Annot /Subtype /FreeText /Rect [100 500 300 540] /DA (/F1 12 Tf) "
         "/AP << /N 8 0 R >> >>",
         "<< /Type /XObject /Subtype /Form /BBox [100 500 300 540] /Resources << /Font << "
         "/F1 5 0 R >> >> /Length 72 >>\nstream\n"
         "BT /F1 12 Tf 110 515 Td [(N) -100 (o) -100 (t) -100 (e) -100 (d)] TJ ET\n"
         "\nendstream"),
     {f: ("Body text", "Noted") for f in ("txt", "html")} | {"page": "/Annots [7 0 R]"}),
    # Glyphs of fonts without advances, placed by the content: at one pitch by Td and by even
    # offsets, with an empty cell or a blank glyph between words, a short word at the page's
    # pitch, words placed by the letters' own widths, and offsets that differ by under 2%.
    ("glyphs of fonts without advances",
     placed("Two words", 7, 72, 700) + " "
     "BT /F4 12 Tf 72 680 Td [(E) -583.33 (v) -583.33 (e) -583.33 (n) -1166.67 (o) -583.33 "
     "(f) -583.33 (f) -583.33 (s) -583.33 (e) -583.33 (t) -583.33 (s)] TJ ET " +
     placed("to", 7, 72, 660) + " " +
     placed("Space", 7, 72, 640) + " BT /F4 12 Tf 107 640 Td ( ) Tj ET " +
     placed("glyph", 7, 114, 640) + " "
     "BT /F4 12 Tf 72 620 Td (H) Tj 8.664 0 Td (e) Tj 6.672 0 Td (l) Tj 2.664 0 Td (l) Tj "
     "2.664 0 Td (o) Tj 10.008 0 Td (w) Tj 8.664 0 Td (o) Tj 6.672 0 Td (r) Tj "
     "3.996 0 Td (l) Tj 2.664 0 Td (d) Tj ET "
     "BT /F5 14 Tf 72 600 Td [<0043> -571.43 <0049> -571.43 <0044> -1142.86 <0066> -571.43 "
     "<006F> -571.43 <006E> -571.43 <0074>] TJ ET "
     "BT /F4 12 Tf 72 580 Td [(K) -600 (e) -610 (r) -600 (n) -610 (e) -600 (d)] TJ ET", "",
     ZERO_WIDTH_FONTS,
     {f: ("Two words", "Even offsets", "to", "!t o", "Space glyph", "Hello world", "CID font",
          "Kerned")
      for f in ("docx", "txt", "html")}, "/F4 7 0 R /F5 8 0 R"),
    # Large initials as they are set: a drop cap level with the first line's capitals whose
    # foot stands between two lines, a raised cap on the first line, a drop cap in Times taller
    # than two lines standing a fifth of an em above the second line. A grade letter beside a
    # paragraph, half an em off both the top and the lines, and a step's number standing on a
    # line are words of their own, read before their paragraphs.
    ("large initials and letters beside paragraphs",
     "BT /F1 39.6 Tf 72 680 Td (W) Tj ET BT /F1 11 Tf 112 700 Td 13 TL "
     "(hen the wind rose over the hills, the old mill began to turn) Tj "
     "T* (and the miller woke to the sound of its sails turning slowly) Tj "
     "T* (against the grey morning sky above the river valley.) Tj ET "
     "BT /F1 30 Tf 72 600 Td (S) Tj /F1 11 Tf (ome say the world will end in fire, and some) Tj "
     "0 -13 Td (say in ice, but nobody here has any wish to find out.) Tj ET "
     "BT /F4 40 Tf 72 488.4 Td (O) Tj ET BT /F4 12 Tf 104 500 Td 14 TL "
     "(nce upon a time there lived a king who had three daughters,) Tj "
     "T* (each of them fairer than the one before her.) Tj ET "
     "BT /F1 30 Tf 72 381 Td (G) Tj ET BT /F1 11 Tf 100 400 Td 13 TL "
     "(Good work on the project, with a clear structure and) Tj "
     "T* (careful use of the sources it names.) Tj ET "
     "BT /F1 30 Tf 72 287 Td (3) Tj ET BT /F1 11 Tf 100 300 Td 13 TL "
     "(Check the cable before you close the cover of the unit) Tj "
     "T* (and switch the power back on.) Tj ET", "",
     ("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",),
     {"txt": ("When the wind rose", "Some say the world", "Once upon a time", "Good work",
              "!GGood", "!G Good", ("3\n", "Check the cable"), "!3Check", "!3 Check")},
     "/F4 7 0 R"),
    # Three columns written from top to bottom: the vertical forms of the punctuation are the
    # marks they stand for.
    # Word keeps them in one text box, a column to each paragraph, and the glyphs upright:
    # not italic.
    ("vertical columns with punctuation",
     " ".join(VERTICAL_CONTENT), "", (),
     {"*": VERTICAL_CHECKS,
      "docx": VERTICAL_CHECKS + ("!<<w:i/>", "<layout-flow:vertical")}),
    # The same columns drawn from the left: still read from the right where they become text
    # boxes. A slide and a sheet keep them in the order drawn.
    ("vertical columns drawn from the left",
     " ".join(reversed(VERTICAL_CONTENT)), "", (),
     {f: VERTICAL_CHECKS for f in ("docx", "txt", "html")}),
    # Text drawn as a clip (render mode 7), then a page-sized fill through it: red words, and
    # no red page.
    ("text drawn as a clip and filled through it",
     "q BT /F1 40 Tf 7 Tr 72 600 Td (hello world) Tj ET 1 0 0 rg 0 0 612 792 re f Q", "", (),
     {"*": ("hello world",),
      "docx": ("hello world", '<<w:color w:val="FF0000"/>', '!<fillcolor="#FF0000"'),
      "pptx": ("hello world", '<<a:srgbClr val="FF0000"/>', "!<<a:custGeom")}),
    ("text drawn as a clip that nothing paints through",
     "q BT /F1 40 Tf 7 Tr 72 600 Td (Hiddenclip) Tj ET Q "
     "BT /F1 12 Tf 72 700 Td (Visible words) Tj ET", "", (),
     {"*": ("Visible words", "!Hiddenclip")}),
    # A negative size turns the glyphs by half a turn, and the page turns them back: lines
    # that read from the top down, each letter in its place.
    ("a negative size on a page turned by half a turn",
     "BT /F1 -14 Tf 1 0 0 1 540 100 Tm (Readable words here) Tj ET "
     "BT /F1 -14 Tf 1 0 0 1 540 130 Tm (Second line of text) Tj ET "
     "BT /F1 -14 Tf 1 0 0 1 540 160 Tm (Third line) Tj ET", "", (),
     {"*": (("Readable words here", "Second line of text", "Third line"),),
      "page": "/Rotate 180"}),
    # Gaps of 0.16 em made by TJ offsets, in a font whose width for the space is a filler.
    ("word gaps in a font whose space width is a filler",
     "BT /F4 18 Tf 72 700 Td [(Two) -160 (years) -160 (after) -160 (a) -160 (hip)] TJ ET", "",
     (FILLER_SPACE_FONT,), {"*": ("Two years after a hip",)}, "/F4 7 0 R"),
    # Each word drawn with its blank, and the next word set over the end of that blank.
    ("words set over the blanks before them",
     "BT /F1 10 Tf 36.43 689.29 Td (This ) Tj ET BT /F1 10 Tf 55.8 689.29 Td (agreement ) Tj ET "
     "BT /F1 10 Tf 104 689.29 Td (hereby) Tj ET", "", (),
     {"*": ("This agreement hereby",)}),
    # Grey, then black over it: one line, in black.
    ("a line drawn twice, grey then black",
     "0.75 g BT /F1 24 Tf 72 600 Td (A and B) Tj ET 0.1 g BT /F1 24 Tf 72 600 Td (A and B) Tj ET "
     "BT /F1 24 Tf 72 500 Td (Next line) Tj ET", "", (),
     {"*": (("A and B", "Next line"), "!AA", "!andand", "!A and B A and B"),
      "docx": (("A and B", "Next line"), "!AA", '<<w:color w:val="191919"/>', "!<<w:b/>"),
      "pptx": (("A and B", "Next line"), "!AA", '<<a:srgbClr val="191919"/>', "!<BFBFBF")}),
    ("a word drawn over another word",
     "BT /F1 14 Tf 72 700 Td (Page) Tj ET BT /F1 14 Tf 72 700 Td (page3) Tj ET", "", (),
     {"*": ("Page", "page3", "!Pagepage3", "!Ppage")}),
    # What runs past the page's edge is cut there, at any angle.
    ("turned and upright lines running off the page",
     "BT /F1 14 Tf 0.866 0.5 -0.5 0.866 480 600 Tm (Tilted words run past the edge) Tj ET "
     "BT /F1 14 Tf 480 650 Td (Upright words run past the edge) Tj ET "
     "BT /F1 14 Tf 72 700 Td (Upright line) Tj ET", "", (),
     # The docx text here is read paragraph by paragraph, and the turned line's box sits in
     # the paragraph of the upright line that runs off: only the turned one is looked for.
     {"*": ("Tilted", "Upright words", "Upright line", "!edge"),
      "docx": ("Tilted", "Upright line", "!edge")}),
    ("form fields whose values are text strings",
     "BT /F1 12 Tf 40 705 Td (Name) Tj ET", "", FORM_VALUES[0],
     dict(FORM_VALUES[1], **{"*": ("abcde", "salad \u00f7\u03c0\u02ac", "five", "six",
                                   "seven", "elephant", "!\u00fe\u00ff", "!\u00ef\u00bb\u00bf")})),
    ("form fields side by side, combs and turned fields",
     "BT /F1 12 Tf 40 705 Td (Fields) Tj ET", "", FORM_LAYOUT[0],
     # Word sets the comb's cells apart with tabs, which the text read here leaves out; plain
     # text and HTML with spaces, as many as the cell's gap takes.
     dict(FORM_LAYOUT[1], **{f: ("B", "C", "Rot-ccw field", "Rot-half field", "Rot-cw field",
                                 "!BC", "!0A", "!\u2714A") + (
                                     ("!<>8888<",) if f == "docx" else ("8", "!88"))
                             for f in ("docx", "txt", "html")})),
    # Each row stays a line where the appearance draws it, so the chosen one stays on its bar:
    # run into one paragraph, the rows wrap anew and the white "six" leaves the bar for the
    # white page, the bar covering "seven".
    ("a list box with a chosen row",
     "BT /F1 12 Tf 40 705 Td (Choose) Tj ET", "", FORM_LIST[0],
     dict(FORM_LIST[1], docx=("five\nsix\nseven\neight",), txt=("five\nsix\nseven\neight",),
          html=(("five", "six", "seven", "nine"), "!five six", "!six seven"))),
    ("a password field beside a plain one",
     "BT /F1 12 Tf 40 705 Td (Password) Tj ET", "", FORM_PASSWORD[0],
     dict(FORM_PASSWORD[1], **{"*": ("**********", "Shown value", "!Secretword")})),
    ("a turned note beside a table of words",
     "BT /F1 12 Tf 72 700 Td (Alpha) Tj 100 0 Td (Beta) Tj 0 -20 Td (Gamma) Tj "
     "-100 0 Td (Delta) Tj ET "
     "BT /F1 12 Tf 0 1 -1 0 400 600 Tm (Turned note) Tj ET "
     "BT /F1 12 Tf 0.94 0.342 -0.342 0.94 300 500 Tm (Tilted label) Tj ET", "", (),
     {"xlsx": ("Alpha", "Delta", "Turned note", "Tilted label")}),
    # Unicode glyph names give their letters, the Latvian ones not the WinAnsi letters of
    # their codes; the ff ligature reads as its letters.
    ("glyph names of Unicode values",
     "BT /F4 14 Tf 72 700 Td <a7> Tj (ekava ) Tj <92> Tj (audona ) Tj <8e> Tj (ulbene ) Tj "
     "(e) Tj <04> Tj (ect ) Tj <01> Tj ( ) Tj <0203> Tj ( ) Tj <05> Tj ET", "",
     (UNI_NAMED_GLYPHS,),
     {"*": ("\u0136ekava \u013baudona \u0122ulbene effect \ua749 \u2606\u2713", "!\u00a7",
            "!\u017d")},
     "/F4 7 0 R"),
    ("half-width letters and kanji in a Shift-JIS CMap",
     "BT /F4 16 Tf 72 700 Td <283831298e7792e88d918145926e88e6814020204150> Tj ET", "",
     RKSJ_FONT,
     {"*": ("(81)\u6307\u5b9a\u56fd\u30fb\u5730\u57df", "AP")},
     "/F4 7 0 R"),
    ("ToUnicode codes of three and four bytes",
     "BT /F4 16 Tf 72 700 Td <61f0a8a780e38081f0a8ad8e> Tj ET", "", UTF8_FONT,
     {"*": ("a\U000289c0\u3001\U00028b4e",)},
     "/F4 7 0 R"),
    ("a TrueType font whose only character map is Mac Roman",
     "BT /F4 14 Tf 72 700 Td (the beginner\\325s class \\245 ready) Tj ET", "", MAC_ROMAN_FONT,
     {"*": ("the beginner\u2019s class \u2022 ready", "!\u00d5", "!\u00a5")},
     "/F4 7 0 R"),
    ("Arabic presentation forms from a ToUnicode map",
     "BT /F4 14 Tf 72 700 Td (!\"#$%) Tj ( ) Tj (&) Tj ( ) Tj (') Tj ET", "", ARABIC_FORMS_FONT,
     {"*": ("\u0645\u0631\u062d\u0628\u0627", "\u06be", "\u06cc", "!\ufee3", "!\u0647",
            "!\u064a")},
     "/F4 7 0 R"),
]


def check(program, work, pdf, expect, position):
    """The problems of converting the PDF to each format that `expect` names (a sample of them
    on a small machine, chosen by the case's position)."""
    problems = []
    formats = [fmt for fmt in FORMATS if expect.get(fmt, expect.get("*"))]
    chosen = [formats[i] for i in sampled(len(formats), position)]
    if chosen != formats:
        print("     formats: %s" % " ".join(chosen))
    for fmt in chosen:
        checks = expect.get(fmt, expect.get("*"))
        out = os.path.join(work, "out." + fmt)
        pages = ["-p", expect["pages"]] if "pages" in expect else []
        r = subprocess.run([program, "-a", "VAD2Ivivi", "-i", pdf, "-f", fmt, "-o", out] + pages,
                           capture_output=True, text=True, errors="replace", timeout=300)
        if r.returncode != 0:
            problems.append("%s: exit %d: %s" % (fmt, r.returncode, r.stdout[-200:]))
            continue
        text = text_of(out, fmt)
        for c in checks:
            if isinstance(c, str) and c.startswith("1:"):
                if text.count(c[2:]) != 1:
                    problems.append("%s: %r is not there once: %r" % (fmt, c[2:], text[:300]))
            elif isinstance(c, tuple):
                at = [text.find(t) for t in c]
                if -1 in at or at != sorted(at):
                    problems.append("%s: not in the order %r: %r" % (fmt, c, text[:300]))
            elif c.startswith("!<"):
                if c[2:] in markup_of(out, fmt):
                    problems.append("%s: %s is in the markup" % (fmt, c[2:]))
            elif c.startswith("<"):
                if c[1:] not in markup_of(out, fmt):
                    problems.append("%s: no %s in the markup" % (fmt, c[1:]))
            elif c.startswith("!") and c[1:] in text:
                problems.append("%s: %r is there: %r" % (fmt, c[1:], text[:300]))
            elif not c.startswith("!") and c not in text:
                problems.append("%s: %r is missing: %r" % (fmt, c, text[:300]))
        if os.path.isdir(out):
            shutil.rmtree(out)
        else:
            os.remove(out)
    return problems


def all_cases():
    """Every case: what it checks, the PDF's bytes or the path of a corpus file, and what each
    format must hold."""
    cases = [(what, make_pdf(content, resources, objects, *fonts, page=expect.get("page", ""),
                             catalog=expect.get("catalog", "")),
              expect) for what, content, resources, objects, expect, *fonts in CASES]
    if os.path.exists(CORPUS_VERTICAL):
        # Its first page alone: two columns, the right one first.
        order = (("\u3042\u3044\u3046\u3048\u304a", "\u65e5\u672c\u8a9e"),)
        cases.append(("vertical.pdf of the corpus", CORPUS_VERTICAL, {"*": order, "pages": "1"}))
    else:
        print("skip vertical.pdf of the corpus: not found")
    return cases


def conversions(expect):
    """The formats a case converts to."""
    return sum(1 for fmt in FORMATS if expect.get(fmt, expect.get("*")))


def main():
    args = sys.argv[1:]
    listing, only = split_options(args)
    cases = [("%02d" % i, what, pdf, expect)
             for i, (what, pdf, expect) in enumerate(all_cases(), 1)]
    if listing:
        print_items((item, conversions(expect)) for item, _, _, expect in cases)
        return 0
    if len(args) != 1 or not os.access(args[0], os.X_OK):
        print(__doc__)
        return 77
    program = args[0]
    if only is not None:
        cases = [c for c in cases if c[0] == only]
        if not cases:
            print("no case %s" % only)
            return 1
    work = tempfile.mkdtemp(prefix="jx-text-formats-")
    failed = passed = 0
    try:
        for item, what, pdf, expect in cases:
            if isinstance(pdf, bytes):
                path = os.path.join(work, "in-%s.pdf" % item)
                with open(path, "wb") as f:
                    f.write(pdf)
                pdf = path
            problems = check(program, work, pdf, expect, int(item) - 1)
            print("%s %s %s" % ("FAIL" if problems else "ok  ", item, what))
            for p in problems:
                print("     " + p)
            if problems:
                failed += 1
            else:
                passed += 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
