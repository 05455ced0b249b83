#!/usr/bin/python3
"""Draws every design picture of Kalventa and writes the splash text file.

Run from anywhere (the output paths are found relative to this script):

    /usr/bin/python3 scripts/make_pictures.py

Needs Pillow and the DejaVu and Liberation fonts under /usr/share/fonts
(`scripts/install-dependencies pictures` installs them).  Every picture is
drawn here from geometric shapes and those fonts; nothing is loaded from elsewhere.  The output is
deterministic: running the script again yields the same bytes, so the
written files can be committed and regenerated at will.

Written files (paths relative to the repository root):

  resources/images/main_background.bmp   498 x 339, 8-bit palette: main menu
  resources/images/about_picture.bmp     150 x 164, 8-bit palette: about window
  resources/icons/hicolor/NxN/apps/kalventa.png
                                         program icon, N = 16 24 32 48 64 128 256
  resources/icons/hicolor/scalable/apps/kalventa.svg
                                         the same icon, scalable
  resources/images/glyph_*.png           16 x 16 RGBA button glyphs
  resources/data/textart.bmp             122 x 124, 8-bit palette: login splash
  resources/data/topozn.txt              three splash lines, Windows-1251, CR LF

Picture geometry worth knowing when editing:

* The main-menu window draws main_background.bmp unscaled with its top-left
  corner 41 px left of and 26 px above the client area, cut to 504 x 265,
  so only x 41..469, y 26..265 of the picture is ever seen; the window below
  it is maroon, which is why the picture fades to maroon at its lower edge.
* The login window stretches textart.bmp by 4.3 horizontally and 2.4
  vertically (to 525 x 298).  The splash is therefore drawn at that large
  size and shrunk unevenly to 122 x 124, so it looks right once stretched.
"""

import math
from pathlib import Path

from PIL import Image, ImageDraw, ImageFont

ROOT = Path(__file__).resolve().parent.parent
IMAGES = ROOT / "resources" / "images"
DATA = ROOT / "resources" / "data"
ICONS = ROOT / "resources" / "icons" / "hicolor"

FONT_DIR = Path("/usr/share/fonts/truetype")
SERIF_BOLD = FONT_DIR / "liberation2" / "LiberationSerif-Bold.ttf"
SERIF_BOLD_ITALIC = FONT_DIR / "liberation2" / "LiberationSerif-BoldItalic.ttf"
SANS_BOLD = FONT_DIR / "dejavu" / "DejaVuSans-Bold.ttf"
SANS_CONDENSED_BOLD = FONT_DIR / "dejavu" / "DejaVuSansCondensed-Bold.ttf"
MONO_BOLD = FONT_DIR / "liberation2" / "LiberationMono-Bold.ttf"

# House colours: maroon of the main-menu window, ledger gold, ink and paper.
MAROON = (128, 0, 0)
DEEP_MAROON = (38, 0, 8)
GOLD_LIGHT = (255, 226, 128)
GOLD = (226, 170, 40)
GOLD_DARK = (150, 100, 18)
GOLD_SHADOW = (92, 58, 6)
PAPER = (252, 249, 238)
PAPER_SHADE = (222, 214, 190)
INK_BLUE = (38, 62, 140)
RULE_BLUE = (150, 175, 220)
SEAL_RED = (200, 30, 40)
CHART_GREEN = (40, 150, 70)
CHART_GREEN_LIGHT = (110, 210, 120)
OUTLINE = (30, 20, 20)


# ---------------------------------------------------------------------------
# Drawing on a supersampled canvas
# ---------------------------------------------------------------------------

