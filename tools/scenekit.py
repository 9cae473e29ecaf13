"""Small builders for scene entries, shared by the scene generators."""


def label(name, text, rect, size=28, color=None, align="center"):
    c = {"type": "Label", "text": text, "rect": rect, "fontSize": size, "align": align}
    if color:
        c["color"] = color
    return {"name": name, "components": [c]}


def image(name, rect, color, active=True, children=None):
    o = {"name": name, "components": [{"type": "Image", "rect": rect, "color": color}]}
    if not active:
        o["active"] = False
    if children:
        o["children"] = children
    return o
