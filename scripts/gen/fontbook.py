#!/usr/bin/env python3
"""Writes src/fontmatch/JXFontBookData.cpp: the two embedded font tables as XML property lists,
and the names their look-ups read as compiled arrays, in the order of the parsed tables (keys
in byte order), so that no run parses a table to look a name up.

FontBook maps family names to faces (PostScript name -> full, Word and PostScript names,
style part and vertical metrics); FontBook_Replace maps a replacement font to the names it
stands in for. Run from the repository root: scripts/gen/fontbook.py
"""
import os
import sys

# Metrics as a fraction of the em times 10: ascender, descender, capHeight, xHeight, leading.
SANS = (9.05, -2.12, 7.16, 5.19, 0.33)
SERIF = (8.91, -2.16, 6.62, 4.48, 0.42)
MONO = (8.33, -3.0, 5.71, 4.23, 0.0)
CJK = (8.8, -1.2, 7.0, 5.0, 0.0)
SYMBOL = (10.1, -2.2, 6.9, 4.7, 0.0)
ARIAL = (9.052734375, -2.119140625, 7.1630859375, 5.185546875, 0.3271484375)

# (family, metrics, [(PostScript name, full name, style part, italic angle[, Word name])]);
# the Word name defaults to the full name, plus " Regular" for the regular face.
FAMILIES = [
    ("Academy Engraved LET", SERIF, [("AcademyEngravedLetPlain", "Academy Engraved LET Plain:1.0", "Plain", 0, "Academy Engraved LET Plain")]),
    ("Arial", ARIAL, [("ArialMT", "Arial", "Regular", 0), ("Arial-BoldMT", "Arial Bold", "Bold", 0),
                      ("Arial-ItalicMT", "Arial Italic", "Italic", -12),
                      ("Arial-BoldItalicMT", "Arial Bold Italic", "Bold Italic", -12)]),
    ("Arial Black", SANS, [("Arial-Black", "Arial Black", "Regular", 0)]),
    ("Arial Narrow", SANS, [("ArialNarrow", "Arial Narrow", "Regular", 0),
                            ("ArialNarrow-Bold", "Arial Narrow Bold", "Bold", 0),
                            ("ArialNarrow-Italic", "Arial Narrow Italic", "Italic", -12),
                            ("ArialNarrow-BoldItalic", "Arial Narrow Bold Italic", "Bold Italic", -12)]),
    ("Arial Unicode MS", SANS, [("ArialUnicodeMS", "Arial Unicode MS", "Regular", 0)]),
    ("Baskerville", SERIF, [("Baskerville", "Baskerville", "Regular", 0),
                            ("Baskerville-Bold", "Baskerville Bold", "Bold", 0),
                            ("Baskerville-Italic", "Baskerville Italic", "Italic", -12)]),
    ("Book Antiqua", SERIF, [("BookAntiqua", "Book Antiqua", "Regular", 0),
                             ("BookAntiqua-Bold", "Book Antiqua Bold", "Bold", 0),
                             ("BookAntiqua-Italic", "Book Antiqua Italic", "Italic", -11)]),
    ("Bookman Old Style", SERIF, [("BookmanOldStyle", "Bookman Old Style", "Regular", 0),
                                  ("BookmanOldStyle-Bold", "Bookman Old Style Bold", "Bold", 0)]),
    ("Calibri", SANS, [("Calibri", "Calibri", "Regular", 0), ("Calibri-Bold", "Calibri Bold", "Bold", 0),
                       ("Calibri-Italic", "Calibri Italic", "Italic", -11),
                       ("Calibri-BoldItalic", "Calibri Bold Italic", "Bold Italic", -11),
                       ("Calibri-Light", "Calibri Light", "Light", 0)]),
    ("Cambria", SERIF, [("Cambria", "Cambria", "Regular", 0), ("Cambria-Bold", "Cambria Bold", "Bold", 0),
                        ("Cambria-Italic", "Cambria Italic", "Italic", -11),
                        ("Cambria-BoldItalic", "Cambria Bold Italic", "Bold Italic", -11)]),
    ("Cambria Math", SERIF, [("CambriaMath", "Cambria Math", "Regular", 0)]),
    ("Candara", SANS, [("Candara", "Candara", "Regular", 0), ("Candara-Bold", "Candara Bold", "Bold", 0)]),
    ("Century", SERIF, [("Century", "Century", "Regular", 0)]),
    ("Century Gothic", SANS, [("CenturyGothic", "Century Gothic", "Regular", 0),
                              ("CenturyGothic-Bold", "Century Gothic Bold", "Bold", 0)]),
    ("Comic Sans MS", SANS, [("ComicSansMS", "Comic Sans MS", "Regular", 0),
                             ("ComicSansMS-Bold", "Comic Sans MS Bold", "Bold", 0)]),
    ("Consolas", MONO, [("Consolas", "Consolas", "Regular", 0), ("Consolas-Bold", "Consolas Bold", "Bold", 0),
                        ("Consolas-Italic", "Consolas Italic", "Italic", -11),
                        ("Consolas-BoldItalic", "Consolas Bold Italic", "Bold Italic", -11)]),
    ("Constantia", SERIF, [("Constantia", "Constantia", "Regular", 0),
                           ("Constantia-Bold", "Constantia Bold", "Bold", 0)]),
    ("Corbel", SANS, [("Corbel", "Corbel", "Regular", 0), ("Corbel-Bold", "Corbel Bold", "Bold", 0)]),
    ("Courier", MONO, [("Courier", "Courier", "Regular", 0), ("Courier-Bold", "Courier Bold", "Bold", 0),
                       ("Courier-Oblique", "Courier Oblique", "Oblique", -12),
                       ("Courier-BoldOblique", "Courier Bold Oblique", "Bold Oblique", -12)]),
    ("Courier New", MONO, [("CourierNewPSMT", "Courier New", "Regular", 0),
                           ("CourierNewPS-BoldMT", "Courier New Bold", "Bold", 0),
                           ("CourierNewPS-ItalicMT", "Courier New Italic", "Italic", -12),
                           ("CourierNewPS-BoldItalicMT", "Courier New Bold Italic", "Bold Italic", -12)]),
    ("DengXian", CJK, [("DengXian-Regular", "DengXian", "Regular", 0), ("DengXian-Bold", "DengXian Bold", "Bold", 0)]),
    ("FangSong", CJK, [("FangSong", "FangSong", "Regular", 0)]),
    ("Franklin Gothic Medium", SANS, [("FranklinGothic-Medium", "Franklin Gothic Medium", "Regular", 0)]),
    ("Futura", SANS, [("Futura-Medium", "Futura Medium", "Medium", 0), ("Futura-Bold", "Futura Bold", "Bold", 0)]),
    ("Garamond", SERIF, [("Garamond", "Garamond", "Regular", 0), ("Garamond-Bold", "Garamond Bold", "Bold", 0),
                         ("Garamond-Italic", "Garamond Italic", "Italic", -12)]),
    ("Georgia", SERIF, [("Georgia", "Georgia", "Regular", 0), ("Georgia-Bold", "Georgia Bold", "Bold", 0),
                        ("Georgia-Italic", "Georgia Italic", "Italic", -12),
                        ("Georgia-BoldItalic", "Georgia Bold Italic", "Bold Italic", -12)]),
    ("Gill Sans MT", SANS, [("GillSansMT", "Gill Sans MT", "Regular", 0), ("GillSansMT-Bold", "Gill Sans MT Bold", "Bold", 0)]),
    ("Helvetica", SANS, [("Helvetica", "Helvetica", "Regular", 0), ("Helvetica-Bold", "Helvetica Bold", "Bold", 0),
                         ("Helvetica-Oblique", "Helvetica Oblique", "Oblique", -12),
                         ("Helvetica-BoldOblique", "Helvetica Bold Oblique", "Bold Oblique", -12),
                         ("Helvetica-Light", "Helvetica Light", "Light", 0)]),
    ("Helvetica Neue", SANS, [("HelveticaNeue", "Helvetica Neue", "Regular", 0),
                              ("HelveticaNeue-Bold", "Helvetica Neue Bold", "Bold", 0),
                              ("HelveticaNeue-Italic", "Helvetica Neue Italic", "Italic", -12),
                              ("HelveticaNeue-Light", "Helvetica Neue Light", "Light", 0),
                              ("HelveticaNeue-Medium", "Helvetica Neue Medium", "Medium", 0)]),
    ("Impact", SANS, [("Impact", "Impact", "Regular", 0)]),
    ("KaiTi", CJK, [("KaiTi", "KaiTi", "Regular", 0)]),
    ("Lucida Console", MONO, [("LucidaConsole", "Lucida Console", "Regular", 0)]),
    ("Lucida Sans Unicode", SANS, [("LucidaSansUnicode", "Lucida Sans Unicode", "Regular", 0)]),
    ("Malgun Gothic", CJK, [("MalgunGothic", "Malgun Gothic", "Regular", 0), ("MalgunGothicBold", "Malgun Gothic Bold", "Bold", 0)]),
    ("Menlo", MONO, [("Menlo-Regular", "Menlo", "Regular", 0), ("Menlo-Bold", "Menlo Bold", "Bold", 0)]),
    ("Microsoft JhengHei", CJK, [("MicrosoftJhengHeiRegular", "Microsoft JhengHei", "Regular", 0),
                                 ("MicrosoftJhengHeiBold", "Microsoft JhengHei Bold", "Bold", 0)]),
    ("Microsoft YaHei", CJK, [("MicrosoftYaHei", "Microsoft YaHei", "Regular", 0),
                              ("MicrosoftYaHei-Bold", "Microsoft YaHei Bold", "Bold", 0)]),
    ("MingLiU", CJK, [("MingLiU", "MingLiU", "Regular", 0)]),
    ("Monaco", MONO, [("Monaco", "Monaco", "Regular", 0)]),
    ("MS Gothic", CJK, [("MS-Gothic", "MS Gothic", "Regular", 0)]),
    ("MS Mincho", CJK, [("MS-Mincho", "MS Mincho", "Regular", 0)]),
    ("Optima", SANS, [("Optima-Regular", "Optima", "Regular", 0), ("Optima-Bold", "Optima Bold", "Bold", 0)]),
    ("Palatino Linotype", SERIF, [("PalatinoLinotype-Roman", "Palatino Linotype", "Regular", 0),
                                  ("PalatinoLinotype-Bold", "Palatino Linotype Bold", "Bold", 0),
                                  ("PalatinoLinotype-Italic", "Palatino Linotype Italic", "Italic", -10),
                                  ("PalatinoLinotype-BoldItalic", "Palatino Linotype Bold Italic", "Bold Italic", -10)]),
    ("PMingLiU", CJK, [("PMingLiU", "PMingLiU", "Regular", 0)]),
    ("Segoe UI", SANS, [("SegoeUI", "Segoe UI", "Regular", 0), ("SegoeUI-Bold", "Segoe UI Bold", "Bold", 0),
                        ("SegoeUI-Italic", "Segoe UI Italic", "Italic", -12),
                        ("SegoeUI-BoldItalic", "Segoe UI Bold Italic", "Bold Italic", -12),
                        ("SegoeUI-Light", "Segoe UI Light", "Light", 0),
                        ("SegoeUI-Semibold", "Segoe UI Semibold", "Semibold", 0)]),
    ("SimHei", CJK, [("SimHei", "SimHei", "Regular", 0)]),
    ("SimSun", CJK, [("SimSun", "SimSun", "Regular", 0)]),
    ("Symbol", SYMBOL, [("Symbol", "Symbol", "Regular", 0)]),
    ("Tahoma", SANS, [("Tahoma", "Tahoma", "Regular", 0), ("Tahoma-Bold", "Tahoma Bold", "Bold", 0)]),
    ("Times", SERIF, [("Times-Roman", "Times Roman", "Roman", 0), ("Times-Bold", "Times Bold", "Bold", 0),
                      ("Times-Italic", "Times Italic", "Italic", -15),
                      ("Times-BoldItalic", "Times Bold Italic", "Bold Italic", -15)]),
    ("Times New Roman", SERIF, [("TimesNewRomanPSMT", "Times New Roman", "Regular", 0),
                                ("TimesNewRomanPS-BoldMT", "Times New Roman Bold", "Bold", 0),
                                ("TimesNewRomanPS-ItalicMT", "Times New Roman Italic", "Italic", -16),
                                ("TimesNewRomanPS-BoldItalicMT", "Times New Roman Bold Italic", "Bold Italic", -16)]),
    ("Trebuchet MS", SANS, [("TrebuchetMS", "Trebuchet MS", "Regular", 0),
                            ("TrebuchetMS-Bold", "Trebuchet MS Bold", "Bold", 0),
                            ("TrebuchetMS-Italic", "Trebuchet MS Italic", "Italic", -10),
                            ("Trebuchet-BoldItalic", "Trebuchet MS Bold Italic", "Bold Italic", -10)]),
    ("Verdana", SANS, [("Verdana", "Verdana", "Regular", 0), ("Verdana-Bold", "Verdana Bold", "Bold", 0),
                       ("Verdana-Italic", "Verdana Italic", "Italic", -13),
                       ("Verdana-BoldItalic", "Verdana Bold Italic", "Bold Italic", -13)]),
    ("Webdings", SYMBOL, [("Webdings", "Webdings", "Regular", 0)]),
    ("Wingdings", SYMBOL, [("Wingdings-Regular", "Wingdings", "Regular", 0)]),
    ("Zapf Dingbats", SYMBOL, [("ZapfDingbatsITC", "Zapf Dingbats", "Regular", 0)]),
]