class Sketch:
    """An RGBA canvas addressed in design units and drawn `scale` times
    larger, so that shrinking it at the end gives smooth edges.  The x and
    y scales may differ (the splash is designed at its stretched size)."""

    def __init__(self, width, height, background, scale=4, scale_y=None):
        self.sx = scale
        self.sy = scale if scale_y is None else scale_y
        self.size = (width, height)
        self.image = Image.new("RGBA", (round(width * self.sx), round(height * self.sy)),
                               background + (255,) if len(background) == 3 else background)
        self.draw = ImageDraw.Draw(self.image)

    def pt(self, x, y):
        return (x * self.sx, y * self.sy)

    def box(self, x0, y0, x1, y1):
        return [x0 * self.sx, y0 * self.sy, x1 * self.sx - 1, y1 * self.sy - 1]

    def pts(self, points):
        return [self.pt(x, y) for x, y in points]

    def rect(self, x0, y0, x1, y1, fill=None, outline=None, width=1):
        self.draw.rectangle(self.box(x0, y0, x1, y1), fill=fill, outline=outline,
                            width=round(width * self.sx) if outline else 0)

    def rounded(self, x0, y0, x1, y1, radius, fill=None, outline=None, width=1):
        self.draw.rounded_rectangle(self.box(x0, y0, x1, y1), radius=radius * self.sx,
                                    fill=fill, outline=outline,
                                    width=round(width * self.sx) if outline else 0)

    def ellipse(self, x0, y0, x1, y1, fill=None, outline=None, width=1):
        self.draw.ellipse(self.box(x0, y0, x1, y1), fill=fill, outline=outline,
                          width=round(width * self.sx) if outline else 0)

    def polygon(self, points, fill=None, outline=None):
        self.draw.polygon(self.pts(points), fill=fill, outline=outline)

    def line(self, points, fill, width=1.0, joint="curve"):
        self.draw.line(self.pts(points), fill=fill, width=max(1, round(width * self.sx)),
                       joint=joint)

    def arc(self, x0, y0, x1, y1, start, end, fill, width=1.0):
        self.draw.arc(self.box(x0, y0, x1, y1), start, end, fill=fill,
                      width=max(1, round(width * self.sx)))

    def vertical_gradient(self, x0, y0, x1, y1, top, bottom):
        left, right = round(x0 * self.sx), round(x1 * self.sx) - 1
        first, last = round(y0 * self.sy), round(y1 * self.sy)
        for row in range(first, last):
            t = (row - first) / max(1, last - first - 1)
            self.draw.line([(left, row), (right, row)], fill=mix(top, bottom, t))

    def font(self, path, size):
        return ImageFont.truetype(str(path), round(size * self.sy),
                                  layout_engine=ImageFont.Layout.BASIC)

    def text_width(self, text, font, spacing=0.0):
        """Width in design units of `text` drawn with extra letter spacing."""
        if not spacing:
            return self.draw.textlength(text, font=font) / self.sx
        glyphs = sum(self.draw.textlength(ch, font=font) for ch in text) / self.sx
        return glyphs + spacing * (len(text) - 1)

    def text(self, x, y, text, font, fill, spacing=0.0, stretch=1.0):
        """Draws `text` with its left edge at x and its cap top near y.
        `stretch` widens or narrows the letters (the font is rendered on its
        own layer and resized), `spacing` adds design units between letters."""
        layer_width = round(self.text_width(text, font, spacing) * self.sx + 8 * self.sx)
        ascent, descent = font.getmetrics()
        layer = Image.new("L", (layer_width, ascent + descent + 4), 0)
        pen = ImageDraw.Draw(layer)
        cursor = 0.0
        for ch in text if spacing else [text]:
            pen.text((cursor, 0), ch, font=font, fill=255)
            cursor += pen.textlength(ch, font=font) + spacing * self.sx
        bbox = layer.getbbox()
        if bbox is None:
            return
        layer = layer.crop((0, 0, bbox[2], layer.height))
        if stretch != 1.0:
            layer = layer.resize((max(1, round(layer.width * stretch)), layer.height),
                                 Image.Resampling.LANCZOS)
        top = round(y * self.sy) - self.cap_offset(font)
        self.image.paste(Image.new("RGBA", layer.size, fill), (round(x * self.sx), top), layer)

    def text_centered(self, cx, y, text, font, fill, spacing=0.0, stretch=1.0):
        width = self.text_width(text, font, spacing) * stretch
        self.text(cx - width / 2, y, text, font, fill, spacing, stretch)

    def cap_offset(self, font):
        """Distance from the text origin to the top of a capital letter."""
        return font.getbbox("Н")[1]

    def overlay(self):
        """A transparent layer of the canvas size, for translucent ink."""
        layer = Image.new("RGBA", self.image.size, (0, 0, 0, 0))
        return layer, ImageDraw.Draw(layer)

    def compose(self, layer):
        self.image.alpha_composite(layer)

    def shrink(self, size=None):
        return self.image.resize(size or self.size, Image.Resampling.BOX)


def mix(a, b, t):
    t = min(1.0, max(0.0, t))
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def with_alpha(colour, alpha):
    return colour[:3] + (alpha,)


# ---------------------------------------------------------------------------
# Motifs shared by the pictures
# ---------------------------------------------------------------------------

def coin_stack(sk, cx, bottom, rx, ry, thickness, count, rim=1.0):
    """A stack of gold coins seen slightly from above; `bottom` is the lowest
    point of the lowest coin's edge."""
    for i in range(count):
        base = bottom - ry - i * thickness
        top = base - thickness
        sk.ellipse(cx - rx, base - ry, cx + rx, base + ry, fill=GOLD_DARK, outline=GOLD_SHADOW,
                   width=rim)
        sk.rect(cx - rx, top, cx + rx, base, fill=GOLD_DARK)
        sk.line([(cx - rx + rim / 2, top), (cx - rx + rim / 2, base)], GOLD_SHADOW, rim)
        sk.line([(cx + rx - rim / 2, top), (cx + rx - rim / 2, base)], GOLD_SHADOW, rim)
        for k in range(1, 12):
            angle = math.pi * k / 12
            x = cx - rx * math.cos(angle)
            sk.line([(x, top + ry * math.sin(angle)), (x, base + ry * math.sin(angle) - rim)],
                    GOLD_SHADOW, rim * 0.6)
        sk.ellipse(cx - rx, top - ry, cx + rx, top + ry, fill=GOLD, outline=GOLD_SHADOW,
                   width=rim)
        sk.ellipse(cx - rx * 0.78, top - ry * 0.72, cx + rx * 0.78, top + ry * 0.72,
                   outline=GOLD_DARK, width=rim)
        sk.ellipse(cx - rx * 0.62, top - ry * 0.6, cx + rx * 0.1, top + ry * 0.1,
                   fill=GOLD_LIGHT)
    return bottom - ry * 2 - count * thickness


def single_coin(sk, cx, cy, r, letter_font=None, rim=1.0):
    """A coin seen face-on, with a raised rim and an optional letter."""
    sk.ellipse(cx - r + rim, cy - r + rim, cx + r + rim, cy + r + rim, fill=GOLD_SHADOW)
    sk.ellipse(cx - r, cy - r, cx + r, cy + r, fill=GOLD, outline=GOLD_SHADOW, width=rim)
    sk.ellipse(cx - r * 0.8, cy - r * 0.8, cx + r * 0.8, cy + r * 0.8, outline=GOLD_DARK,
               width=rim)
    sk.arc(cx - r * 0.8, cy - r * 0.8, cx + r * 0.8, cy + r * 0.8, 190, 260, GOLD_LIGHT, rim)
    if letter_font is not None:
        sk.text_centered(cx + rim * 0.6, cy - r * 0.42 + rim * 0.6, "К", letter_font, GOLD_SHADOW)
        sk.text_centered(cx, cy - r * 0.42, "К", letter_font, GOLD_LIGHT)


