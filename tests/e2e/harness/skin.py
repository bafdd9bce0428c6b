"""Where a skin puts its controls: the toolkit's layout rules applied to a
skin XML file, so tests can aim real mouse clicks at named controls.

The rules mirror platform/toolkit: the first control under <Window> fills the
client area; Container stacks its children over its inset rectangle;
VerticalLayout and HorizontalLayout give fixed sizes first and share what is
left among the rest (the first ones take the rounding remainder); a floating
control sits at its "pos" within its parent, negative edges counting from the
parent's right or bottom; "pos" also fixes the size when its edges allow."""
import re
import xml.etree.ElementTree as ET
from dataclasses import dataclass, field
from pathlib import Path

CONTROL_CLASSES = {"Control", "Label", "Text", "Button", "Container", "VerticalLayout",
                   "HorizontalLayout"}
CONTAINERS = {"Container", "VerticalLayout", "HorizontalLayout"}
_INT = re.compile(r"^\s*[-+]?\d+\s*$")


def _ints(value, count):
    if value is None:
        return None
    parts = value.split(",")
    if len(parts) > count or not all(_INT.match(p) for p in parts):
        return None
    nums = [int(p) for p in parts]
    return nums + [0] * (count - len(nums))


def _bool(value):
    return value in ("true", "1")


@dataclass
class Node:
    cls: str
    attrs: dict
    children: list = field(default_factory=list)
    rect: tuple = (0, 0, 0, 0)  # client coordinates: left, top, right, bottom

    def __post_init__(self):
        a = self.attrs
        self.name = a.get("name", "")
        self.width = self.height = 0
        self.padding = (0, 0, 0, 0)
        self.inset = (0, 0, 0, 0)
        self.childpadding = 0
        self.float_pos = (0, 0, 0, 0)
        self.floating = _bool(a.get("float"))
        self.visible = _bool(a["visible"]) if "visible" in a else True
        # Attributes apply in document order, as the toolkit reads them.
        for key, value in a.items():
            if key == "width" and (v := _ints(value, 1)):
                self.width = v[0]
            elif key == "height" and (v := _ints(value, 1)):
                self.height = v[0]
            elif key == "padding" and (v := _ints(value, 4)):
                self.padding = tuple(v)
            elif key == "inset" and self.cls in CONTAINERS and (v := _ints(value, 4)):
                self.inset = tuple(v)
            elif key == "childpadding" and self.cls in CONTAINERS and (v := _ints(value, 1)):
                self.childpadding = v[0]
            elif key == "pos" and (v := _ints(value, 4)):
                self.float_pos = tuple(v)
                if v[0] >= 0 and v[2] > v[0]:
                    self.width = v[2] - v[0]
                if v[1] >= 0 and v[3] > v[1]:
                    self.height = v[3] - v[1]

    def find(self, name):
        if self.name == name:
            return self
        for c in self.children:
            if (hit := c.find(name)) is not None:
                return hit
        return None


def _build(elem):
    if elem.tag not in CONTROL_CLASSES:
        return None
    node = Node(elem.tag, dict(elem.attrib))
    if elem.tag in CONTAINERS:
        for child in elem:
            if (c := _build(child)) is not None:
                node.children.append(c)
    return node


def _set_float(child, parent_rect):
    l, t, r, b = parent_rect
    fl, ft, fr, fb = child.float_pos
    x = lambda v: r + v if v < 0 else l + v
    y = lambda v: b + v if v < 0 else t + v
    rect = [x(fl), y(ft), x(fr), y(fb)]
    if rect[2] <= rect[0] and child.width > 0:
        rect[2] = rect[0] + child.width
    if rect[3] <= rect[1] and child.height > 0:
        rect[3] = rect[1] + child.height
    _place(child, tuple(rect))


def _share(free, count, index):
    if count <= 0 or free <= 0:
        return 0
    return free // count + (1 if index < free % count else 0)


def _place(node, rect):
    l, t, r, b = rect
    node.rect = (l, t, max(r, l), max(b, t))
    if node.cls not in CONTAINERS:
        return
    l, t, r, b = node.rect
    il, it_, ir, ib = node.inset
    inner = (l + il, t + it_, r - ir, b - ib)
    visible = [c for c in node.children if c.visible]
    flow = [c for c in visible if not c.floating]
    if node.cls == "Container":
        for c in visible:
            if c.floating:
                _set_float(c, node.rect)
                continue
            pl, pt, pr, pb = c.padding
            cr = [inner[0] + pl, inner[1] + pt, inner[2] - pr, inner[3] - pb]
            if c.width > 0:
                cr[2] = cr[0] + c.width
            if c.height > 0:
                cr[3] = cr[1] + c.height
            _place(c, tuple(cr))
        return
    vertical = node.cls == "VerticalLayout"
    used = flexible = 0
    for c in flow:
        pl, pt, pr, pb = c.padding
        used += (pt + pb) if vertical else (pl + pr)
        fixed = c.height if vertical else c.width
        if fixed > 0:
            used += fixed
        else:
            flexible += 1
    if flow:
        used += node.childpadding * (len(flow) - 1)
    span = (inner[3] - inner[1]) if vertical else (inner[2] - inner[0])
    free = span - used
    pos = inner[1] if vertical else inner[0]
    index = 0
    for c in flow:
        pl, pt, pr, pb = c.padding
        fixed = c.height if vertical else c.width
        if fixed > 0:
            size = fixed
        else:
            size = _share(free, flexible, index)
            index += 1
        if vertical:
            left = inner[0] + pl
            right = left + c.width if c.width > 0 else inner[2] - pr
            pos += pt
            _place(c, (left, pos, right, pos + size))
            pos += size + pb + node.childpadding
        else:
            top = inner[1] + pt
            bottom = top + c.height if c.height > 0 else inner[3] - pb
            pos += pl
            _place(c, (pos, top, pos + size, bottom))
            pos += size + pr + node.childpadding
    for c in visible:
        if c.floating:
            _set_float(c, node.rect)


class Skin:
    def __init__(self, path):
        self.path = Path(path)
        root = ET.parse(self.path).getroot()
        if root.tag != "Window":
            raise ValueError(f"{self.path}: root element is {root.tag}, not Window")
        self.window = dict(root.attrib)
        self.root = None
        for child in root:
            if (node := _build(child)) is not None:
                self.root = node
                break

    def size(self):
        """The window size the skin asks for ("size" on <Window>), or None."""
        return tuple(_ints(self.window.get("size"), 2) or ()) or None

    def control_rect(self, name, client_width, client_height):
        """The named control's rectangle in client coordinates, or None."""
        if self.root is None:
            return None
        _place(self.root, (0, 0, client_width, client_height))
        node = self.root.find(name)
        return node.rect if node is not None and node.visible else None

    def control_center_on_screen(self, name, window):
        """Screen point at the centre of a named control of a live window
        (a windriver window description)."""
        client = window["client"]
        rect = self.control_rect(name, client["width"], client["height"])
        if rect is None:
            raise LookupError(f"{self.path.name} has no visible control named {name!r}")
        l, t, r, b = rect
        if r <= l or b <= t:
            raise LookupError(f"{name!r} has an empty rectangle {rect} in {self.path.name}")
        return client["left"] + (l + r) // 2, client["top"] + (t + b) // 2
