#!/usr/bin/env python3
"""Writes the presentation templates into bundle/Resources.bundle/JXPDF2PowerPoint.bundle:
the slide master, its eleven layouts, the theme and the package thumbnail.

The package writer names these parts: the master refers to its layouts as rId1..rId11 and to
the theme as rId12, each layout refers to the master as rId1, and every slide uses layout 1.
Run from the repository root; needs Pillow (python3-pil) for the thumbnail only."""
import os
import sys

OUT = os.path.join("bundle", "Resources.bundle", "JXPDF2PowerPoint.bundle")
DECL = '\ufeff<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>\n'
NS = ('xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
      'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"')
FIRST_LAYOUT_ID = 2147483649
LAYOUTS = [("blank", "Blank"), ("title", "Title Slide"), ("obj", "Title and Content"),
           ("secHead", "Section Header"), ("twoObj", "Two Content"),
           ("twoTxTwoObj", "Comparison"), ("titleOnly", "Title Only"),
           ("objTx", "Content with Caption"), ("picTx", "Picture with Caption"),
           ("vertTx", "Title and Vertical Text"), ("vertTitleAndTx", "Vertical Title and Text")]

EMPTY_TREE = ('<p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/>'
              '</p:nvGrpSpPr><p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/>'
              '<a:chOff x="0" y="0"/><a:chExt cx="0" cy="0"/></a:xfrm></p:grpSpPr></p:spTree>')


def level(n, size, indent):
    return (f'<a:lvl{n}pPr marL="{indent * (n - 1)}" algn="l" rtl="0" eaLnBrk="1" '
            f'latinLnBrk="0" hangingPunct="1"><a:defRPr sz="{size}" kern="1200">'
            '<a:solidFill><a:schemeClr val="tx1"/></a:solidFill><a:latin typeface="+mn-lt"/>'
            f'<a:ea typeface="+mn-ea"/><a:cs typeface="+mn-cs"/></a:defRPr></a:lvl{n}pPr>')


def master():
    ids = "".join(f'<p:sldLayoutId id="{FIRST_LAYOUT_ID + i}" r:id="rId{i + 1}"/>'
                  for i in range(len(LAYOUTS)))
    title = ('<p:titleStyle><a:lvl1pPr algn="ctr" rtl="0" eaLnBrk="1" latinLnBrk="0" '
             'hangingPunct="1"><a:defRPr sz="4000" kern="1200"><a:solidFill>'
             '<a:schemeClr val="tx1"/></a:solidFill><a:latin typeface="+mj-lt"/>'
             '<a:ea typeface="+mj-ea"/><a:cs typeface="+mj-cs"/></a:defRPr></a:lvl1pPr>'
             '</p:titleStyle>')
    body = "<p:bodyStyle>" + "".join(level(n, 2000, 342900) for n in range(1, 10)) + "</p:bodyStyle>"
    other = ('<p:otherStyle><a:defPPr><a:defRPr lang="en-US"/></a:defPPr>'
             + "".join(level(n, 1800, 457200) for n in range(1, 10)) + "</p:otherStyle>")
    return (DECL + f'<p:sldMaster {NS}><p:cSld><p:bg><p:bgRef idx="1001">'
            '<a:schemeClr val="bg1"/></p:bgRef></p:bg>' + EMPTY_TREE + '</p:cSld>'
            '<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" '
            'accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" '
            'accent6="accent6" hlink="hlink" folHlink="folHlink"/>'
            f'<p:sldLayoutIdLst>{ids}</p:sldLayoutIdLst>'
            f'<p:txStyles>{title}{body}{other}</p:txStyles></p:sldMaster>')


def layout(kind, name):
    return (DECL + f'<p:sldLayout {NS} type="{kind}" preserve="1"><p:cSld name="{name}">'
            + EMPTY_TREE + '</p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>'
            '</p:sldLayout>')


def theme():
    def srgb(tag, hexval):
        return f'<a:{tag}><a:srgbClr val="{hexval}"/></a:{tag}>'
    colors = (srgb("dk1", "000000") + srgb("lt1", "FFFFFF") + srgb("dk2", "22313F")
              + srgb("lt2", "EEF1F4") + srgb("accent1", "2E6DB4") + srgb("accent2", "D9782D")
              + srgb("accent3", "7A9A3A") + srgb("accent4", "7B4F9D") + srgb("accent5", "2A9D8F")
              + srgb("accent6", "C0392B") + srgb("hlink", "1F5FBF") + srgb("folHlink", "7F3F98"))
    faces = '<a:latin typeface="{0}"/><a:ea typeface=""/><a:cs typeface=""/>'
    fonts = (f'<a:majorFont>{faces.format("Arial")}</a:majorFont>'
             f'<a:minorFont>{faces.format("Arial")}</a:minorFont>')
    solid = '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'
    lines = "".join(f'<a:ln w="{w}" cap="flat" cmpd="sng" algn="ctr">{solid}'
                    '<a:prstDash val="solid"/></a:ln>' for w in (9525, 19050, 28575))
    fmt = (f'<a:fillStyleLst>{solid * 3}</a:fillStyleLst><a:lnStyleLst>{lines}</a:lnStyleLst>'
           '<a:effectStyleLst>' + '<a:effectStyle><a:effectLst/></a:effectStyle>' * 3
           + f'</a:effectStyleLst><a:bgFillStyleLst>{solid * 3}</a:bgFillStyleLst>')
    return (DECL + '<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
            'name="Plain"><a:themeElements>'
            f'<a:clrScheme name="Plain">{colors}</a:clrScheme>'
            f'<a:fontScheme name="Plain">{fonts}</a:fontScheme>'
            f'<a:fmtScheme name="Plain">{fmt}</a:fmtScheme>'
            '</a:themeElements><a:objectDefaults/><a:extraClrSchemeLst/></a:theme>')


def thumbnail(path):
    from PIL import Image, ImageDraw
    img = Image.new("RGB", (256, 192), (255, 255, 255))
    d = ImageDraw.Draw(img)
    d.rectangle([0, 0, 255, 191], outline=(160, 170, 180))
    d.rectangle([24, 28, 232, 52], fill=(46, 109, 180))
    for i, y in enumerate(range(72, 168, 18)):
        d.rectangle([24, y, 232 - 30 * (i % 3), y + 8], fill=(200, 206, 214))
    img.save(path, "JPEG", quality=85)


def main():
    os.makedirs(OUT, exist_ok=True)

    def write(name, text):
        with open(os.path.join(OUT, name), "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
    write("slideMaster1.xml", master())
    for i, (kind, name) in enumerate(LAYOUTS, start=1):
        write(f"slideLayout{i}.xml", layout(kind, name))
    write("theme1.xml", theme())
    thumbnail(os.path.join(OUT, "thumbnail.jpeg"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