def document(sk, x0, y0, x1, y1, fold, rule, rows=7, shadow=3):
    """A sheet of ruled tax paper with a folded top-right corner."""
    sk.polygon([(x0 + shadow, y0 + shadow), (x1 - fold + shadow, y0 + shadow),
                (x1 + shadow, y0 + fold + shadow), (x1 + shadow, y1 + shadow),
                (x0 + shadow, y1 + shadow)], fill=(0, 0, 0, 110))
    outline = [(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)]
    sk.polygon(outline, fill=PAPER)
    sk.line(outline + [(x0, y0)], PAPER_SHADE, rule, joint=None)
    sk.polygon([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], fill=PAPER_SHADE)
    width = x1 - x0
    margin = width * 0.12
    # title line and a stamp-like header block
    sk.rect(x0 + margin, y0 + fold * 0.5, x0 + width * 0.55, y0 + fold * 0.5 + rule * 2.2,
            fill=SEAL_RED)
    top = y0 + fold + rule * 3
    step = (y1 - top - margin) / rows
    for i in range(rows):
        y = top + i * step
        sk.line([(x0 + margin, y), (x1 - margin, y)], RULE_BLUE, rule * 0.8)
        length = 0.35 + 0.45 * ((i * 37) % 10) / 10
        sk.line([(x0 + margin, y - rule * 1.4), (x0 + margin + (width - 2 * margin) * length * 0.7,
                                                  y - rule * 1.4)], INK_BLUE, rule * 0.9)
        sk.line([(x1 - margin - width * 0.18, y - rule * 1.4), (x1 - margin, y - rule * 1.4)],
                INK_BLUE, rule * 0.9)
    sk.line([(x1 - margin - width * 0.22, top - step * 0.6), (x1 - margin - width * 0.22,
                                                              top + step * (rows - 1))],
            RULE_BLUE, rule * 0.8)


def seal(sk, cx, cy, r, colour=SEAL_RED, alpha=190, ink=1.0):
    """A round official stamp in translucent ink: two rings, a band of
    lettering strokes and a star in the middle."""
    layer, pen = sk.overlay()
    tint = with_alpha(colour, alpha)

    def ring(radius, width):
        pen.ellipse([(cx - radius) * sk.sx, (cy - radius) * sk.sy,
                     (cx + radius) * sk.sx, (cy + radius) * sk.sy],
                    outline=tint, width=max(1, round(width * sk.sx)))

    ring(r, ink * 1.4)
    ring(r * 0.93, ink * 0.6)
    ring(r * 0.58, ink * 0.8)
    for k in range(28):
        if k in (6, 7, 20, 21):
            continue
        angle = 2 * math.pi * k / 28
        inner, outer = r * 0.66, r * 0.84
        pen.line([((cx + inner * math.cos(angle)) * sk.sx, (cy + inner * math.sin(angle)) * sk.sy),
                  ((cx + outer * math.cos(angle)) * sk.sx, (cy + outer * math.sin(angle)) * sk.sy)],
                 fill=tint, width=max(1, round(ink * 0.9 * sk.sx)))
    star = []
    for k in range(10):
        radius = r * (0.42 if k % 2 == 0 else 0.17)
        angle = -math.pi / 2 + math.pi * k / 5
        star.append(((cx + radius * math.cos(angle)) * sk.sx, (cy + radius * math.sin(angle)) * sk.sy))
    pen.polygon(star, fill=tint)
    sk.compose(layer)


def bar_chart(sk, x0, y0, x1, y1, heights, line, colours=(CHART_GREEN, CHART_GREEN_LIGHT),
              axis=OUTLINE, arrow=SEAL_RED):
    """Rising bars on two axes with a trend arrow above them."""
    count = len(heights)
    slot = (x1 - x0 - line * 4) / count
    bar = slot * 0.62
    tops = []
    for i, h in enumerate(heights):
        bx = x0 + line * 4 + i * slot + (slot - bar) / 2
        by = y1 - (y1 - y0) * h
        sk.rect(bx + line, by + line, bx + bar + line, y1, fill=(0, 0, 0, 90))
        sk.rect(bx, by, bx + bar, y1, fill=colours[0])
        sk.rect(bx, by, bx + bar * 0.38, y1, fill=colours[1])
        tops.append((bx + bar / 2, by - line * 4))
    sk.line([(x0 + line, y0), (x0 + line, y1), (x1, y1)], axis, line, joint=None)
    sk.line(tops, arrow, line * 1.3)
    (ax, ay), (bx, by) = tops[-2], tops[-1]
    angle = math.atan2(by - ay, bx - ax)
    size = line * 5
    tip = (bx + math.cos(angle) * size * 0.6, by + math.sin(angle) * size * 0.6)
    left = (bx + math.cos(angle + 2.6) * size, by + math.sin(angle + 2.6) * size)
    right = (bx + math.cos(angle - 2.6) * size, by + math.sin(angle - 2.6) * size)
    sk.polygon([tip, left, right], fill=arrow)