FF = "\xff"  # one byte 0xFF; the tables carry runs of them as they are


def ff(n, text=""):
    return FF * n + text


REPLACE = [
    ("Arial Narrow", ["Futura", "Futura-Book", "HPFuturaBook"]),
    ("Microsoft YaHei", ["Frutiger", "Frutiger-Cn", "Frutiger-Roman", "Frutiger-LT-Std", "Frutiger-LT-Std-Cn"]),
    ("Bookman Old Style", ["CMBX5", "CMBX6", "CMBX7", "CMBX8", "CMBX9", "CMBX10", "CMBX11", "CMBX12", "CMBX17"]),
    ("Century", ["CM-Roman", "CMR5", "CMR6", "CMR7", "CMR8", "CMR9", "CMR10", "CMR11", "CMR12", "CMR17",
                 "AdvT", "AdvOT", "CMTI5", "CMTI6", "CMTI7", "CMTI8", "CMTI9", "CMTI10", "CMTI11", "CMTI12",
                 "CMTI17"]),
    ("KaiTi", [ff(6), "KaiTi", "KaiTi_GB2312", ff(6, "_GB2312"), ff(9), ff(9), "DFKai-SB", "BiauKai",
               "STKaiti", ff(12), "STXingkai", ff(12), "FZKaiti", ff(12), ff(12, "_GBK"), "FZKTK--GBK1-0",
               ff(18), "FZKTJW--GB1-0", ff(18), "FZXKJW--GB1-0", "DFBiaoKaiShu", "DFKaiChuIn", "HYQing",
               "HYQingYunJ", "HYQingYunTiF", "HYQingYunW", "HYQingYPYTJ", "HYQingYunTiJ", "HYPQingCWTJ"]),
    ("FangSong", ["DFSong", "SimFang", "FangSong", ff(6), "FangSong_GB2312", ff(6, "_GB2312"), "STFangsong",
                  ff(12), "FZFangsong", ff(12), "FZFSJW--GB1-0", ff(18), ff(12, "_GBK"), "FZFSK--GBK1-0",
                  "JYJZFSHJ--GB1-0", "FZDFS--GBK1-0", "Wyue-GutiFangsong-NC", "GBNanSung-Light",
                  "FZQINGFSS_CU--GB1-0", "FZFS--GB1-4", ff(15, "GB2312"), "CTFangSongSJ", "FZFS--GBK1-0",
                  "FZXBSJW--GB1-0", "FZFangSong-Z02", "FZFangSong-Z03", "HYFangSongS",
                  "DFFangSong-W5-WIN-BF", "ARPLFangSongGB", "MFFangSong", "HanyiFangSongJ",
                  "SourceHanSerifCN", "BabelStoneFangSong", "PMingLiU", "MSungGB18030", "LiSongPro",
                  "AdobeFangsong", "DroidSansFallback", "ZhuqueFangsong", "HYCuFangSongJ", "HYXiFangSongJ",
                  "HYYingXiongFangSong", "HYd1gb18030", "HYd1gj", "HYd1gf"]),
    ("SimHei", [ff(6), "SimHei", ff(6), "DengXian", "Microsoft YaHei", ff(12), "Microsoft JhengHei", ff(15),
                ff(15), ff(12), "Heiti", "STXihei", ff(12), "STHeiti", ff(12), "STHeitiSC", "FZHeiti",
                "LiHei Pro", ff(6, " Pro"), ff(6, " Pro"), "Apple LiGothic", ff(15), ff(15), ff(18),
                "FZDHTJW--GB1-0", ff(12, "_GBK"), "FZHTK--GBK1-0", ff(18), "FZHTJW--GB1-0", ff(21),
                "FZCCHJW--GB1-0", "DFYuan"]),
    ("SimSun", ["SimSun", "SimSun SC", ff(6), "NSimSun", ff(9), "Apple LiSung", ff(15), ff(15), ff(12),
                "STSong", "STSong SC", "STSongti", "STSongti SC", ff(6, " Pro"), ff(6, " Pro"), "LiSong Pro",
                "STZhongsong", ff(12), "FZsong", "FZsong SC", ff(12), "FZDBSJW--GB1-0", ff(21),
                "FZCSJW--GB1-0", ff(18), ff(15, "_GBK"), "FZXBSK--GBK1-0", ff(21), "FZCHSJW--GB1-0",
                "FZSSK--GB1-0", "FZZYSK--GB1-0"]),
]

