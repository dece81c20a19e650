#!/usr/bin/env python3
"""Writes the client's SVG icons, brand images and flags into assets/.

The icons share one design language: a 24 × 24 grid, 2 px strokes with square
caps and mitred joins, corner radii of at most 2, drawn in black (the client
tints them). Everything stays within SVG Tiny 1.2: no arcs in paths, no
filters, masks or style sheets. Run from the repository root; the output is
committed, so the client's build never runs this.
"""
import math
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
STROKE = 'fill="none" stroke="#000000" stroke-width="2" stroke-linecap="square" stroke-linejoin="miter"'


def fmt(v):
    return ("%.3f" % v).rstrip("0").rstrip(".")


def arc(cx, cy, r, start_deg, end_deg, move=True):
    """Path data of a circular arc (clockwise on screen) as cubic segments."""
    parts = []
    total = end_deg - start_deg
    steps = max(1, int(math.ceil(abs(total) / 90.0)))
    step = math.radians(total / steps)
    a = math.radians(start_deg)
    k = 4.0 / 3.0 * math.tan(step / 4.0)
    x0, y0 = cx + r * math.cos(a), cy + r * math.sin(a)
    if move:
        parts.append("M%s %s" % (fmt(x0), fmt(y0)))
    for _ in range(steps):
        b = a + step
        x1, y1 = cx + r * math.cos(b), cy + r * math.sin(b)
        c1 = (x0 - k * r * math.sin(a), y0 + k * r * math.cos(a))
        c2 = (x1 + k * r * math.sin(b), y1 - k * r * math.cos(b))
        parts.append("C%s %s %s %s %s %s" % tuple(fmt(v) for v in (*c1, *c2, x1, y1)))
        a, x0, y0 = b, x1, y1
    return "".join(parts)


def arc_arrow(cx, cy, r, start_deg, end_deg, head=4.0):
    """An arc with an open arrowhead at its end, pointing along the arc."""
    end = math.radians(end_deg)
    tip = (cx + r * math.cos(end), cy + r * math.sin(end))
    sign = 1 if end_deg > start_deg else -1
    direction = (-math.sin(end) * sign, math.cos(end) * sign)
    wings = []
    for turn in (math.radians(150), math.radians(-150)):
        dx = direction[0] * math.cos(turn) - direction[1] * math.sin(turn)
        dy = direction[0] * math.sin(turn) + direction[1] * math.cos(turn)
        wings.append((tip[0] + head * dx, tip[1] + head * dy))
    return ('<path d="%s"/><path d="M%s %sL%s %sL%s %s"/>'
            % (arc(cx, cy, r, start_deg, end_deg), fmt(wings[0][0]), fmt(wings[0][1]), fmt(tip[0]), fmt(tip[1]),
               fmt(wings[1][0]), fmt(wings[1][1])))


def icon(body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" '
            'width="24" height="24" viewBox="0 0 24 24">\n%s\n</svg>\n' % body)


def s(inner):
    return '<g %s>%s</g>' % (STROKE, inner)


POWER = ('<path d="%s"/><path d="M12 3V11"/>' % arc(12, 13, 7.5, -50, 230))
CHECK_HOLE = "M6.116 12.884L10.5 17.268L17.884 9.884L16.116 8.116L10.5 13.732L7.884 11.116Z"
ROUNDED_SQUARE = "M5 3H19Q21 3 21 5V19Q21 21 19 21H5Q3 21 3 19V5Q3 3 5 3Z"

