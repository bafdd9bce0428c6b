"""The benchmark table as an SVG bar chart, written with the standard
library: one panel per figure, bars scaled within the panel's unit."""
from html import escape


def write_svg(rows, path):
    numeric = [r for r in rows if isinstance(r[2], (int, float)) and r[2] is not None]
    bar_h, gap, left, width = 18, 6, 430, 420
    groups = []
    for r in numeric:
        key = (r[0], r[3])
        if not groups or groups[-1][0] != key:
            groups.append((key, []))
        groups[-1][1].append(r)
    height = 40 + sum(30 + len(g[1]) * (bar_h + gap) for g in groups)
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{left + width + 120}" height="{height}" '
           'font-family="sans-serif" font-size="12">',
           '<rect width="100%" height="100%" fill="#fff"/>',
           '<text x="10" y="22" font-size="16" font-weight="bold">Tessarind benchmarks (medians)</text>']
    y = 40
    for (figure, unit), items in groups:
        out.append(f'<text x="10" y="{y + 16}" font-weight="bold">{escape(figure)} ({escape(unit)})</text>')
        y += 26
        top = max(abs(r[2]) for r in items) or 1
        for r in items:
            w = max(1, int(width * abs(r[2]) / top))
            out.append(f'<text x="10" y="{y + 13}">{escape(r[1][:68])}</text>')
            out.append(f'<rect x="{left}" y="{y}" width="{w}" height="{bar_h}" fill="#3a6fb5"/>')
            out.append(f'<text x="{left + w + 6}" y="{y + 13}">{r[2]:.1f}</text>')
            y += bar_h + gap
        y += 4
    out.append("</svg>")
    path.write_text("\n".join(out) + "\n")
