#!/usr/bin/env python3
"""Writes the stage's SVG art into this folder: the palette cats, the idle cat, the stage, the record, icons.

The pictures use only what a small SVG rasteriser draws well (paths, ellipses, gradients, strokes), so they
look the same in the game as in a browser. Run it after changing a look; the SVG files are kept in git.
"""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
INK = "#2b1d3a"


def write(name, body, width, height, top=0, left=0):
    # `top` lifts the picture's upper edge above y = 0 (the cats' hats reach there); `top` and `left` below
    # zero cut a part out of a larger drawing (the record's label out of the whole record).
    with open(os.path.join(HERE, name), "w", encoding="utf-8") as f:
        f.write(f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
                f'viewBox="{-left} {-top} {width} {height}">\n{body}\n</svg>\n')


def ear(side, fur, inner, ink=INK):
    # side -1 left, +1 right; mirrored about x = 150.
    def x(v):
        return 150 + side * (v - 150)
    outer = f'M {x(72)} 112 L {x(62)} 22 Q {x(64)} 14 {x(74)} 18 L {x(138)} 66 Z'
    inside = f'M {x(82)} 98 L {x(76)} 42 L {x(122)} 74 Z'
    return (f'<path d="{outer}" fill="{fur}" stroke="{ink}" stroke-width="6" stroke-linejoin="round"/>'
            f'<path d="{inside}" fill="{inner}"/>')


def cat(look):
    fur = look["fur"]
    belly = look.get("belly", fur)
    ink = look.get("ink", INK)
    inner = look.get("inner_ear", "#f7a1b5")
    parts = []
    parts.append('<defs><radialGradient id="shade" cx="50%" cy="35%" r="65%">'
                 '<stop offset="0%" stop-color="#ffffff" stop-opacity="0.28"/>'
                 '<stop offset="100%" stop-color="#000000" stop-opacity="0.12"/></radialGradient></defs>')
    # Shadow on the floor.
    parts.append('<ellipse cx="150" cy="350" rx="110" ry="12" fill="#000000" fill-opacity="0.25"/>')
    # Tail.
    tail = look.get("tail", fur)
    parts.append(f'<path d="M 220 318 C 300 320 300 230 268 196 C 258 186 246 196 254 208 '
                 f'C 276 240 270 296 214 296 Z" fill="{tail}" stroke="{ink}" stroke-width="6" '
                 f'stroke-linejoin="round"/>')
    if look.get("tail_tip"):
        parts.append(f'<path d="M 268 196 C 258 186 246 196 254 208 C 258 214 262 222 265 230 '
                     f'C 280 222 280 206 268 196 Z" fill="{look["tail_tip"]}"/>')
    # Body.
    parts.append(f'<ellipse cx="150" cy="262" rx="88" ry="84" fill="{fur}" stroke="{ink}" stroke-width="6"/>')
    for patch in look.get("body_patches", []):
        parts.append(patch)
    parts.append(f'<ellipse cx="150" cy="282" rx="52" ry="58" fill="{belly}"/>')
    if look.get("bowtie"):
        c = look["bowtie"]
        parts.append(f'<path d="M 150 222 L 112 204 L 112 242 Z M 150 222 L 188 204 L 188 242 Z" fill="{c}" '
                     f'stroke="{ink}" stroke-width="5" stroke-linejoin="round"/>'
                     f'<circle cx="150" cy="222" r="10" fill="{c}" stroke="{ink}" stroke-width="5"/>')
    if look.get("collar"):
        parts.append(f'<path d="M 92 214 Q 150 246 208 214" fill="none" stroke="{look["collar"]}" '
                     f'stroke-width="12" stroke-linecap="round"/>'
                     f'<circle cx="150" cy="236" r="11" fill="#ffd23f" stroke="{ink}" stroke-width="4"/>')
    # Paws.
    paws = look.get("paws", belly)
    for px in (116, 184):
        parts.append(f'<ellipse cx="{px}" cy="336" rx="30" ry="17" fill="{paws}" stroke="{ink}" stroke-width="6"/>'
                     f'<path d="M {px - 8} 330 L {px - 8} 342 M {px + 8} 330 L {px + 8} 342" stroke="{ink}" '
                     f'stroke-width="3" stroke-linecap="round"/>')
    # Ears behind the head.
    ear_fur = look.get("ear_fur", fur)
    parts.append(ear(-1, ear_fur, inner, ink))
    parts.append(ear(1, ear_fur, inner, ink))
    # Head.
    parts.append(f'<ellipse cx="150" cy="140" rx="98" ry="84" fill="{fur}" stroke="{ink}" stroke-width="6"/>')
    for patch in look.get("head_patches", []):
        parts.append(patch)
    parts.append('<ellipse cx="150" cy="140" rx="95" ry="81" fill="url(#shade)"/>')
    if look.get("muzzle"):
        parts.append(f'<ellipse cx="150" cy="178" rx="46" ry="32" fill="{look["muzzle"]}"/>')
    if look.get("stripes"):
        s = look["stripes"]
        parts.append(f'<path d="M 150 60 L 150 92 M 128 63 L 134 90 M 172 63 L 166 90" stroke="{s}" '
                     f'stroke-width="8" stroke-linecap="round"/>'
                     f'<path d="M 56 132 L 82 138 M 54 152 L 80 152 M 244 132 L 218 138 M 246 152 L 220 152" '
                     f'stroke="{s}" stroke-width="7" stroke-linecap="round"/>')
        parts.append(f'<path d="M 82 250 Q 100 256 104 270 M 218 250 Q 200 256 196 270 M 78 286 Q 96 290 100 302 '
                     f'M 222 286 Q 204 290 200 302" fill="none" stroke="{s}" stroke-width="7" stroke-linecap="round"/>')
    # Cheeks.
    parts.append('<ellipse cx="92" cy="176" rx="16" ry="10" fill="#ff7aa8" fill-opacity="0.45"/>'
                 '<ellipse cx="208" cy="176" rx="16" ry="10" fill="#ff7aa8" fill-opacity="0.45"/>')
    # Eyes.
    eye = look.get("eyes", "#7bd389")
    if look.get("sunglasses"):
        g = look["sunglasses"]
        parts.append(f'<path d="M 72 122 L 228 122" stroke="{ink}" stroke-width="7"/>'
                     f'<path d="M 78 120 L 140 120 Q 140 162 110 162 Q 80 162 78 120 Z" fill="{g}" stroke="{ink}" '
                     f'stroke-width="5"/>'
                     f'<path d="M 160 120 L 222 120 Q 220 162 190 162 Q 160 162 160 120 Z" fill="{g}" '
                     f'stroke="{ink}" stroke-width="5"/>'
                     '<path d="M 92 128 L 104 128 M 174 128 L 186 128" stroke="#ffffff" stroke-width="5" '
                     'stroke-linecap="round" stroke-opacity="0.8"/>')
    else:
        for ex in (112, 188):
            parts.append(f'<ellipse cx="{ex}" cy="140" rx="22" ry="26" fill="#ffffff" stroke="{ink}" '
                         f'stroke-width="4"/>'
                         f'<ellipse cx="{ex + 2}" cy="143" rx="15" ry="20" fill="{eye}"/>'
                         f'<ellipse cx="{ex + 2}" cy="145" rx="8" ry="14" fill="{INK}"/>'
                         f'<circle cx="{ex - 5}" cy="132" r="6" fill="#ffffff"/>'
                         f'<circle cx="{ex + 7}" cy="152" r="3" fill="#ffffff"/>')
    # Nose, mouth, whiskers.
    parts.append(f'<path d="M 140 168 L 160 168 L 150 180 Z" fill="#ff6f91" stroke="{ink}" stroke-width="3" '
                 f'stroke-linejoin="round"/>'
                 f'<path d="M 150 180 Q 150 192 136 192 M 150 180 Q 150 192 164 192" fill="none" stroke="{ink}" '
                 f'stroke-width="4" stroke-linecap="round"/>')
    whisker = look.get("whiskers", ink)
    parts.append(f'<path d="M 86 170 L 38 160 M 86 180 L 36 184 M 214 170 L 262 160 M 214 180 L 264 184" '
                 f'stroke="{whisker}" stroke-width="3" stroke-linecap="round"/>')
    for extra in look.get("accessory", []):
        parts.append(extra)
    return "\n".join(parts)