ICONS = {
    "chat": s('<path d="M4 4H20V16H9L4 20Z"/><path d="M8 9H16"/><path d="M8 12H13"/>'),
    "checkbox_off": s('<rect x="4" y="4" width="16" height="16" rx="2"/>'),
    "checkbox_on": '<path fill="#000000" fill-rule="evenodd" d="%s %s"/>' % (ROUNDED_SQUARE, CHECK_HOLE),
    "check": s('<path d="M5 12.5L10 17.5L19 8.5"/>'),
    "chevron_right": s('<path d="M9 5L16 12L9 19"/>'),
    "arrow_left": s('<path d="M20 12H5"/><path d="M11 6L5 12L11 18"/>'),
    "circle_power": s('<circle cx="12" cy="12" r="10"/><path d="%s"/><path d="M12 6V12"/>'
                      % arc(12, 13, 5, -50, 230)),
    "power_off": s(POWER),
    "close": s('<path d="M6 6L18 18"/><path d="M18 6L6 18"/>'),
    "window_close": s('<path d="M5 5L19 19"/><path d="M19 5L5 19"/>'),
    "window_minimize": s('<path d="M5 12H19"/>'),
    "copy": s('<rect x="9" y="9" width="11" height="11"/><path d="M15 5V4H4V15H5"/>'),
    "external_link": s('<path d="M14 4H20V10"/><path d="M20 4L11 13"/><path d="M18 14V20H4V6H10"/>'),
    "globe_sync": s('<circle cx="12" cy="12" r="5.5"/><path d="M6.5 12H17.5"/>'
                    '<path d="M12 6.5Q14.5 9 14.5 12Q14.5 15 12 17.5Q9.5 15 9.5 12Q9.5 9 12 6.5Z"/>'
                    + arc_arrow(12, 12, 10, 200, 320, 3) + arc_arrow(12, 12, 10, 20, 140, 3)),
    "key": s('<circle cx="8" cy="12" r="4"/><path d="M12 12H21"/><path d="M17 12V15"/><path d="M21 12V16"/>'),
    "logout": s('<path d="M10 4H4V20H10"/><path d="M9 12H20"/><path d="M16 8L20 12L16 16"/>'),
    "mail": s('<rect x="3" y="5" width="18" height="14"/><path d="M3 6L12 13L21 6"/>'),
    "nav_home": s('<path d="M4 10L12 4L20 10V20H4Z"/><path d="M10 20V14H14V20"/>'),
    "nav_locations": s('<path d="M12 21L6 13Q4.5 10.5 5 8Q6 3 12 3Q18 3 19 8Q19.5 10.5 18 13Z"/>'
                       '<rect x="10" y="7" width="4" height="4"/>'),
    "nav_settings": s('<path d="M4 7H20"/><path d="M4 17H20"/>')
                    + '<rect x="7" y="4" width="5" height="6" fill="#000000"/>'
                      '<rect x="13" y="14" width="5" height="6" fill="#000000"/>',
    "nav_split": s('<path d="M3 12H9L15 6H20"/><path d="M9 12L15 18H20"/>'
                   '<path d="M17 3L20 6L17 9"/><path d="M17 15L20 18L17 21"/>'),
    "pointer_down": s('<path d="M12 4V19"/><path d="M6 13L12 19L18 13"/>'),
    "refresh": s(arc_arrow(12, 12, 8, 0, 290, 4.5)),
    "send": s('<path d="M3 11L21 3L13 21L11 13Z"/><path d="M11 13L21 3"/>'),
    "trash": s('<path d="M4 6H20"/><path d="M6 6L7 21H17L18 6"/><path d="M9 6V3H15V6"/>'
               '<path d="M10 10V17"/><path d="M14 10V17"/>'),
    "telegram": s('<path d="M3 11L21 4L17 20L11 15Z"/><path d="M11 15L21 4"/><path d="M11 15V20L14 17.5"/>'),
    "auth_success": s('<circle cx="12" cy="12" r="10"/><path d="M7 12.5L10.5 16L17 9.5"/>'),
    "auth_error": s('<circle cx="12" cy="12" r="10"/><path d="M8.5 8.5L15.5 15.5"/><path d="M15.5 8.5L8.5 15.5"/>'),
    "search": s('<circle cx="10.5" cy="10.5" r="6.5"/><path d="M15.5 15.5L20 20"/>'),
    "eye": s('<path d="M2 12Q12 1 22 12Q12 23 2 12Z"/><rect x="9.5" y="9.5" width="5" height="5"/>'),
    "eye_off": s('<path d="M2 12Q12 1 22 12Q12 23 2 12Z"/><rect x="9.5" y="9.5" width="5" height="5"/>'
                 '<path d="M4 4L20 20"/>'),
    "plus": s('<path d="M12 5V19"/><path d="M5 12H19"/>'),
}