def calculator(sk, x0, y0, x1, y1, digits_font, reading):
    """A desk calculator: dark body, green display, four columns of keys."""
    width, height = x1 - x0, y1 - y0
    unit = width / 20
    sk.rounded(x0 + unit * 0.6, y0 + unit * 0.6, x1 + unit * 0.6, y1 + unit * 0.6, unit * 1.5,
               fill=(0, 0, 0, 120))
    sk.rounded(x0, y0, x1, y1, unit * 1.5, fill=(58, 62, 72), outline=(20, 22, 28), width=unit * 0.4)
    sk.rounded(x0 + unit, y0 + unit, x1 - unit, y0 + height * 0.26, unit * 0.6,
               fill=(28, 30, 36))
    sk.rect(x0 + unit * 2, y0 + unit * 2, x1 - unit * 2, y0 + height * 0.26 - unit,
            fill=(170, 200, 140))
    text_width = sk.text_width(reading, digits_font)
    sk.text(x1 - unit * 2.6 - text_width, y0 + unit * 3.1, reading, digits_font, (30, 48, 30))
    keys_top = y0 + height * 0.31
    cols, rows = 4, 5
    gap = unit * 0.8
    key_w = (width - unit * 2 - gap * (cols - 1)) / cols
    key_h = (y1 - unit - keys_top - gap * (rows - 1)) / rows
    for r in range(rows):
        for c in range(cols):
            kx = x0 + unit + c * (key_w + gap)
            ky = keys_top + r * (key_h + gap)
            if c == 3 and r >= 3:
                colour = (230, 130, 40)           # the "=" key
            elif r == 0 and c == 0:
                colour = (200, 50, 50)            # the clear key
            elif c == 3:
                colour = (150, 156, 170)          # operation keys
            else:
                colour = (226, 228, 232)          # digits
            sk.rounded(kx, ky, kx + key_w, ky + key_h, unit * 0.5, fill=colour,
                       outline=(20, 22, 28), width=unit * 0.25)
            sk.line([(kx + unit * 0.5, ky + key_h * 0.25), (kx + unit * 0.5, ky + key_h - unit * 0.5),
                     (kx + key_w - unit * 0.5, ky + key_h - unit * 0.5)],
                    mix(colour, (0, 0, 0), 0.25), unit * 0.25, joint=None)


def ledger_grid(sk, x0, y0, x1, y1, step, colour, margin_colour):
    """Faint ledger ruling: horizontal rows and a double red margin."""
    y = y0
    while y < y1:
        sk.line([(x0, y), (x1, y)], colour, 0.5)
        y += step
    for x in (x0 + 8, x0 + 10.5):
        sk.line([(x, y0), (x, y1)], margin_colour, 0.5)


def gold_rule(sk, cx, y, half, line):
    """A thin gold rule with a diamond in the middle."""
    sk.line([(cx - half, y), (cx - line * 5, y)], GOLD, line)
    sk.line([(cx + line * 5, y), (cx + half, y)], GOLD, line)
    d = line * 3
    sk.polygon([(cx, y - d), (cx + d, y), (cx, y + d), (cx - d, y)], fill=GOLD_LIGHT)


def embossed_title(sk, cx, y, text, font, spacing=0.0, depth=1.0, stretch=1.0):
    """Gold lettering with a dark drop shadow and a light top edge."""
    sk.text_centered(cx + depth * 1.6, y + depth * 1.6, text, font, (0, 0, 0), spacing, stretch)
    sk.text_centered(cx + depth * 0.7, y + depth * 0.7, text, font, GOLD_SHADOW, spacing, stretch)
    sk.text_centered(cx - depth * 0.35, y - depth * 0.35, text, font, GOLD_LIGHT, spacing, stretch)
    sk.text_centered(cx, y, text, font, GOLD, spacing, stretch)


# ---------------------------------------------------------------------------
# Saving
# ---------------------------------------------------------------------------

def to_palette(image, colours=256):
    """Reduces an RGB picture to a palette of at most `colours` entries
    (median cut with error diffusion, both deterministic) padded to 256."""
    rgb = image.convert("RGB")
    paletted = rgb.quantize(colors=colours, method=Image.Quantize.MEDIANCUT,
                            dither=Image.Dither.FLOYDSTEINBERG)
    palette = paletted.getpalette()[: 3 * colours]
    paletted.putpalette(palette + [0] * (768 - len(palette)))
    return paletted


def save_bmp8(image, path):
    path.parent.mkdir(parents=True, exist_ok=True)
    to_palette(image).save(path, format="BMP")


def save_png(image, path, **options):
    path.parent.mkdir(parents=True, exist_ok=True)
    image.save(path, format="PNG", optimize=False, **options)


# ---------------------------------------------------------------------------
# Main-menu background, 498 x 339
# ---------------------------------------------------------------------------

def make_main_background():
    width, height = 498, 339
    seen_left, seen_top, seen_right, seen_bottom = 41, 26, 469, 265
    cx = (seen_left + seen_right) / 2
    sk = Sketch(width, height, MAROON)
    sk.vertical_gradient(0, 0, width, seen_bottom, DEEP_MAROON, MAROON)
    ledger_grid(sk, seen_left + 5, seen_top + 95, seen_right - 5, seen_bottom - 3, 11,
                (114, 16, 24), (160, 40, 40))

    # title block
    title_font = sk.font(SERIF_BOLD_ITALIC, 40)
    embossed_title(sk, cx, seen_top + 12, "Кальвента", title_font, spacing=1.0, depth=1.2)
    sub_font = sk.font(SANS_CONDENSED_BOLD, 12)
    sk.text_centered(cx, seen_top + 64, "РАСЧЕТ НАЛОГОВЫХ ПЛАТЕЖЕЙ ОПТОВОЙ ФИРМЫ", sub_font,
                     (240, 222, 190), spacing=0.8)
    gold_rule(sk, cx, seen_top + 84, 150, 1.0)

    # the desk scene: tax return with a stamp, growth chart, calculator, coins
    ground = seen_bottom - 14
    document(sk, 68, seen_top + 100, 168, ground + 2, fold=16, rule=1.2, rows=8)
    seal(sk, 140, ground - 26, 22, alpha=175, ink=1.1)

    sk.rounded(184, seen_top + 106, 318, ground - 2, 6, fill=(250, 246, 232),
               outline=GOLD_DARK, width=1.2)
    bar_chart(sk, 194, seen_top + 122, 308, ground - 12, [0.25, 0.4, 0.36, 0.6, 0.82], 1.4)

    calc_font = sk.font(MONO_BOLD, 11)
    calculator(sk, 336, seen_top + 104, 412, ground - 2, calc_font, "35.00")

    coin_stack(sk, 222, ground + 8, 20, 6.5, 4.5, 5)
    coin_stack(sk, 262, ground + 10, 20, 6.5, 4.5, 3)
    coin_font = sk.font(SERIF_BOLD, 17)
    single_coin(sk, 436, ground - 18, 17, coin_font, rim=1.1)

    # a thin gold frame along the visible edges
    sk.rect(seen_left + 4, seen_top + 4, seen_right - 4, seen_bottom - 2,
            outline=mix(GOLD_DARK, MAROON, 0.35), width=1)
    save_bmp8(sk.shrink(), IMAGES / "main_background.bmp")