def headphones(color, pad):
    return [f'<path d="M 58 140 Q 58 40 150 40 Q 242 40 242 140" fill="none" stroke="{INK}" stroke-width="22" '
            f'stroke-linecap="round"/>'
            f'<path d="M 58 140 Q 58 40 150 40 Q 242 40 242 140" fill="none" stroke="{color}" stroke-width="12" '
            f'stroke-linecap="round"/>',
            f'<rect x="34" y="112" width="40" height="66" rx="16" fill="{pad}" stroke="{INK}" stroke-width="6"/>'
            f'<rect x="226" y="112" width="40" height="66" rx="16" fill="{pad}" stroke="{INK}" stroke-width="6"/>'
            f'<rect x="44" y="124" width="14" height="42" rx="6" fill="{color}"/>'
            f'<rect x="242" y="124" width="14" height="42" rx="6" fill="{color}"/>']


def top_hat(color, band):
    return [f'<path d="M 88 72 L 212 72 Q 226 72 222 62 L 78 62 Q 74 72 88 72 Z" fill="{color}" stroke="{INK}" '
            f'stroke-width="5" stroke-linejoin="round"/>'
            f'<path d="M 104 64 L 108 2 Q 150 -6 192 2 L 196 64 Z" fill="{color}" stroke="{INK}" stroke-width="6" '
            f'stroke-linejoin="round"/>'
            f'<path d="M 106 48 L 194 48 L 195 62 L 105 62 Z" fill="{band}"/>'
            '<path d="M 120 12 L 122 40" stroke="#ffffff" stroke-opacity="0.35" stroke-width="6" '
            'stroke-linecap="round"/>']


def bow(color, x=205, y=70):
    return [f'<path d="M {x} {y} L {x - 38} {y - 28} Q {x - 48} {y} {x - 38} {y + 28} Z '
            f'M {x} {y} L {x + 38} {y - 28} Q {x + 48} {y} {x + 38} {y + 28} Z" fill="{color}" stroke="{INK}" '
            f'stroke-width="5" stroke-linejoin="round"/>'
            f'<circle cx="{x}" cy="{y}" r="11" fill="{color}" stroke="{INK}" stroke-width="5"/>'
            f'<path d="M {x - 30} {y - 12} L {x - 18} {y - 4}" stroke="#ffffff" stroke-width="4" '
            f'stroke-linecap="round" stroke-opacity="0.6"/>']