# --- Brand ---------------------------------------------------------------
# The mark: a 4 × 4 grid of squares with an "N" stepping through it, in the
# theme's purples. The wordmark: "NORVA" in square block letters on a 5-row
# grid, "ZORUDIR" below it in the vertical form.
PURPLE, DEEP, LIGHT, SOFT = "#9747FF", "#6B00F6", "#CEA8FF", "#FAFAFA"

LETTERS = {  # 5 rows, each a string of cells
    "N": ["X...X", "XX..X", "X.X.X", "X..XX", "X...X"],
    "O": ["XXXXX", "X...X", "X...X", "X...X", "XXXXX"],
    "R": ["XXXX.", "X...X", "XXXX.", "X..X.", "X...X"],
    "V": ["X...X", "X...X", ".X.X.", ".X.X.", "..X.."],
    "A": [".XXX.", "X...X", "XXXXX", "X...X", "X...X"],
    "Z": ["XXXXX", "...X.", "..X..", ".X...", "XXXXX"],
    "U": ["X...X", "X...X", "X...X", "X...X", "XXXXX"],
    "D": ["XXXX.", "X...X", "X...X", "X...X", "XXXX."],
    "I": ["XXX", ".X.", ".X.", ".X.", "XXX"],
}


def word(text, x, y, cell, colour, gap_cells=1):
    rects = []
    for ch in text:
        rows = LETTERS[ch]
        for r, row in enumerate(rows):
            for c, on in enumerate(row):
                if on == "X":
                    rects.append('<rect x="%s" y="%s" width="%s" height="%s" fill="%s"/>'
                                 % (fmt(x + c * cell), fmt(y + r * cell), fmt(cell), fmt(cell), colour))
        x += (len(rows[0]) + gap_cells) * cell
    return "".join(rects), x - gap_cells * cell


def word_width(text, cell, gap_cells=1):
    return sum((len(LETTERS[ch][0]) + gap_cells) * cell for ch in text) - gap_cells * cell


def mark(x, y, size):
    # An "N" on a 4 × 4 grid: two full columns joined by a falling diagonal.
    cell = size / 4.0
    grid = [[LIGHT, None, None, PURPLE],
            [PURPLE, DEEP, None, PURPLE],
            [PURPLE, None, DEEP, PURPLE],
            [PURPLE, None, None, LIGHT]]
    rects = []
    for r in range(4):
        for c in range(4):
            if grid[r][c]:
                rects.append('<rect x="%s" y="%s" width="%s" height="%s" fill="%s"/>'
                             % (fmt(x + c * cell), fmt(y + r * cell), fmt(cell), fmt(cell), grid[r][c]))
    return "".join(rects)


def brand_svg(width, height, body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" width="%s" height="%s" '
            'viewBox="0 0 %s %s">\n%s\n</svg>\n' % (fmt(width), fmt(height), fmt(width), fmt(height), body))


def vertical_logo():
    width = 240.0
    height = width * 1.0166940366526143
    mark_size = 108.0
    body = mark((width - mark_size) / 2, 22, mark_size)
    cell = 7.0
    w = word_width("NORVA", cell)
    text, _ = word("NORVA", (width - w) / 2, 22 + mark_size + 26, cell, SOFT)
    small = 3.5
    w2 = word_width("ZORUDIR", small)
    text2, _ = word("ZORUDIR", (width - w2) / 2, 22 + mark_size + 26 + 5 * cell + 14, small, LIGHT)
    return brand_svg(width, height, body + text + text2)


def horizontal_logo():
    width = 300.0
    height = width * 0.2868651614214169
    mark_size = height - 12
    body = mark(6, 6, mark_size)
    cell = 6.5
    x = 6 + mark_size + 20
    text, end = word("NORVA", x, (height - 5 * cell) / 2, cell, SOFT)
    return brand_svg(width, height, body + text)


def tray_source():
    # The tray icon: the mark alone on a dark rounded tile, drawn at 256.
    body = ('<rect x="0" y="0" width="256" height="256" rx="40" fill="#090311"/>' + mark(28, 28, 200))
    return brand_svg(256, 256, body)