# ---------------------------------------------------------------------------
# About window picture, 150 x 164
# ---------------------------------------------------------------------------

def make_about_picture():
    width, height = 150, 164
    sk = Sketch(width, height, (236, 233, 224))
    sk.vertical_gradient(0, 0, width, height, (250, 246, 234), (214, 205, 184))
    sk.rect(0, 0, width, height, outline=MAROON, width=2)
    sk.rect(4, 4, width - 4, height - 4, outline=GOLD_DARK, width=0.7)

    label_font = sk.font(SERIF_BOLD_ITALIC, 17)
    sk.text_centered(width / 2 + 0.6, 9.6, "Кальвента", label_font, GOLD_DARK)
    sk.text_centered(width / 2, 9, "Кальвента", label_font, MAROON)
    gold_rule(sk, width / 2, 31, 52, 0.7)

    document(sk, 14, 38, 88, 136, fold=12, rule=1.0, rows=8)
    seal(sk, 66, 114, 15, alpha=180, ink=0.9)
    calc_font = sk.font(MONO_BOLD, 9)
    calculator(sk, 82, 58, 136, 144, calc_font, "12.00")
    coin_stack(sk, 36, 156, 17, 5.5, 4, 4)
    coin_font = sk.font(SERIF_BOLD, 13)
    single_coin(sk, 68, 145, 12, coin_font, rim=0.9)
    save_bmp8(sk.shrink(), IMAGES / "about_picture.bmp")


# ---------------------------------------------------------------------------
# Login splash, drawn at its shown size 525 x 298, stored as 122 x 124
# ---------------------------------------------------------------------------

SPLASH_SIZE = (122, 124)
SPLASH_SHOWN = (525, 298)


def make_splash():
    width, height = SPLASH_SHOWN
    sk = Sketch(width, height, (0, 0, 0), scale=2)
    cx = width / 2

    # a dark panel with gold borders, bright enough to read stretched
    px, py = width / SPLASH_SIZE[0], height / SPLASH_SIZE[1]   # one stored pixel
    sk.vertical_gradient(px, py, width - px, height - py, (44, 0, 8), (96, 0, 4))
    frame(sk, px, py, width - px, height - py, px, py, GOLD)
    frame(sk, 3 * px, 3 * py, width - 3 * px, height - 3 * py, px, py, GOLD_DARK)

    title_font = sk.font(SERIF_BOLD, 66)
    embossed_title(sk, cx, 36, "КАЛЬВЕНТА", title_font, spacing=6, depth=3)
    sub_font = sk.font(SANS_BOLD, 24)
    sk.text_centered(cx, 112, "РАСЧЕТ НАЛОГОВ", sub_font, (245, 228, 200), spacing=9)
    gold_rule(sk, cx, 150, 200, 3)

    # emblem row: coin stack, tax paper with stamp, growth chart
    document(sk, 210, 166, 318, 274, fold=18, rule=3, rows=5, shadow=6)
    seal(sk, 290, 246, 30, alpha=200, ink=3)
    coin_stack(sk, 124, 280, 62, 12, 11, 5, rim=3)
    sk.rounded(352, 168, 474, 274, 10, fill=(250, 246, 232), outline=GOLD, width=3)
    bar_chart(sk, 366, 184, 462, 262, [0.3, 0.5, 0.72, 0.95], 3.5)

    save_bmp8(sk.shrink(SPLASH_SIZE), DATA / "textart.bmp")


def frame(sk, x0, y0, x1, y1, thick_x, thick_y, colour):
    """A rectangular border whose sides may differ in thickness."""
    sk.rect(x0, y0, x1, y0 + thick_y, fill=colour)
    sk.rect(x0, y1 - thick_y, x1, y1, fill=colour)
    sk.rect(x0, y0, x0 + thick_x, y1, fill=colour)
    sk.rect(x1 - thick_x, y0, x1, y1, fill=colour)


def make_splash_text():
    lines = [
        "Кальвента ver3.1 — расчет налоговых платежей оптовой фирмы",
        "Для налоговых инспекторов",
        "Kalventa project",
    ]
    for line in lines:
        assert len(line) <= 100, line
    DATA.mkdir(parents=True, exist_ok=True)
    (DATA / "topozn.txt").write_bytes(b"".join(line.encode("cp1251") + b"\r\n" for line in lines))


# ---------------------------------------------------------------------------
# Program icon: the hicolor theme's sizes and a scalable SVG, one design
# ---------------------------------------------------------------------------

# The icon is described once, as shapes on a 256 x 256 design grid: a desk
# calculator with a gold coin in front of it.  The same shapes are rendered
# to each PNG size (supersampled) and written as the SVG.  Strokes never get
# thinner than about one pixel of the size they are drawn at, and the smallest
# sizes leave out the display's digits and show fewer, larger keys.
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
ICON_GRID = 256
# The stroke widths of the SVG are those of this pixel size.
ICON_SVG_SIZE = 64

