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


def icon(name, rect, sprite, active=True):
    # A generated icon (assets/Icons, tools/make_textures.py), drawn as it is: white tint.
    o = image(name, rect, [1, 1, 1, 1], active)
    o["components"][0]["sprite"] = "Icons/" + sprite
    return o


def button(name, caption, rect, click=None, press=None, release=None, key=None, active=True, color=None):
    c = {"type": "Button", "caption": caption, "rect": rect}
    if click:
        c["onClick"] = click
    if press:
        c["onPress"] = press
    if release:
        c["onRelease"] = release
    if key:
        c["key"] = key
    if color:
        c["color"] = color
    o = {"name": name, "components": [c]}
    if not active:
        o["active"] = False
    return o