# --- Flags ---------------------------------------------------------------
def h_bands(*colours):
    n = len(colours)
    return "".join('<rect x="0" y="%s" width="30" height="%s" fill="%s"/>'
                   % (fmt(20.0 * i / n), fmt(20.0 / n + 0.01), c) for i, c in enumerate(colours))


def v_bands(*colours):
    n = len(colours)
    return "".join('<rect x="%s" y="0" width="%s" height="20" fill="%s"/>'
                   % (fmt(30.0 * i / n), fmt(30.0 / n + 0.01), c) for i, c in enumerate(colours))


def nordic(field, cross, inner=None):
    out = '<rect width="30" height="20" fill="%s"/>' % field
    out += '<rect x="8" y="0" width="5" height="20" fill="%s"/><rect x="0" y="7.5" width="30" height="5" fill="%s"/>' % (cross, cross)
    if inner:
        out += ('<rect x="9.25" y="0" width="2.5" height="20" fill="%s"/>'
                '<rect x="0" y="8.75" width="30" height="2.5" fill="%s"/>' % (inner, inner))
    return out


def star(cx, cy, r, colour):
    pts = []
    for i in range(10):
        rad = r if i % 2 == 0 else r * 0.382
        a = math.radians(-90 + 36 * i)
        pts.append("%s,%s" % (fmt(cx + rad * math.cos(a)), fmt(cy + rad * math.sin(a))))
    return '<polygon points="%s" fill="%s"/>' % (" ".join(pts), colour)