def party_hat(color, stripe, pom):
    return [f'<path d="M 112 70 L 164 -6 L 196 64 Z" fill="{color}" stroke="{INK}" stroke-width="6" '
            f'stroke-linejoin="round"/>'
            f'<path d="M 132 42 L 183 36 M 148 18 L 174 15" stroke="{stripe}" stroke-width="9" '
            f'stroke-linecap="round"/>'
            f'<circle cx="164" cy="-2" r="14" fill="{pom}" stroke="{INK}" stroke-width="5"/>']


def crown(color, gem):
    return [f'<path d="M 100 72 L 94 18 L 124 44 L 150 6 L 176 44 L 206 18 L 200 72 Z" fill="{color}" '
            f'stroke="{INK}" stroke-width="6" stroke-linejoin="round"/>'
            f'<circle cx="150" cy="54" r="9" fill="{gem}" stroke="{INK}" stroke-width="3"/>'
            f'<circle cx="118" cy="58" r="6" fill="#7bdff2"/><circle cx="182" cy="58" r="6" fill="#7bdff2"/>']


def beanie(color, cuff, pom):
    return [f'<path d="M 62 92 Q 66 14 150 12 Q 234 14 238 92 Z" fill="{color}" stroke="{INK}" stroke-width="6" '
            f'stroke-linejoin="round"/>'
            f'<rect x="56" y="76" width="188" height="30" rx="14" fill="{cuff}" stroke="{INK}" stroke-width="6"/>'
            f'<path d="M 84 80 L 84 102 M 110 80 L 110 102 M 136 80 L 136 102 M 162 80 L 162 102 M 188 80 L 188 102 '
            f'M 214 80 L 214 102" stroke="{INK}" stroke-width="3" stroke-opacity="0.3"/>'
            f'<circle cx="150" cy="10" r="20" fill="{pom}" stroke="{INK}" stroke-width="6"/>']


def beret(color):
    return [f'<ellipse cx="168" cy="62" rx="78" ry="30" fill="{color}" stroke="{INK}" stroke-width="6" '
            f'transform="rotate(-12 168 62)"/>'
            f'<path d="M 170 34 L 176 16" stroke="{INK}" stroke-width="7" stroke-linecap="round"/>']


def flower(petal, center):
    items = []
    for k in range(5):
        a = 2 * math.pi * k / 5
        items.append(f'<circle cx="{206 + 20 * math.cos(a):.1f}" cy="{66 + 20 * math.sin(a):.1f}" r="15" '
                     f'fill="{petal}" stroke="{INK}" stroke-width="4"/>')
    items.append(f'<circle cx="206" cy="66" r="12" fill="{center}" stroke="{INK}" stroke-width="4"/>')
    return ["".join(items)]


def headband(color, star):
    return [f'<path d="M 60 104 Q 150 40 240 104" fill="none" stroke="{INK}" stroke-width="20" '
            f'stroke-linecap="round"/>'
            f'<path d="M 60 104 Q 150 40 240 104" fill="none" stroke="{color}" stroke-width="11" '
            f'stroke-linecap="round"/>',
            star_path(150, 58, 26, 11, star)]


def star_path(cx, cy, outer, inner, color, stroke=INK, width=5):
    points = []
    for k in range(10):
        r = outer if k % 2 == 0 else inner
        a = -math.pi / 2 + math.pi * k / 5
        points.append(f"{cx + r * math.cos(a):.1f},{cy + r * math.sin(a):.1f}")
    return (f'<polygon points="{" ".join(points)}" fill="{color}" stroke="{stroke}" stroke-width="{width}" '
            f'stroke-linejoin="round"/>')


