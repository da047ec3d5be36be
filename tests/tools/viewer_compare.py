"""Pictures as an image viewer shows them, beside the pages of a PDF made from them.

make DIR: writes into DIR one JPEG per Exif orientation (1 to 8) of the same stored picture,
four coloured quarters of 60 x 30 pixels, and a PNG of the same size whose left half is
transparent (black beneath) and whose right half is blue at half opacity. With the page size
taken from the largest image, every page is then its picture's size.

compare DIR PDF: draws each page of PDF with mutool and compares it with its picture (the files
of DIR in name order) as a viewer shows it: turned and mirrored by its orientation, and laid
onto white paper. The page must have the picture's proportions and colours. Prints one line per
page that differs, nothing when all agree; exits 1 on a difference.
"""
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageOps

QUARTERS = [(220, 30, 30), (30, 160, 30), (30, 30, 220), (240, 200, 20)]


def make(folder):
    stored = Image.new("RGB", (60, 30))
    for i, colour in enumerate(QUARTERS):
        x, y = (i % 2) * 30, (i // 2) * 15
        stored.paste(colour, (x, y, x + 30, y + 15))
    for orientation in range(1, 9):
        exif = Image.Exif()
        exif[0x0112] = orientation
        stored.save(os.path.join(folder, "o%d.jpg" % orientation), quality=95,
                    exif=exif.tobytes())
    clear = Image.new("RGBA", (60, 30), (0, 0, 0, 0))
    clear.paste((0, 0, 255, 128), (30, 0, 60, 30))
    clear.save(os.path.join(folder, "p_alpha.png"))


def as_shown(path):
    picture = ImageOps.exif_transpose(Image.open(path))
    paper = Image.new("RGBA", picture.size, (255, 255, 255, 255))
    return Image.alpha_composite(paper, picture.convert("RGBA")).convert("RGB")


def compare(folder, pdf):
    names = sorted(n for n in os.listdir(folder) if n.endswith((".jpg", ".png")))
    problems = []
    with tempfile.TemporaryDirectory() as work:
        # 144 dpi: two pixels of the page for each point, each point one pixel of the picture.
        subprocess.run(["mutool", "draw", "-q", "-r", "144", "-o",
                        os.path.join(work, "page%d.png"), pdf], check=True,
                       stderr=subprocess.DEVNULL)
        for number, name in enumerate(names, 1):
            expected = as_shown(os.path.join(folder, name))
            page = Image.open(os.path.join(work, "page%d.png" % number)).convert("RGB")
            want = (expected.width * 2, expected.height * 2)
            if abs(page.width - want[0]) > 2 or abs(page.height - want[1]) > 2:
                problems.append("%s: page of %dx%d pixels, the picture as shown is %dx%d"
                                % (name, page.width, page.height, want[0], want[1]))
                continue
            page = page.resize(expected.size, Image.BOX)
            shown = expected.load()
            drawn = page.load()
            worst = 0
            for y in range(expected.height):
                for x in range(expected.width):
                    # Away from the edges between colours, which JPEG blurs.
                    near = [shown[i, j]
                            for j in range(max(0, y - 2), min(expected.height, y + 3))
                            for i in range(max(0, x - 2), min(expected.width, x + 3))]
                    if any(c != shown[x, y] for c in near):
                        continue
                    worst = max(worst, max(abs(p - q) for p, q in zip(shown[x, y], drawn[x, y])))
            if worst > 40:
                problems.append("%s: a colour differs by %d from the picture as shown"
                                % (name, worst))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
        sys.exit(0)
    sys.exit(compare(sys.argv[2], sys.argv[3]))