FLAGS = {
    "de": h_bands("#000000", "#DD0000", "#FFCE00"),
    "nl": h_bands("#AE1C28", "#FFFFFF", "#21468B"),
    "ru": h_bands("#FFFFFF", "#0039A6", "#D52B1E"),
    "at": h_bands("#ED2939", "#FFFFFF", "#ED2939"),
    "ee": h_bands("#0072CE", "#000000", "#FFFFFF"),
    "lt": h_bands("#FDB913", "#006A44", "#C1272D"),
    "lv": h_bands("#9E3039", "#9E3039", "#FFFFFF", "#9E3039", "#9E3039"),
    "hu": h_bands("#CE2939", "#FFFFFF", "#477050"),
    "bg": h_bands("#FFFFFF", "#00966E", "#D62612"),
    "ua": h_bands("#0057B7", "#FFD700"),
    "pl": h_bands("#FFFFFF", "#DC143C"),
    "id": h_bands("#FF0000", "#FFFFFF"),
    "mc": h_bands("#CE1126", "#FFFFFF"),
    "am": h_bands("#D90012", "#0033A0", "#F2A800"),
    "lu": h_bands("#ED2939", "#FFFFFF", "#00A1DE"),
    "fr": v_bands("#002654", "#FFFFFF", "#ED2939"),
    "it": v_bands("#009246", "#FFFFFF", "#CE2B37"),
    "ie": v_bands("#169B62", "#FFFFFF", "#FF883E"),
    "be": v_bands("#000000", "#FDDA24", "#EF3340"),
    "ro": v_bands("#002B7F", "#FCD116", "#CE1126"),
    "md": v_bands("#0046AE", "#FFD200", "#CC092F"),
    "ng": v_bands("#008751", "#FFFFFF", "#008751"),
    "se": nordic("#006AA7", "#FECC00"),
    "fi": nordic("#FFFFFF", "#002F6C"),
    "dk": nordic("#C8102E", "#FFFFFF"),
    "no": nordic("#BA0C2F", "#FFFFFF", "#00205B"),
    "is": nordic("#02529C", "#FFFFFF", "#DC1E35"),
    "ch": '<rect width="30" height="20" fill="#DA291C"/><rect x="13" y="4" width="4" height="12" fill="#FFFFFF"/>'
          '<rect x="9" y="8" width="12" height="4" fill="#FFFFFF"/>',
    "jp": '<rect width="30" height="20" fill="#FFFFFF"/><circle cx="15" cy="10" r="6" fill="#BC002D"/>',
    "bd": '<rect width="30" height="20" fill="#006A4E"/><circle cx="13.5" cy="10" r="6" fill="#F42A41"/>',
    "es": '<rect width="30" height="20" fill="#AA151B"/><rect x="0" y="5" width="30" height="10" fill="#F1BF00"/>',
    "th": h_bands("#A51931", "#F4F5F8", "#2D2A4A", "#2D2A4A", "#F4F5F8", "#A51931"),
    "gr": "".join('<rect x="0" y="%s" width="30" height="%s" fill="%s"/>'
                  % (fmt(20.0 * i / 9), fmt(20.0 / 9 + 0.01), "#0D5EAF" if i % 2 == 0 else "#FFFFFF")
                  for i in range(9))
          + '<rect x="0" y="0" width="11.11" height="11.11" fill="#0D5EAF"/>'
            '<rect x="4.44" y="0" width="2.22" height="11.11" fill="#FFFFFF"/>'
            '<rect x="0" y="4.44" width="11.11" height="2.22" fill="#FFFFFF"/>',
    "tr": '<rect width="30" height="20" fill="#E30A17"/><circle cx="11" cy="10" r="5" fill="#FFFFFF"/>'
          '<circle cx="12.3" cy="10" r="4" fill="#E30A17"/>' + star(17.5, 10, 2.6, "#FFFFFF"),
    "vn": '<rect width="30" height="20" fill="#DA251D"/>' + star(15, 10.4, 6, "#FFFF00"),
    "cn": '<rect width="30" height="20" fill="#EE1C25"/>' + star(5, 5, 3, "#FFFF00")
          + star(10, 2, 1, "#FFFF00") + star(12, 4, 1, "#FFFF00") + star(12, 7, 1, "#FFFF00") + star(10, 9, 1, "#FFFF00"),
    "us": "".join('<rect x="0" y="%s" width="30" height="%s" fill="%s"/>'
                  % (fmt(20.0 * i / 13), fmt(20.0 / 13 + 0.01), "#B22234" if i % 2 == 0 else "#FFFFFF")
                  for i in range(13))
          + '<rect x="0" y="0" width="12" height="10.77" fill="#3C3B6E"/>'
          + "".join(star(1.5 + 2.25 * c + (1.1 if r % 2 else 0), 1.3 + 2.05 * r, 0.7, "#FFFFFF")
                    for r in range(5) for c in range(5 if r % 2 == 0 else 4)),
    "gb": '<rect width="30" height="20" fill="#012169"/>'
          '<path d="M0 0L30 20M30 0L0 20" stroke="#FFFFFF" stroke-width="4"/>'
          '<path d="M0 0L30 20M30 0L0 20" stroke="#C8102E" stroke-width="1.4"/>'
          '<rect x="12" y="0" width="6" height="20" fill="#FFFFFF"/><rect x="0" y="7" width="30" height="6" fill="#FFFFFF"/>'
          '<rect x="13.2" y="0" width="3.6" height="20" fill="#C8102E"/><rect x="0" y="8.2" width="30" height="3.6" fill="#C8102E"/>',
    "ca": v_bands("#D80621", "#FFFFFF", "#FFFFFF", "#D80621")
          + '<polygon points="15,4 16.2,7 18.5,6.2 17.6,10 19.5,9.6 18.5,12 16,12.6 15.6,16 14.4,16 14,12.6 11.5,12 '
            '10.5,9.6 12.4,10 11.5,6.2 13.8,7" fill="#D80621"/>',
    "sg": h_bands("#EF3340", "#FFFFFF") + '<circle cx="6" cy="5" r="3.2" fill="#FFFFFF"/>'
          '<circle cx="7.2" cy="5" r="3" fill="#EF3340"/>',
    "kz": '<rect width="30" height="20" fill="#00AFCA"/><circle cx="15" cy="9" r="3.5" fill="#FEC50C"/>'
          '<rect x="1.5" y="2" width="1.5" height="16" fill="#FEC50C"/>',
    "ge": '<rect width="30" height="20" fill="#FFFFFF"/><rect x="13" y="0" width="4" height="20" fill="#FF0000"/>'
          '<rect x="0" y="8" width="30" height="4" fill="#FF0000"/>'
          + "".join('<rect x="%s" y="%s" width="3" height="1" fill="#FF0000"/><rect x="%s" y="%s" width="1" height="3" fill="#FF0000"/>'
                    % (fmt(cx - 1.5), fmt(cy - 0.5), fmt(cx - 0.5), fmt(cy - 1.5))
                    for cx, cy in ((6.5, 4), (23.5, 4), (6.5, 16), (23.5, 16))),
    "il": '<rect width="30" height="20" fill="#FFFFFF"/><rect x="0" y="2" width="30" height="2.5" fill="#0038B8"/>'
          '<rect x="0" y="15.5" width="30" height="2.5" fill="#0038B8"/>'
          '<polygon points="15,6 18.5,12 11.5,12" fill="none" stroke="#0038B8" stroke-width="0.8"/>'
          '<polygon points="15,14 18.5,8 11.5,8" fill="none" stroke="#0038B8" stroke-width="0.8"/>',
    "cz": '<rect width="30" height="10" fill="#FFFFFF"/><rect x="0" y="10" width="30" height="10" fill="#D7141A"/>'
          '<polygon points="0,0 15,10 0,20" fill="#11457E"/>',
    "pt": '<rect width="30" height="20" fill="#FF0000"/><rect width="12" height="20" fill="#006600"/>'
          '<circle cx="12" cy="10" r="3.5" fill="#FFCC00"/><circle cx="12" cy="10" r="2.2" fill="#FF0000"/>',
    "rs": h_bands("#C6363C", "#0C4076", "#FFFFFF"),
    "ae": '<rect width="30" height="20" fill="#FFFFFF"/><rect x="0" y="0" width="30" height="6.67" fill="#00732F"/>'
          '<rect x="0" y="13.33" width="30" height="6.67" fill="#000000"/><rect width="8" height="20" fill="#FF0000"/>',
    "kr": '<rect width="30" height="20" fill="#FFFFFF"/><circle cx="15" cy="10" r="5" fill="#0047A0"/>'
          '<path d="M10 10Q10 5 15 5Q20 5 20 10Q17.5 7.5 15 10Q12.5 12.5 10 10Z" fill="#CD2E3A"/>',
    "br": '<rect width="30" height="20" fill="#009C3B"/><polygon points="15,2.5 27,10 15,17.5 3,10" fill="#FFDF00"/>'
          '<circle cx="15" cy="10" r="4.2" fill="#002776"/>',
    "in": h_bands("#FF9933", "#FFFFFF", "#138808") + '<circle cx="15" cy="10" r="2.4" fill="none" stroke="#000080" stroke-width="0.6"/>',
    "au": '<rect width="30" height="20" fill="#012169"/>' + star(7.5, 15, 2.2, "#FFFFFF") + star(23, 5, 1.2, "#FFFFFF")
          + star(19.5, 10, 1.2, "#FFFFFF") + star(26, 9, 1.2, "#FFFFFF") + star(23, 16, 1.2, "#FFFFFF")
          + '<rect x="0" y="0" width="15" height="10" fill="#012169"/>'
            '<path d="M0 0L15 10M15 0L0 10" stroke="#FFFFFF" stroke-width="2"/>'
            '<path d="M0 0L15 10M15 0L0 10" stroke="#E4002B" stroke-width="0.8"/>'
            '<rect x="6" y="0" width="3" height="10" fill="#FFFFFF"/><rect x="0" y="3.5" width="15" height="3" fill="#FFFFFF"/>'
            '<rect x="6.7" y="0" width="1.6" height="10" fill="#E4002B"/><rect x="0" y="4.2" width="15" height="1.6" fill="#E4002B"/>',
}


def flag_svg(body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" width="30" height="20" '
            'viewBox="0 0 30 20">\n%s\n</svg>\n' % body)


def write(path, text):
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as out:
        out.write(text)


def main():
    for name, body in ICONS.items():
        write("assets/icons/%s.svg" % name, icon(body))
    write("assets/brand/norva_logo.svg", vertical_logo())
    write("assets/brand/norva_logo_horizontal.svg", horizontal_logo())
    write("assets/brand/tray_icon_source.svg", tray_source())
    for code, body in FLAGS.items():
        write("assets/flags/%s.svg" % code, flag_svg(body))


if __name__ == "__main__":
    main()
