#!/usr/bin/python3
"""Writes src/fonts/generated/FontEncodingTables.cpp: the glyph names and Unicode values of the
predefined simple-font encodings.

Sources: fontTools' StandardEncoding and MacRoman name lists, Python's cp1252 and mac_roman
codecs, the Adobe glyph list (Debian's aglfn package) and the built-in encodings of the Symbol and
ZapfDingbats AFM files. Rows that differ from those sources are set by hand below.

Usage: /usr/bin/python3 scripts/gen/font_encodings.py AFM_DIR src/fonts/generated/FontEncodingTables.cpp
Needs: Debian's python3-fonttools and aglfn (scripts/install-deps installs both) and the AFM
files, which no Debian package carries; get them with npm (Debian's npm package):
cd $(mktemp -d) && npm pack pdfkit && tar xzf pdfkit-*.tgz, then AFM_DIR is the folder of the
extracted package that holds Symbol.afm and ZapfDingbats.afm.
"""
import os
import sys

sys.path.insert(0, "/usr/lib/python3/dist-packages")
from fontTools.encodings.MacRoman import MacRoman  # noqa: E402
from fontTools.encodings.StandardEncoding import StandardEncoding  # noqa: E402

AGL_DIR = "/usr/share/aglfn"


def read_glyph_list(path):
    table = {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            if line.startswith("#") or ";" not in line:
                continue
            name, codes = line.strip().split(";")[:2]
            table.setdefault(name, int(codes.split()[0], 16))
    return table


def afm_encoding(path):
    names = [None] * 256
    with open(path, encoding="latin-1") as f:
        for line in f:
            if not line.startswith("C "):
                continue
            fields = [x.strip() for x in line.split(";")]
            code = int(fields[0].split()[1])
            name = [x for x in fields if x.startswith("N ")][0][2:].strip()
            if 0 <= code <= 255:
                names[code] = name
    return names


def afm_names(path):
    out = set()
    with open(path, encoding="latin-1") as f:
        for line in f:
            if line.startswith("C "):
                for x in line.split(";"):
                    x = x.strip()
                    if x.startswith("N "):
                        out.add(x[2:].strip())
    return out


def main():
    afm_dir, out_path = sys.argv[1], sys.argv[2]
    agl = read_glyph_list(os.path.join(AGL_DIR, "glyphlist.txt"))
    zapf_agl = read_glyph_list(os.path.join(AGL_DIR, "zapfdingbats.txt"))
    latin = afm_names(os.path.join(afm_dir, "Helvetica.afm"))
    by_unicode = {}
    for name, u in agl.items():
        if name in latin:
            by_unicode.setdefault(u, name)

    def clean(names):
        return [None if (n is None or n == ".notdef") else n for n in names]

    standard = clean(StandardEncoding)
    std_uni = [agl.get(n, 0) if n else 0 for n in standard]

    # WinAnsi: cp1252 with every undefined code from 0x7F up shown as a bullet.
    win_names, win_uni = [None] * 256, [0] * 256
    for c in range(32, 256):
        try:
            u = ord(bytes([c]).decode("cp1252"))
        except UnicodeDecodeError:
            u = None
        if c == 0x7F or u is None:
            win_names[c], win_uni[c] = "bullet", 0x2022
        elif c == 0xA0:
            win_names[c], win_uni[c] = "space", 0x20
        elif c == 0xAD:
            win_names[c], win_uni[c] = "hyphen", 0x2D
        else:
            win_names[c], win_uni[c] = by_unicode[u], u

    mac_names, mac_uni = [None] * 256, [0] * 256
    mac_math = {0xAD, 0xB0, 0xB2, 0xB3, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBD, 0xC3, 0xC5, 0xC6, 0xD7}
    for c in range(32, 256):
        if c == 0x7F:
            continue
        mac_names[c] = MacRoman[c]
        if c in mac_math or c == 0xF0:
            mac_uni[c] = 0
        else:
            mac_uni[c] = ord(bytes([c]).decode("mac_roman"))
    mac_names[0xCA], mac_uni[0xCA] = "space", 0x20
    mac_names[0xDB], mac_uni[0xDB] = "currency", 0xA4

    expert_rows = """
    040 space 041 exclamsmall 042 Hungarumlautsmall 043 centoldstyle 044 dollaroldstyle
    045 dollarsuperior 046 ampersandsmall 047 Acutesmall 050 parenleftsuperior
    051 parenrightsuperior 052 twodotenleader 053 onedotenleader 054 comma 055 hyphen
    056 period 057 fraction 060 zerooldstyle 061 oneoldstyle 062 twooldstyle 063 threeoldstyle
    064 fouroldstyle 065 fiveoldstyle 066 sixoldstyle 067 sevenoldstyle 070 eightoldstyle
    071 nineoldstyle 072 colon 073 semicolon 075 threequartersemdash 077 questionsmall
    104 Ethsmall 107 onequarter 110 onehalf 111 threequarters 112 oneeighth 113 threeeighths
    114 fiveeighths 115 seveneighths 116 onethird 117 twothirds 126 ff 127 fi 130 fl 131 ffi
    132 ffl 133 parenleftinferior 135 parenrightinferior 136 Circumflexsmall
    137 hypheninferior 140 Gravesmall 173 colonmonetary 174 onefitted 175 rupiah
    176 Tildesmall 201 asuperior 202 centsuperior 207 Aacutesmall 210 Agravesmall
    211 Acircumflexsmall 212 Adieresissmall 213 Atildesmall 214 Aringsmall 215 Ccedillasmall
    216 Eacutesmall 217 Egravesmall 220 Ecircumflexsmall 221 Edieresissmall 222 Iacutesmall
    223 Igravesmall 224 Icircumflexsmall 225 Idieresissmall 226 Ntildesmall 227 Oacutesmall
    230 Ogravesmall 231 Ocircumflexsmall 232 Odieresissmall 233 Otildesmall 234 Uacutesmall
    235 Ugravesmall 236 Ucircumflexsmall 237 Udieresissmall 241 eightsuperior
    242 fourinferior 243 threeinferior 244 sixinferior 245 eightinferior 246 seveninferior
    247 Scaronsmall 251 centinferior 252 twoinferior 254 Dieresissmall 256 Caronsmall
    257 osuperior 260 fiveinferior 262 commainferior 263 periodinferior 264 Yacutesmall
    266 dollarinferior 271 Thornsmall 273 nineinferior 274 zeroinferior 275 Zcaronsmall
    276 AEsmall 277 Oslashsmall 300 questiondownsmall 301 oneinferior 302 Lslashsmall
    311 Cedillasmall 317 OEsmall 320 figuredash 321 hyphensuperior 326 exclamdownsmall
    330 Ydieresissmall 332 onesuperior 333 twosuperior 334 threesuperior 335 foursuperior
    336 fivesuperior 337 sixsuperior 340 sevensuperior 341 ninesuperior 342 zerosuperior
    344 esuperior 345 rsuperior 346 tsuperior 351 isuperior 352 ssuperior 353 dsuperior
    361 lsuperior 362 Ogoneksmall 363 Brevesmall 364 Macronsmall 365 bsuperior 366 nsuperior
    367 msuperior 370 commasuperior 371 periodsuperior 372 Dotaccentsmall 373 Ringsmall
    """.split()
    expert = [None] * 256
    for i in range(0, len(expert_rows), 2):
        expert[int(expert_rows[i], 8)] = expert_rows[i + 1]
    for i, ch in enumerate("ABCDEFGHIJKLMNOPQRSTUVWXYZ"):
        expert[0o141 + i] = ch + "small"
    expert_uni = [agl.get(n, 0) if n else 0 for n in expert]

    symbol = afm_encoding(os.path.join(afm_dir, "Symbol.afm"))
    symbol_fix = {"Delta": 0x394, "Omega": 0x3A9, "mu": 0x3BC}
    symbol_uni = [symbol_fix.get(n, agl.get(n, 0)) if n else 0 for n in symbol]
    ms_symbol_uni = list(symbol_uni)
    ms_symbol_uni[0x60], ms_symbol_uni[0xA4] = 0x203E, 0x2215

    zapf = afm_encoding(os.path.join(afm_dir, "ZapfDingbats.afm"))
    zapf_uni = [zapf_agl.get(n, agl.get(n, 0)) if n else 0 for n in zapf]

    # PDFDocEncoding: ASCII and Latin-1 with its own rows in 0x18-0x1F and 0x80-0xA0.
    pdf_uni = [0] * 256
    for c in range(1, 24):
        pdf_uni[c] = c
    accents = [0x2D8, 0x2C7, 0x2C6, 0x2D9, 0x2DD, 0x2DB, 0x2DA, 0x2DC]
    accent_names = ["breve", "caron", "circumflex", "dotaccent", "hungarumlaut", "ogonek",
                    "ring", "tilde"]
    high = [0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x192, 0x2044, 0x2039, 0x203A,
            0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01,
            0xFB02, 0x141, 0x152, 0x160, 0x178, 0x17D, 0x131, 0x142, 0x153, 0x161, 0x17E]
    high_names = ["bullet3", "dagger", "daggerdbl", "ellipsis", "emdash", "endash", "florin",
                  "fraction", "guilsinglleft", "guilsinglright", "minus", "perthousand",
                  "quotedblbase", "quotedblleft", "quotedblright", "quoteleft", "quoteright",
                  "quotesinglbase", "trademark", "fi", "fl", "Lslash", "OE", "Scaron",
                  "Ydieresis", "Zcaron2", "dotlessi", "lslash", "oe", "scaron", "zcaron2"]
    pdf_names = [None] * 256
    for i in range(8):
        pdf_uni[0x18 + i], pdf_names[0x18 + i] = accents[i], accent_names[i]
    for c in range(0x20, 0x7F):
        pdf_uni[c], pdf_names[c] = c, win_names[c]
    for i in range(len(high)):
        pdf_uni[0x80 + i], pdf_names[0x80 + i] = high[i], high_names[i]
    pdf_uni[0xA0], pdf_names[0xA0] = 0x20AC, "Euro"
    for c in range(0xA1, 0x100):
        if c == 0xAD:
            continue
        pdf_uni[c], pdf_names[c] = c, by_unicode[c]
    pdf_names[0xAB], pdf_names[0xBB] = "guillemotleft4", "guillemotright4"

    out = []
    w = out.append
    w("// Generated by scripts/gen/font_encodings.py; do not edit.")
    w("// Glyph names and Unicode values of the predefined simple-font encodings. Sources: the Adobe")
    w("// Glyph List and ZapfDingbats list (Copyright 2002-2019 Adobe, BSD-3-Clause licence, from")
    w("// Debian's aglfn package), the built-in encodings of Adobe's Core 14 AFM files (Copyright")
    w("// 1985-1997 Adobe Systems Incorporated; use, copying and distribution permitted), and")
    w("// fontTools' StandardEncoding and MacRoman lists (MIT licence).")
    w('#include "fonts/FontEncodingTables.h"')
    w("")
    w("#include <cstddef>")
    w("")

    def names_table(ident, names, start=0):
        w("const char* %s[%d] = {" % (ident, 256 - start))
        for c in range(start, 256):
            n = names[c]
            w('    %s, // 0x%02X' % ('"%s"' % n if n else "nullptr", c))
        w("};")
        w("")

    def uni_table(ident, values):
        w("const unsigned short %s[256] = {" % ident)
        for row in range(0, 256, 8):
            w("    " + " ".join("0x%04X," % v for v in values[row:row + 8]))
        w("};")
        w("")

    names_table("AdobeWinAnsiEncodingNames", win_names)
    names_table("MacRomanEncodingNames", mac_names)
    names_table("MacExpertEncodingNames", expert)
    names_table("StandardEncodingNames", standard)
    names_table("AdobeSymbolEncodingNames", symbol)
    names_table("ZapfEncodingNames", zapf)
    names_table("PDFDocEncodingNames", pdf_names, 24)
    uni_table("AdobeWinAnsiEncoding", win_uni)
    uni_table("MacRomanEncoding", mac_uni)
    uni_table("MacExpertEncoding", expert_uni)
    uni_table("StandardEncoding", std_uni)
    uni_table("AdobeSymbolEncoding", symbol_uni)
    uni_table("ZapfEncoding", zapf_uni)
    uni_table("PDFDocEncoding", pdf_uni)
    uni_table("MSSymbolEncoding", ms_symbol_uni)
    with open(out_path, "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