LOOKS = [
    ("cat_mango.svg", dict(fur="#f59a3b", belly="#ffe2b8", stripes="#c9661a", eyes="#5fd17a",
                           accessory=headphones("#2ec4b6", "#3a2f5b"))),
    ("cat_noir.svg", dict(fur="#2e2a3f", belly="#3d3852", eyes="#ffd23f", ink="#120c1c", inner_ear="#c46b8c",
                          whiskers="#d9d4e8", accessory=top_hat("#1d1a29", "#e63946"))),
    ("cat_snow.svg", dict(fur="#fbf8ff", belly="#ffffff", eyes="#4aa3ff", inner_ear="#ffb3c7",
                          accessory=bow("#ff5fa2"))),
    ("cat_pixel.svg", dict(fur="#9aa3b5", belly="#dfe4ee", stripes="#6b7386", eyes="#ffb347",
                           sunglasses="#1f2a44", collar="#ff4d6d")),
    ("cat_patch.svg", dict(fur="#fffaf0", belly="#ffffff", eyes="#49c06b",
                           head_patches=['<path d="M 60 120 Q 70 64 132 58 Q 118 100 126 140 Q 90 150 60 120 Z" '
                                         'fill="#f28c28"/>',
                                         '<path d="M 168 60 Q 232 64 244 120 Q 214 128 192 108 Q 176 88 168 60 Z" '
                                         'fill="#3b3142"/>'],
                           body_patches=['<path d="M 70 240 Q 90 196 130 200 Q 120 250 84 300 Q 66 280 70 240 Z" '
                                         'fill="#3b3142"/>',
                                         '<path d="M 190 200 Q 232 210 236 262 Q 214 276 196 250 Z" fill="#f28c28"/>'],
                           ear_fur="#f28c28", accessory=party_hat("#8a5cf6", "#ffd23f", "#ff5fa2"))),
    ("cat_mocha.svg", dict(fur="#f3e3c8", belly="#fff4e0", eyes="#3fa9f5", muzzle="#6b4a3a", ear_fur="#6b4a3a",
                           paws="#6b4a3a", tail="#6b4a3a", inner_ear="#b98a76", accessory=beret("#d62f5f"))),
    ("cat_blue.svg", dict(fur="#7d93b8", belly="#a9badb", eyes="#8ee26b", inner_ear="#e39bb5",
                          accessory=beanie("#e63946", "#ffffff", "#ffffff"))),
    ("cat_tux.svg", dict(fur="#26232f", belly="#ffffff", eyes="#ffd23f", muzzle="#ffffff", paws="#ffffff",
                         ink="#120c1c", inner_ear="#c46b8c", whiskers="#aaaaaa", bowtie="#e63946",
                         accessory=crown("#ffc93c", "#e63946"))),
    ("cat_ginger.svg", dict(fur="#e8743b", belly="#ffd9b0", eyes="#6bd6a3", tail_tip="#ffd9b0",
                            accessory=flower("#ffd1dc", "#ffc93c"))),
    ("cat_cocoa.svg", dict(fur="#8a5a44", belly="#c89c7c", stripes="#5e3a2b", eyes="#a6e36b",
                           accessory=headband("#2ec4b6", "#ffd23f"))),
]


def idle_cat():
    ink = "#5b4f7a"
    fur = "#c9c2e3"
    parts = ['<ellipse cx="150" cy="350" rx="110" ry="12" fill="#000000" fill-opacity="0.2"/>',
             f'<path d="M 220 318 C 300 320 300 250 262 240 C 250 238 248 252 258 256 C 276 262 270 300 214 300 Z" '
             f'fill="{fur}" stroke="{ink}" stroke-width="6" stroke-linejoin="round"/>',
             f'<ellipse cx="150" cy="266" rx="88" ry="80" fill="{fur}" stroke="{ink}" stroke-width="6"/>',
             '<ellipse cx="150" cy="284" rx="52" ry="54" fill="#e4def5"/>']
    for px in (116, 184):
        parts.append(f'<ellipse cx="{px}" cy="336" rx="30" ry="17" fill="#e4def5" stroke="{ink}" stroke-width="6"/>')
    parts.append(ear(-1, fur, "#e8b9cf", ink))
    parts.append(ear(1, fur, "#e8b9cf", ink))
    parts.append(f'<ellipse cx="150" cy="144" rx="98" ry="82" fill="{fur}" stroke="{ink}" stroke-width="6"/>')
    # Closed, dreaming eyes and a small smile.
    parts.append(f'<path d="M 92 146 Q 112 162 132 146 M 168 146 Q 188 162 208 146" fill="none" stroke="{ink}" '
                 f'stroke-width="6" stroke-linecap="round"/>'
                 '<ellipse cx="92" cy="178" rx="16" ry="10" fill="#ff9cc0" fill-opacity="0.5"/>'
                 '<ellipse cx="208" cy="178" rx="16" ry="10" fill="#ff9cc0" fill-opacity="0.5"/>'
                 f'<path d="M 142 170 L 158 170 L 150 180 Z" fill="#f4a3bd" stroke="{ink}" stroke-width="3" '
                 f'stroke-linejoin="round"/>'
                 f'<path d="M 150 180 Q 150 190 138 190 M 150 180 Q 150 190 162 190" fill="none" stroke="{ink}" '
                 f'stroke-width="4" stroke-linecap="round"/>'
                 f'<path d="M 86 172 L 42 164 M 214 172 L 258 164" stroke="{ink}" stroke-width="3" '
                 f'stroke-linecap="round"/>')
    # A little "z z" of a cat waiting for the music.
    parts.append(f'<path d="M 226 40 L 250 40 L 226 64 L 250 64" fill="none" stroke="#ffffff" stroke-width="7" '
                 f'stroke-linecap="round" stroke-linejoin="round"/>'
                 f'<path d="M 258 4 L 274 4 L 258 20 L 274 20" fill="none" stroke="#ffffff" stroke-width="5" '
                 f'stroke-linecap="round" stroke-linejoin="round" stroke-opacity="0.8"/>')
    return "\n".join(parts)