ICON_OUTLINE = (24, 26, 32)
ICON_BODY = (84, 90, 104)
ICON_BODY_LIGHT = (140, 150, 170)
ICON_BODY_SHADE = (44, 48, 58)
ICON_DISPLAY = (168, 200, 140)
ICON_DIGITS = (30, 48, 30)
ICON_DIGIT_KEY = (216, 218, 224)
ICON_CLEAR_KEY = (200, 40, 45)
ICON_EQUALS_KEY = (232, 130, 30)
ICON_OPERATION_KEY = (140, 150, 170)
ICON_GOLD_LIGHT = (255, 236, 140)
ICON_GOLD = (232, 176, 36)
ICON_GOLD_DARK = (160, 104, 16)
ICON_GOLD_SHADOW = (92, 56, 4)

# Seven-segment digits: which of the segments a (top), b (top right),
# c (bottom right), d (bottom), e (bottom left), f (top left), g (middle) light.
SEGMENTS = {"3": "abcdg", "5": "acdfg"}


def icon_shapes(pixel):
    """The icon's shapes for a rendering where one pixel is `pixel` design
    units: ("rounded", x0, y0, x1, y1, radius, fill, outline, width),
    ("circle", cx, cy, r, fill, outline, width) and ("polygon", points, fill).
    Outlines lie inside the shape's edge."""
    line = max(6.0, pixel)
    detailed = pixel <= ICON_GRID / 32
    shapes = []

    # calculator body with a lit top-left edge and a shaded bottom-right edge
    shapes.append(("rounded", 22, 6, 186, 250, 18, ICON_BODY, ICON_OUTLINE, line))
    edge = line * 1.2
    shapes.append(("polygon", [(22 + line, 24), (22 + line + edge, 24), (22 + line + edge, 232),
                               (22 + line, 232)], ICON_BODY_LIGHT))
    shapes.append(("polygon", [(40, 6 + line), (168, 6 + line), (168, 6 + line + edge),
                               (40, 6 + line + edge)], ICON_BODY_LIGHT))
    shapes.append(("polygon", [(186 - line - edge, 24), (186 - line, 24), (186 - line, 232),
                               (186 - line - edge, 232)], ICON_BODY_SHADE))

    # display with two digits
    shapes.append(("rounded", 44, 28, 164, 92, 8, ICON_DISPLAY, ICON_BODY_SHADE, max(4.0, pixel)))
    if detailed:
        for x, digit in ((98, "3"), (128, "5")):
            shapes.extend(seven_segment(x, 40, 22, 40, 7, digit, ICON_DIGITS))
    else:
        shapes.append(("polygon", [(96, 54), (150, 54), (150, 66), (96, 66)], ICON_DIGITS))

    # keys: four by four, or three by three at the smallest sizes
    count = 4 if detailed else 3
    left, top, right, bottom = 44, 106, 164, 234
    gap = max(8.0, pixel)
    key_w = (right - left - gap * (count - 1)) / count
    key_h = (bottom - top - gap * (count - 1)) / count
    for row in range(count):
        for col in range(count):
            if row == 0 and col == 0:
                colour = ICON_CLEAR_KEY
            elif col == count - 1:
                colour = ICON_EQUALS_KEY if row == count - 1 else ICON_OPERATION_KEY
            else:
                colour = ICON_DIGIT_KEY
            x = left + col * (key_w + gap)
            y = top + row * (key_h + gap)
            shade = max(4.0, pixel)
            shapes.append(("rounded", x, y + shade, x + key_w, y + key_h + shade, 4,
                           ICON_BODY_SHADE, None, 0))
            shapes.append(("rounded", x, y, x + key_w, y + key_h, 4, colour, None, 0))

    # the coin, face-on, with a raised rim, a light glint and the letter К
    cx, cy, r = 190, 190, 60
    shapes.append(("circle", cx, cy, r, ICON_GOLD, ICON_GOLD_SHADOW, line))
    ring = max(4.0, pixel * 0.75)
    shapes.append(("circle", cx, cy, r * 0.72, None, ICON_GOLD_DARK, ring))
    shapes.append(("polygon", arc_band(cx, cy, r * 0.72 - ring, r * 0.72 - ring * 2.2, 195, 255),
                   ICON_GOLD_LIGHT))
    stem = max(11.0, pixel)
    shapes.append(("polygon", [(cx - 20, cy - 24), (cx - 20 + stem, cy - 24),
                               (cx - 20 + stem, cy + 24), (cx - 20, cy + 24)], ICON_GOLD_SHADOW))
    join = (cx - 20 + stem * 0.8, cy)
    shapes.append(("polygon", thick_segment(join, (cx + 18, cy - 24), stem), ICON_GOLD_SHADOW))
    shapes.append(("polygon", thick_segment(join, (cx + 19, cy + 24), stem), ICON_GOLD_SHADOW))
    return shapes


def seven_segment(x, y, width, height, thick, digit, colour):
    """The lit segments of a seven-segment digit with its top-left corner at x, y."""
    half = height / 2
    bars = {
        "a": (x, y, x + width, y + thick),
        "g": (x, y + half - thick / 2, x + width, y + half + thick / 2),
        "d": (x, y + height - thick, x + width, y + height),
        "f": (x, y, x + thick, y + half + thick / 2),
        "e": (x, y + half - thick / 2, x + thick, y + height),
        "b": (x + width - thick, y, x + width, y + half + thick / 2),
        "c": (x + width - thick, y + half - thick / 2, x + width, y + height),
    }
    shapes = []
    for segment in SEGMENTS[digit]:
        x0, y0, x1, y1 = bars[segment]
        shapes.append(("polygon", [(x0, y0), (x1, y0), (x1, y1), (x0, y1)], colour))
    return shapes


def thick_segment(a, b, width):
    """The four corners of a straight stroke of `width` from a to b."""
    (ax, ay), (bx, by) = a, b
    length = math.hypot(bx - ax, by - ay)
    nx, ny = -(by - ay) / length * width / 2, (bx - ax) / length * width / 2
    return [(ax + nx, ay + ny), (bx + nx, by + ny), (bx - nx, by - ny), (ax - nx, ay - ny)]