HEADER = ('<?xml version="1.0" encoding="UTF-8"?>\n'
          '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
          '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
          '<plist version="1.0">\n')


def esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def font_book():
    out = [HEADER, "<dict>\n"]
    for family, metrics, faces in sorted(FAMILIES, key=lambda f: f[0].encode("latin-1")):
        out.append("\t<key>%s</key>\n\t<dict>\n" % esc(family))
        for entry in sorted(faces, key=lambda f: f[0].encode("latin-1")):
            ps, full, face, angle = entry[:4]
            word = entry[4] if len(entry) > 4 else (full + " Regular" if face == "Regular" else full)
            asc, desc, cap, xh, lead = metrics
            out.append("\t\t<key>%s</key>\n\t\t<dict>\n" % esc(ps))
            for key, value in (("Full name", full), ("PostScript name", ps), ("Word name", word),
                               ("face", face)):
                out.append("\t\t\t<key>%s</key>\n\t\t\t<string>%s</string>\n" % (key, esc(value)))
            for key, value in (("ascender", asc), ("capHeight", cap), ("descender", desc),
                               ("italicAngle", angle), ("leading", lead), ("xHeight", xh)):
                out.append("\t\t\t<key>%s</key>\n\t\t\t<real>%s</real>\n" % (key, repr(float(value))))
            out.append("\t\t</dict>\n")
        out.append("\t</dict>\n")
    out.append("</dict>\n</plist>\n")
    return "".join(out)