def background():
    w, h = 1080, 1920
    p = ['<defs>'
         '<linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">'
         '<stop offset="0%" stop-color="#1b0f3b"/><stop offset="55%" stop-color="#4a1f6e"/>'
         '<stop offset="100%" stop-color="#7a2d7c"/></linearGradient>'
         '<linearGradient id="floor" x1="0" y1="0" x2="0" y2="1">'
         '<stop offset="0%" stop-color="#c9793b"/><stop offset="100%" stop-color="#7c3f1d"/></linearGradient>'
         '<linearGradient id="curtain" x1="0" y1="0" x2="1" y2="0">'
         '<stop offset="0%" stop-color="#7d0f2a"/><stop offset="50%" stop-color="#d4264f"/>'
         '<stop offset="100%" stop-color="#7d0f2a"/></linearGradient>'
         '<linearGradient id="beam" x1="0" y1="0" x2="0" y2="1">'
         '<stop offset="0%" stop-color="#fff7c2" stop-opacity="0.55"/>'
         '<stop offset="100%" stop-color="#fff7c2" stop-opacity="0"/></linearGradient>'
         '<radialGradient id="glow" cx="50%" cy="50%" r="50%">'
         '<stop offset="0%" stop-color="#ff9ee6" stop-opacity="0.55"/>'
         '<stop offset="100%" stop-color="#ff9ee6" stop-opacity="0"/></radialGradient>'
         '<linearGradient id="front" x1="0" y1="0" x2="0" y2="1">'
         '<stop offset="0%" stop-color="#5a2a12"/><stop offset="100%" stop-color="#2a1208"/></linearGradient>'
         '</defs>',
         f'<rect width="{w}" height="{h}" fill="url(#sky)"/>',
         '<ellipse cx="540" cy="760" rx="620" ry="360" fill="url(#glow)"/>']
    # Stars.
    stars = [(90, 300), (210, 190), (330, 420), (470, 250), (610, 360), (760, 210), (880, 400), (990, 280),
             (150, 560), (930, 600), (420, 620), (700, 560)]
    for i, (x, y) in enumerate(stars):
        r = 5 + (i * 7) % 6
        p.append(f'<circle cx="{x}" cy="{y}" r="{r}" fill="#fff3b0" fill-opacity="{0.45 + (i % 3) * 0.2:.2f}"/>')
    # Spotlight beams from the top.
    for x0, x1, x2 in ((120, 300, 560), (960, 520, 780), (540, 380, 700)):
        p.append(f'<path d="M {x0 - 30} 120 L {x0 + 30} 120 L {x2} 1380 L {x1} 1380 Z" fill="url(#beam)"/>')
    # Back wall of the stage, a light strip and the floor.
    p.append('<path d="M 0 1000 L 1080 1000 L 1080 1060 L 0 1060 Z" fill="#2d1747"/>')
    for i in range(12):
        x = 45 + i * 90
        color = ["#ffd23f", "#ff5fa2", "#2ec4b6", "#8a5cf6"][i % 4]
        p.append(f'<circle cx="{x}" cy="1030" r="12" fill="{color}"/>'
                 f'<circle cx="{x}" cy="1030" r="22" fill="{color}" fill-opacity="0.25"/>')
    p.append('<path d="M 0 1060 L 1080 1060 L 1080 1420 L 0 1420 Z" fill="url(#floor)"/>')
    for i in range(1, 7):
        y = 1060 + i * 56
        p.append(f'<path d="M 0 {y} L 1080 {y}" stroke="#6d3416" stroke-width="4" stroke-opacity="0.55"/>')
    for i in range(12):
        x = 40 + i * 95 + (i % 2) * 40
        row = i % 6
        y = 1060 + row * 56
        p.append(f'<path d="M {x} {y} L {x} {y + 56}" stroke="#6d3416" stroke-width="4" stroke-opacity="0.45"/>')
    p.append('<path d="M 0 1420 L 1080 1420 L 1080 1470 L 0 1470 Z" fill="url(#front)"/>'
             '<path d="M 0 1420 L 1080 1420" stroke="#ffcf7a" stroke-width="6" stroke-opacity="0.8"/>')
    # Curtains at the sides and the valance on top.
    p.append('<path d="M 0 0 L 150 0 Q 120 500 190 1000 Q 150 1080 100 1100 Q 40 1060 0 1100 Z" '
             'fill="url(#curtain)"/>'
             '<path d="M 1080 0 L 930 0 Q 960 500 890 1000 Q 930 1080 980 1100 Q 1040 1060 1080 1100 Z" '
             'fill="url(#curtain)"/>'
             '<path d="M 40 0 Q 30 500 80 1060 M 1040 0 Q 1050 500 1000 1060" stroke="#5c0a1f" stroke-width="10" '
             'fill="none" stroke-opacity="0.5"/>')
    scallops = " ".join(f"Q {60 + 120 * i} 210 {120 + 120 * i} 150" for i in range(9))
    p.append(f'<path d="M 0 0 L 1080 0 L 1080 150 {scallops} L 0 150 Z" fill="url(#curtain)"/>'
             '<path d="M 0 150 L 1080 150" stroke="#ffc93c" stroke-width="8"/>')
    # Bunting.
    flags = []
    for i in range(11):
        x = 20 + i * 100
        color = ["#ffd23f", "#2ec4b6", "#ff5fa2", "#8a5cf6"][i % 4]
        flags.append(f'<path d="M {x} 232 L {x + 80} 232 L {x + 40} 300 Z" fill="{color}" stroke="#2b1d3a" '
                     f'stroke-width="3" stroke-linejoin="round"/>')
    p.append('<path d="M 0 224 Q 540 262 1080 224" stroke="#2b1d3a" stroke-width="5" fill="none"/>')
    p.extend(flags)
    # The bottom area that holds the palette.
    p.append('<path d="M 0 1470 L 1080 1470 L 1080 1920 L 0 1920 Z" fill="#24123d"/>')
    for i in range(14):
        x = i * 80
        p.append(f'<circle cx="{x + 40}" cy="1890" r="6" fill="#ffffff" fill-opacity="0.08"/>')
    return "\n".join(p)