def arc_band(cx, cy, outer, inner, start, end, steps=16):
    """A curved band between two radii from angle `start` to `end` (degrees,
    clockwise from the positive x axis, as on screen)."""
    angles = [math.radians(start + (end - start) * i / steps) for i in range(steps + 1)]
    points = [(cx + outer * math.cos(a), cy + outer * math.sin(a)) for a in angles]
    points += [(cx + inner * math.cos(a), cy + inner * math.sin(a)) for a in reversed(angles)]
    return points


def render_icon(size):
    supersample = 8
    sk = Sketch(ICON_GRID, ICON_GRID, (0, 0, 0, 0), scale=size * supersample / ICON_GRID)
    for shape in icon_shapes(ICON_GRID / size):
        kind = shape[0]
        if kind == "rounded":
            _, x0, y0, x1, y1, radius, fill, outline, width = shape
            sk.rounded(x0, y0, x1, y1, radius, fill=fill, outline=outline, width=width)
        elif kind == "circle":
            _, cx, cy, r, fill, outline, width = shape
            sk.ellipse(cx - r, cy - r, cx + r, cy + r, fill=fill, outline=outline, width=width)
        else:
            _, points, fill = shape
            sk.polygon(points, fill=fill)
    return sk.shrink((size, size))


def svg_number(value):
    text = f"{value:.2f}".rstrip("0").rstrip(".")
    return "0" if text == "-0" else text


def svg_colour(colour):
    return "#%02x%02x%02x" % colour


def svg_paint(fill, outline, width):
    fill_text = svg_colour(fill) if fill else "none"
    if not outline:
        return f'fill="{fill_text}"'
    return (f'fill="{fill_text}" stroke="{svg_colour(outline)}" '
            f'stroke-width="{svg_number(width)}"')