def font_book_replace():
    out = [HEADER, "<dict>\n"]
    for target, sources in REPLACE:
        out.append("\t<key>%s</key>\n\t<array>\n" % esc(target))
        for s in sources:
            out.append("\t\t<string>%s</string>\n" % esc(s))
        out.append("\t</array>\n")
    out.append("</dict>\n</plist>\n")
    return "".join(out)


def c_literal(text):
    """The text as C string literal lines; bytes outside printable ASCII as octal escapes."""
    data = text.encode("latin-1")
    lines = []
    for line in data.split(b"\n"):
        parts = []
        for b in line:
            if b == 0x22:
                parts.append('\\"')
            elif b == 0x5C:
                parts.append("\\\\")
            elif b == 0x09:
                parts.append("\\t")
            elif 0x20 <= b < 0x7F:
                parts.append(chr(b))
            else:
                parts.append("\\%03o" % b)
        lines.append('    "%s\\n"' % "".join(parts))
    lines[-1] = lines[-1][:-3] + '"'  # the last line has no line break
    return "\n".join(lines)


def c_string(text):
    """One C string literal of the text's bytes."""
    return c_literal(text).strip()


def compiled_tables():
    out = ["const JXFontBookFace JXFontBookFaces[] = {\n"]
    count = 0
    for family, metrics, faces in sorted(FAMILIES, key=lambda f: f[0].encode("latin-1")):
        for entry in sorted(faces, key=lambda f: f[0].encode("latin-1")):
            ps, full, face, angle = entry[:4]
            word = entry[4] if len(entry) > 4 else (full + " Regular" if face == "Regular" else full)
            out.append("    {%s, %s, %s},\n" % (c_string(full), c_string(word), c_string(ps)))
            count += 1
    out.append("};\nconst int JXFontBookFaceCount = %d;\n\n" % count)
    ordered = sorted(REPLACE, key=lambda r: r[0].encode("latin-1"))
    for i, (target, sources) in enumerate(ordered):
        out.append("static const char* const kReplaceSources%d[] = {\n" % i)
        for s in sources:
            out.append("    %s,\n" % c_string(s))
        out.append("};\n")
    out.append("const JXFontBookReplacement JXFontBookReplacements[] = {\n")
    for i, (target, sources) in enumerate(ordered):
        out.append("    {%s, kReplaceSources%d, %d},\n" % (c_string(target), i, len(sources)))
    out.append("};\nconst int JXFontBookReplacementCount = %d;\n" % len(ordered))
    return "".join(out)


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    target = os.path.join(root, "src", "fontmatch", "JXFontBookData.cpp")
    with open(target, "w") as f:
        f.write("// Generated by scripts/gen/fontbook.py: do not edit.\n")
        f.write('#include "fontmatch/internal/JXFontBookData.h"\n\n')
        f.write("const char JXResourceFontBookPlist[] =\n%s;\n\n" % c_literal(font_book()))
        f.write("const char JXResourceFontBookReplacePlist[] =\n%s;\n\n" % c_literal(font_book_replace()))
        f.write(compiled_tables())
    return 0


if __name__ == "__main__":
    sys.exit(main())