# The record is two pictures: the disc, which looks the same at any angle and stays still (its sheen is a
# reflection of the light, which stays put while a real record turns), and the label, which turns on it. The
# label is cut out of the record's own 600 x 600 drawing, so drawn over the disc in a square of
# RECORD_LABEL_SIZE / 600 of the disc's size about its centre it lands exactly where it belongs.
RECORD_SIZE = 600
RECORD_LABEL_RADIUS = 100
RECORD_LABEL_STROKE = 6
# The label's outer edge: its circle and half of its rim's stroke.
RECORD_LABEL_SIZE = 2 * (RECORD_LABEL_RADIUS + RECORD_LABEL_STROKE // 2)


def record():
    p = ['<defs><radialGradient id="vinyl" cx="50%" cy="50%" r="50%">'
         '<stop offset="0%" stop-color="#3a3350"/><stop offset="100%" stop-color="#141020"/></radialGradient>'
         '<linearGradient id="sheen" x1="0" y1="0" x2="1" y2="1">'
         '<stop offset="0%" stop-color="#ffffff" stop-opacity="0"/>'
         '<stop offset="50%" stop-color="#ffffff" stop-opacity="0.22"/>'
         '<stop offset="100%" stop-color="#ffffff" stop-opacity="0"/></linearGradient></defs>',
         '<circle cx="300" cy="300" r="292" fill="url(#vinyl)" stroke="#0b0812" stroke-width="8"/>']
    for r in range(110, 285, 16):
        p.append(f'<circle cx="300" cy="300" r="{r}" fill="none" stroke="#5a5170" stroke-width="2" '
                 f'stroke-opacity="0.55"/>')
    p.append('<path d="M 300 300 L 520 80 A 300 300 0 0 1 560 130 Z" fill="url(#sheen)"/>'
             '<path d="M 300 300 L 80 520 A 300 300 0 0 1 40 470 Z" fill="url(#sheen)"/>')
    return "\n".join(p)


def record_label():
    # In the record's coordinates, centred on (300, 300); transparent outside its circle.
    r = RECORD_LABEL_RADIUS
    w = RECORD_LABEL_STROKE
    p = [f'<circle cx="300" cy="300" r="{r}" fill="#ff5fa2" stroke="#2b1d3a" stroke-width="{w}"/>'
         f'<path d="M 300 {300 - r} A {r} {r} 0 0 1 {300 + r} 300 L 300 300 Z" fill="#ffd23f"/>'
         f'<path d="M 300 {300 + r} A {r} {r} 0 0 1 {300 - r} 300 L 300 300 Z" fill="#ffd23f"/>'
         f'<circle cx="300" cy="300" r="{r}" fill="none" stroke="#2b1d3a" stroke-width="{w}"/>']
    # A cat face on the label so the spin shows.
    p.append('<path d="M 262 262 L 258 222 L 286 248 Z M 338 262 L 342 222 L 314 248 Z" fill="#2b1d3a"/>'
             '<circle cx="300" cy="300" r="18" fill="#2b1d3a"/><circle cx="300" cy="300" r="7" fill="#ffffff"/>')
    return "\n".join(p)


def record_arm():
    return ('<circle cx="60" cy="60" r="46" fill="#b9b3c9" stroke="#2b1d3a" stroke-width="6"/>'
            '<circle cx="60" cy="60" r="20" fill="#6d6585"/>'
            '<path d="M 60 60 L 92 300 L 120 360" fill="none" stroke="#2b1d3a" stroke-width="20" '
            'stroke-linecap="round" stroke-linejoin="round"/>'
            '<path d="M 60 60 L 92 300 L 120 360" fill="none" stroke="#e6e1f2" stroke-width="10" '
            'stroke-linecap="round" stroke-linejoin="round"/>'
            '<rect x="98" y="346" width="44" height="60" rx="8" fill="#ff5fa2" stroke="#2b1d3a" stroke-width="6" '
            'transform="rotate(-25 120 376)"/>')


def round_button(inner, fill="#ffd23f", rim="#ff9f1c"):
    return (f'<circle cx="100" cy="104" r="88" fill="{rim}" stroke="{INK}" stroke-width="8"/>'
            f'<circle cx="100" cy="96" r="80" fill="{fill}"/>'
            '<path d="M 48 66 Q 100 26 152 66" fill="none" stroke="#ffffff" stroke-width="10" '
            'stroke-linecap="round" stroke-opacity="0.55"/>' + inner)


def reset_icon():
    return round_button('<path d="M 142 104 A 44 44 0 1 1 126 62" fill="none" stroke="#2b1d3a" stroke-width="16" '
                        'stroke-linecap="round"/>'
                        '<path d="M 110 36 L 146 56 L 112 82 Z" fill="#2b1d3a" stroke="#2b1d3a" stroke-width="8" '
                        'stroke-linejoin="round"/>')


def export_icon():
    # An arrow down into a tray: the mix saved to a file.
    return round_button('<path d="M 100 44 L 100 116" stroke="#2b1d3a" stroke-width="16" stroke-linecap="round"/>'
                        '<path d="M 70 92 L 100 124 L 130 92" fill="none" stroke="#2b1d3a" stroke-width="16" '
                        'stroke-linecap="round" stroke-linejoin="round"/>'
                        '<path d="M 52 124 L 52 148 L 148 148 L 148 124" fill="none" stroke="#2b1d3a" '
                        'stroke-width="14" stroke-linecap="round" stroke-linejoin="round"/>',
                        fill="#7ee0c3", rim="#2a9d8f")


def share_icon():
    # Three joined dots: the stage passed on as a code.
    return round_button('<path d="M 132 58 L 70 100 L 132 142" fill="none" stroke="#2b1d3a" stroke-width="12" '
                        'stroke-linecap="round"/>'
                        '<circle cx="134" cy="58" r="20" fill="#2b1d3a"/><circle cx="66" cy="100" r="20" '
                        'fill="#2b1d3a"/><circle cx="134" cy="142" r="20" fill="#2b1d3a"/>',
                        fill="#ffc36b", rim="#f08a24")


def record_icon(on):
    # A red dot to start recording the jam; a square to stop it.
    mark = ('<rect x="70" y="66" width="60" height="60" rx="10" fill="#2b1d3a"/>' if on else
            '<circle cx="100" cy="96" r="36" fill="#e63946" stroke="#2b1d3a" stroke-width="8"/>')
    return round_button(mark, fill="#ffb3b8" if on else "#f4f0ff", rim="#e63946" if on else "#b8b2c8")


def drag_glow():
    # The soft light behind a dragged cat.
    return ('<defs><radialGradient id="glow" cx="50%" cy="50%" r="50%"><stop offset="0%" stop-color="#fff6d8" '
            'stop-opacity="0.95"/><stop offset="55%" stop-color="#ffe9a8" stop-opacity="0.6"/><stop offset="100%" '
            'stop-color="#ffd23f" stop-opacity="0"/></radialGradient></defs>'
            '<circle cx="100" cy="100" r="100" fill="url(#glow)"/>')


def speaker(off):
    body = ('<path d="M 50 78 L 76 78 L 108 50 L 108 146 L 76 118 L 50 118 Z" fill="#2b1d3a" '
            'stroke="#2b1d3a" stroke-width="8" stroke-linejoin="round"/>')
    if off:
        extra = ('<path d="M 126 72 L 166 124 M 166 72 L 126 124" stroke="#e63946" stroke-width="14" '
                 'stroke-linecap="round"/>')
        return round_button(body + extra, fill="#b8b2c8", rim="#8c84a3")
    extra = ('<path d="M 126 74 Q 144 98 126 122 M 144 58 Q 174 98 144 138" fill="none" stroke="#2b1d3a" '
             'stroke-width="11" stroke-linecap="round"/>')
    return round_button(body + extra, fill="#7bdff2", rim="#2ec4b6")


def note(off):
    body = ('<path d="M 84 132 L 84 52 L 144 40 L 144 118" fill="none" stroke="#2b1d3a" stroke-width="12" '
            'stroke-linejoin="round"/>'
            '<ellipse cx="70" cy="134" rx="20" ry="15" fill="#2b1d3a"/>'
            '<ellipse cx="130" cy="120" rx="20" ry="15" fill="#2b1d3a"/>')
    if off:
        extra = '<path d="M 46 46 L 156 150" stroke="#e63946" stroke-width="14" stroke-linecap="round"/>'
        return round_button(body + extra, fill="#b8b2c8", rim="#8c84a3")
    return round_button(body, fill="#ffa8d8", rim="#ff5fa2")


def arrow(direction):
    if direction < 0:
        path = 'M 112 52 L 72 100 L 112 148'
    else:
        path = 'M 88 52 L 128 100 L 88 148'
    return round_button(f'<path d="{path}" fill="none" stroke="#2b1d3a" stroke-width="20" stroke-linecap="round" '
                        f'stroke-linejoin="round"/>', fill="#c6b8ff", rim="#8a5cf6")


def sparkle():
    return star_path(64, 64, 60, 22, "#ffffff", stroke="#ffffff", width=2)


def ring():
    return ('<defs><radialGradient id="r" cx="50%" cy="50%" r="50%">'
            '<stop offset="0%" stop-color="#fff6c9" stop-opacity="0"/>'
            '<stop offset="70%" stop-color="#fff6c9" stop-opacity="0.15"/>'
            '<stop offset="86%" stop-color="#ffe27a" stop-opacity="0.9"/>'
            '<stop offset="100%" stop-color="#ffe27a" stop-opacity="0"/></radialGradient></defs>'
            '<circle cx="128" cy="128" r="128" fill="url(#r)"/>')


def spot():
    return ('<defs><radialGradient id="s" cx="50%" cy="50%" r="50%">'
            '<stop offset="0%" stop-color="#fff7c2" stop-opacity="0.85"/>'
            '<stop offset="60%" stop-color="#ffd36b" stop-opacity="0.45"/>'
            '<stop offset="100%" stop-color="#ffd36b" stop-opacity="0"/></radialGradient></defs>'
            '<ellipse cx="150" cy="50" rx="150" ry="50" fill="url(#s)"/>')


def tile():
    return ('<defs><linearGradient id="t" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0%" stop-color="#7b4fd6"/><stop offset="100%" stop-color="#4b2a96"/>'
            '</linearGradient></defs>'
            '<rect x="6" y="10" width="228" height="228" rx="40" fill="#1a0d33" fill-opacity="0.6"/>'
            '<rect x="6" y="4" width="228" height="226" rx="40" fill="url(#t)" stroke="#c6b8ff" stroke-width="6"/>'
            '<path d="M 40 30 L 200 30" stroke="#ffffff" stroke-width="10" stroke-linecap="round" '
            'stroke-opacity="0.25"/>')


def panel():
    return ('<defs><linearGradient id="p" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0%" stop-color="#3d2170"/><stop offset="100%" stop-color="#2a1452"/>'
            '</linearGradient></defs>'
            '<rect x="8" y="8" width="1024" height="384" rx="56" fill="url(#p)" stroke="#ffc93c" stroke-width="8"/>'
            '<rect x="28" y="28" width="984" height="344" rx="40" fill="none" stroke="#ffffff" stroke-width="3" '
            'stroke-opacity="0.15"/>')


def turntable_deck():
    # 600 x 500; the record sits on the platter at (260, 250), the arm's base near (540, 110).
    p = ['<defs><linearGradient id="d" x1="0" y1="0" x2="0" y2="1">'
         '<stop offset="0%" stop-color="#6a3fb0"/><stop offset="100%" stop-color="#3b1f73"/></linearGradient>'
         '<radialGradient id="w" cx="50%" cy="50%" r="50%">'
         '<stop offset="0%" stop-color="#1a0f2e"/><stop offset="100%" stop-color="#2c1a4d"/></radialGradient>'
         '</defs>',
         '<rect x="10" y="22" width="580" height="470" rx="56" fill="#1a0d33" fill-opacity="0.55"/>',
         '<rect x="10" y="10" width="580" height="470" rx="56" fill="url(#d)" stroke="#2b1d3a" stroke-width="8"/>',
         '<rect x="26" y="24" width="548" height="20" rx="10" fill="#ffffff" fill-opacity="0.12"/>',
         '<circle cx="260" cy="250" r="228" fill="url(#w)" stroke="#24123d" stroke-width="6"/>',
         '<circle cx="260" cy="250" r="236" fill="none" stroke="#ffc93c" stroke-width="4" stroke-opacity="0.6"/>']
    for i, color in enumerate(("#ff5fa2", "#2ec4b6", "#ffd23f")):
        p.append(f'<circle cx="{530}" cy="{300 + i * 52}" r="18" fill="{color}" stroke="#2b1d3a" stroke-width="5"/>'
                 f'<circle cx="{525}" cy="{295 + i * 52}" r="5" fill="#ffffff" fill-opacity="0.6"/>')
    p.append('<rect x="490" y="440" width="80" height="14" rx="7" fill="#24123d"/>'
             '<rect x="490" y="440" width="52" height="14" rx="7" fill="#2ec4b6"/>')
    return "\n".join(p)


def title_plate():
    return ('<path d="M 40 20 L 660 20 L 700 80 L 660 140 L 40 140 L 0 80 Z" fill="#ffc93c" stroke="#2b1d3a" '
            'stroke-width="8" stroke-linejoin="round"/>'
            '<path d="M 52 34 L 648 34 L 682 80 L 648 126 L 52 126 L 18 80 Z" fill="#ff5fa2" stroke="#2b1d3a" '
            'stroke-width="4" stroke-linejoin="round"/>')


def main():
    for name, look in LOOKS:
        write(name, cat(look), 300, 400, top=40)
    write("cat_idle.svg", idle_cat(), 300, 400, top=40)
    write("stage_background.svg", background(), 1080, 1920)
    write("record.svg", record(), RECORD_SIZE, RECORD_SIZE)
    label_corner = (RECORD_SIZE - RECORD_LABEL_SIZE) // 2
    write("record_label.svg", record_label(), RECORD_LABEL_SIZE, RECORD_LABEL_SIZE, top=-label_corner,
          left=-label_corner)
    write("record_arm.svg", record_arm(), 180, 420)
    write("icon_reset.svg", reset_icon(), 200, 200)
    write("icon_export.svg", export_icon(), 200, 200)
    write("icon_share.svg", share_icon(), 200, 200)
    write("icon_record.svg", record_icon(False), 200, 200)
    write("icon_record_stop.svg", record_icon(True), 200, 200)
    write("drag_glow.svg", drag_glow(), 200, 200)
    write("icon_sound_on.svg", speaker(False), 200, 200)
    write("icon_sound_off.svg", speaker(True), 200, 200)
    write("icon_music_on.svg", note(False), 200, 200)
    write("icon_music_off.svg", note(True), 200, 200)
    write("arrow_left.svg", arrow(-1), 200, 200)
    write("arrow_right.svg", arrow(1), 200, 200)
    write("sparkle.svg", sparkle(), 128, 128)
    write("ring.svg", ring(), 256, 256)
    write("spot.svg", spot(), 300, 100)
    write("palette_tile.svg", tile(), 240, 240)
    write("palette_panel.svg", panel(), 1040, 400)
    write("title_plate.svg", title_plate(), 700, 160)
    write("turntable_deck.svg", turntable_deck(), 600, 500)


if __name__ == "__main__":
    main()