def icon_svg():
    """The icon as SVG; outlines are moved inwards by half their width, as
    the PNG renderer draws them inside the shape's edge."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             f'<svg xmlns="http://www.w3.org/2000/svg" width="{ICON_GRID}" height="{ICON_GRID}" '
             f'viewBox="0 0 {ICON_GRID} {ICON_GRID}">',
             '  <title>Kalventa</title>']
    for shape in icon_shapes(ICON_GRID / ICON_SVG_SIZE):
        kind = shape[0]
        if kind == "rounded":
            _, x0, y0, x1, y1, radius, fill, outline, width = shape
            inset = width / 2 if outline else 0
            lines.append(f'  <rect x="{svg_number(x0 + inset)}" y="{svg_number(y0 + inset)}" '
                         f'width="{svg_number(x1 - x0 - 2 * inset)}" '
                         f'height="{svg_number(y1 - y0 - 2 * inset)}" '
                         f'rx="{svg_number(max(0, radius - inset))}" '
                         f'{svg_paint(fill, outline, width)}/>')
        elif kind == "circle":
            _, cx, cy, r, fill, outline, width = shape
            inset = width / 2 if outline else 0
            lines.append(f'  <circle cx="{svg_number(cx)}" cy="{svg_number(cy)}" '
                         f'r="{svg_number(r - inset)}" {svg_paint(fill, outline, width)}/>')
        else:
            _, points, fill = shape
            text = " ".join(f"{svg_number(x)},{svg_number(y)}" for x, y in points)
            lines.append(f'  <polygon points="{text}" {svg_paint(fill, None, 0)}/>')
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def make_icon():
    for size in ICON_SIZES:
        save_png(render_icon(size), ICONS / f"{size}x{size}" / "apps" / "kalventa.png")
    svg = ICONS / "scalable" / "apps" / "kalventa.svg"
    svg.parent.mkdir(parents=True, exist_ok=True)
    svg.write_text(icon_svg(), encoding="utf-8")


# ---------------------------------------------------------------------------
# Button glyphs, 16 x 16 with transparency
# ---------------------------------------------------------------------------

GLYPH = 16
GLYPH_SCALE = 8

CHECK_DARK = (0, 90, 20)
CHECK_FILL = (40, 170, 60)
CHECK_LIGHT = (150, 235, 150)


def glyph_sketch():
    return Sketch(GLYPH, GLYPH, (0, 0, 0, 0), scale=GLYPH_SCALE)


def check_mark(sk, points, body=CHECK_FILL, edge=CHECK_DARK, light=CHECK_LIGHT):
    sk.line(points, edge, 3.4)
    sk.line(points, body, 1.9)
    (x0, y0), (x1, y1), (x2, y2) = points
    sk.line([(x1, y1 - 0.55), (x2 - 0.3, y2 + 0.2)], light, 0.6)


def glyph_ok():
    sk = glyph_sketch()
    check_mark(sk, [(3.2, 8.6), (6.4, 11.8), (12.8, 4.4)])
    return sk.shrink()


def glyph_all():
    sk = glyph_sketch()
    check_mark(sk, [(1.6, 7.6), (4.2, 10.2), (9.4, 3.6)],
               body=(30, 120, 170), edge=(10, 50, 100), light=(150, 200, 240))
    check_mark(sk, [(5.6, 9.6), (8.4, 12.4), (14.2, 5.2)])
    return sk.shrink()


def glyph_close():
    """An open door with an arrow leading out."""
    sk = glyph_sketch()
    sk.rect(1.5, 1.5, 9.5, 15, fill=(40, 34, 30), outline=(20, 14, 10), width=1)
    sk.rect(2.5, 2.5, 8.5, 14, fill=(250, 230, 160))
    sk.polygon([(1.5, 1.5), (6, 3), (6, 15.6), (1.5, 15)], fill=(150, 90, 40),
               outline=(70, 36, 10))
    sk.rect(4.3, 8.5, 5.3, 9.5, fill=GOLD_LIGHT)
    sk.line([(7.5, 8.5), (12.5, 8.5)], (0, 0, 0), 3.2, joint=None)
    sk.line([(7.6, 8.5), (12, 8.5)], (220, 40, 40), 1.6, joint=None)
    sk.polygon([(11.2, 4.6), (15.6, 8.5), (11.2, 12.4)], fill=(220, 40, 40), outline=(90, 0, 0))
    return sk.shrink()


def glyph_ignore():
    """A curved arrow jumping over a bar: skip this one."""
    sk = glyph_sketch()
    sk.rect(7, 8.5, 10, 15, fill=(200, 60, 50), outline=(100, 10, 10), width=0.8)
    cx, cy, rx, ry, end = 8, 11.5, 6, 8, 322
    sk.arc(cx - rx, cy - ry, cx + rx, cy + ry, 200, end, (10, 40, 110), 3.0)
    sk.arc(cx - rx, cy - ry, cx + rx, cy + ry, 200, end + 2, (60, 120, 220), 1.5)
    t = math.radians(end)
    tip_x, tip_y = cx + rx * math.cos(t), cy + ry * math.sin(t)
    dx, dy = -rx * math.sin(t), ry * math.cos(t)
    length = math.hypot(dx, dy)
    dx, dy = dx / length, dy / length
    head = [(tip_x + dx * 3.6, tip_y + dy * 3.6),
            (tip_x - dy * 2.8, tip_y + dx * 2.8),
            (tip_x + dy * 2.8, tip_y - dx * 2.8)]
    sk.polygon(head, fill=(60, 120, 220), outline=(10, 40, 110))
    return sk.shrink()


def glyph_print():
    """A desk printer with a printed sheet coming out."""
    sk = glyph_sketch()
    sk.rect(4, 1, 12, 7, fill=(255, 255, 255), outline=(60, 60, 60), width=0.8)
    sk.rounded(1, 6, 15, 12, 1.2, fill=(168, 172, 182), outline=(40, 42, 50), width=1)
    sk.rect(2, 7, 14, 8, fill=(214, 218, 226))
    sk.rect(11.5, 8.8, 13, 10, fill=(40, 200, 60))
    sk.rect(3.5, 10, 12.5, 15, fill=(255, 255, 255), outline=(60, 60, 60), width=0.8)
    for y in (11.8, 13.4):
        sk.line([(5, y), (11, y)], INK_BLUE, 0.9, joint=None)
    return sk.shrink()


def glyph_save():
    """A floppy disk: keep on disk."""
    sk = glyph_sketch()
    body, edge = (40, 70, 150), (10, 24, 70)
    sk.polygon([(1.5, 1.5), (12.5, 1.5), (14.5, 3.5), (14.5, 14.5), (1.5, 14.5)], fill=body, outline=edge)
    sk.rect(4, 1.5, 11, 6, fill=(214, 218, 226), outline=edge, width=0.6)
    sk.rect(8.5, 2.3, 10, 5.2, fill=(60, 66, 80))
    sk.rect(3.5, 8.5, 12.5, 14.5, fill=(255, 255, 255), outline=edge, width=0.6)
    for y in (10.4, 12.4):
        sk.line([(5, y), (11, y)], INK_BLUE, 0.8, joint=None)
    return sk.shrink()


def glyph_enter():
    """A gold key, the sign of the login."""
    sk = glyph_sketch()
    edge = (90, 56, 4)
    sk.ellipse(0.8, 4, 8, 11.8, fill=GOLD, outline=edge, width=1)
    sk.ellipse(2.6, 6.6, 4.8, 8.8, fill=(0, 0, 0, 0), outline=edge, width=0.9)
    sk.rect(7, 6.7, 15.4, 9.3, fill=GOLD, outline=edge, width=0.9)
    sk.rect(11, 9, 12.6, 12.4, fill=GOLD, outline=edge, width=0.9)
    sk.rect(13.6, 9, 15.4, 11.4, fill=GOLD, outline=edge, width=0.9)
    sk.line([(7.5, 7.5), (14.6, 7.5)], GOLD_LIGHT, 0.6, joint=None)
    sk.arc(1.8, 5, 7, 10.8, 200, 280, GOLD_LIGHT, 0.7)
    return sk.shrink()


def disabled(glyph):
    """The greyed variant: the glyph's dark parts in grey with a white
    relief a pixel down and right, as disabled buttons show their pictures."""
    source = glyph.load()
    shape = Image.new("L", glyph.size, 0)
    mask = shape.load()
    for y in range(glyph.height):
        for x in range(glyph.width):
            r, g, b, a = source[x, y]
            lightness = (r * 299 + g * 587 + b * 114) / 1000
            weight = max(0.0, min(1.0, (200 - lightness) / 80))
            mask[x, y] = round(a * weight)
    result = Image.new("RGBA", glyph.size, (0, 0, 0, 0))
    relief = Image.new("RGBA", glyph.size, (255, 255, 255, 255))
    result.paste(relief, (1, 1), shape)
    grey = Image.new("RGBA", glyph.size, (128, 128, 128, 255))
    result.alpha_composite(Image.composite(grey, Image.new("RGBA", glyph.size, (0, 0, 0, 0)),
                                           shape))
    return result


def make_glyphs():
    for name, draw in (("ok", glyph_ok), ("all", glyph_all), ("close", glyph_close),
                       ("ignore", glyph_ignore), ("print", glyph_print),
                       ("enter", glyph_enter), ("save", glyph_save)):
        glyph = draw()
        save_png(glyph, IMAGES / f"glyph_{name}.png")
        if name in ("print", "enter"):
            save_png(disabled(glyph), IMAGES / f"glyph_{name}_disabled.png")


def main():
    make_main_background()
    make_about_picture()
    make_splash()
    make_splash_text()
    make_icon()
    make_glyphs()


if __name__ == "__main__":
    main()
