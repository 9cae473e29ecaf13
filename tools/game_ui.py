"""The Game scene's canvas: the heads-up display, the pause, win, dead and loading panels."""
from scenekit import image, label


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


def gm(command):
    return [{"target": "/GameManager", "type": "GameManager", "op": "GameMenu", "arg": command}]


def drive(command):
    return [{"target": "/GameManager", "type": "GameManager", "op": "CarControllButtions", "arg": command}]


def canvas():
    hud = {"name": "MainPanel", "children": [
        button("FrontFlip", "FLIP >", [1100, 380, 150, 110], press=drive("frontFlip"), release=drive("frontFlipIdel")),
        button("BackFlip", "< FLIP", [30, 380, 150, 110], press=drive("backFlip"), release=drive("backIdel")),
        button("Accelerate", "GO", [1100, 560, 150, 130], press=drive("ForWord"), release=drive("ForWordIdel"), key="right"),
        button("Reverse", "BACK", [30, 560, 150, 130], press=drive("backWord"), release=drive("backWordidel"), key="left"),
        button("Pause", "II", [1180, 20, 80, 70],
               click=[{"target": "/GameManager", "type": "GameManager", "op": "PauseGame"}], key="escape"),
        {"name": "Progress", "components": [{"type": "Slider", "rect": [340, 24, 600, 24]}]},
        label("Timer", ".00", [560, 56, 160, 44], 32),
        label("Goal", "", [560, 96, 160, 32], 22, [0.8, 0.8, 0.8, 1]),
        label("Coins", "0/<color=green>0</color>", [30, 20, 220, 44], 30, align="left"),
        label("Level", "", [30, 64, 220, 36], 24, align="left"),
        label("Speed", "0", [560, 640, 160, 60], 40),
        label("CarCoins", "0", [980, 24, 160, 44], 30),
        button("Boom", "BOOM", [560, 300, 160, 90], click=gm("Boom"), active=False, key="space", color=[1, 0.4, 0.3, 1]),
    ]}

    def pair(on_name, off_name, on_caption, off_caption, off_cmd, on_cmd, y):
        return [button(on_name, on_caption, [500, y, 280, 56], click=gm(off_cmd)),
                button(off_name, off_caption, [500, y, 280, 56], click=gm(on_cmd), active=False)]

    pause = {"name": "PausePanel", "active": False, "components": [
        {"type": "Image", "rect": [320, 90, 640, 560], "color": [0.05, 0.07, 0.12, 0.92]}, {"type": "Animator"}],
        "children": [
            label("Title", "PAUSED", [320, 100, 640, 60], 48),
            label("Goals", "", [360, 165, 560, 110], 24, align="left"),
            button("Resume", "RESUME", [500, 285, 280, 56], click=gm("Resume"), key="escape"),
            button("Restart", "RESTART", [500, 350, 280, 56], click=gm("Restart")),
            button("Menu", "MENU", [360, 415, 270, 56], click=gm("BacktoMenu")),
            button("Garage", "GARAGE", [650, 415, 270, 56], click=gm("OpenGarrage")),
        ] + pair("SoundOn", "SoundOff", "SOUND: ON", "SOUND: OFF", "SoundOff", "SoundOn", 480)
          + [dict(o, components=[dict(o["components"][0], rect=[360, 545, 180, 56])]) for o in
             pair("MusicOn", "MusicOff", "MUSIC: ON", "MUSIC: OFF", "MusicOff", "MusicOn", 545)]
          + [dict(o, components=[dict(o["components"][0], rect=[740, 545, 180, 56])]) for o in
             pair("TiltOn", "TiltOff", "TILT: ON", "TILT: OFF", "TiltOff", "TiltON", 545)]}
    for o in pause["children"]:
        if o["name"].startswith("Sound"):
            o["components"][0]["rect"] = [550, 545, 180, 56]
    stars = [image("Empty%d" % i, [470 + i * 120, 170, 100, 100], [0.3, 0.3, 0.3, 1]) for i in range(3)]
    stars += [image("Star%d" % (i + 1), [470 + i * 120, 170, 100, 100], [1, 0.85, 0.1, 1]) for i in range(3)]
    win = {"name": "WinPanel", "active": False, "components": [
        {"type": "Image", "rect": [320, 60, 640, 600], "color": [0.05, 0.1, 0.08, 0.92]}],
        "children": [
            label("Title", "LEVEL COMPLETE", [320, 70, 640, 60], 44),
            label("Level", "", [320, 125, 640, 40], 30),
            {"name": "Stars", "children": stars},
            label("CoinsText", "", [400, 300, 300, 44], 30, align="left"),
            image("CoinTick", [760, 300, 44, 44], [0.2, 0.9, 0.3, 1]),
            image("CoinCross", [760, 300, 44, 44], [0.9, 0.2, 0.2, 1]),
            label("TimeText", "", [400, 360, 340, 44], 30, align="left"),
            image("TimeTick", [760, 360, 44, 44], [0.2, 0.9, 0.3, 1]),
            image("TimeCross", [760, 360, 44, 44], [0.9, 0.2, 0.2, 1]),
            label("Reward", "", [320, 420, 640, 50], 40, [1, 0.85, 0.1, 1]),
            button("Next", "NEXT", [760, 560, 170, 64], click=gm("Next"), key="return"),
            button("Restart", "RESTART", [555, 560, 170, 64], click=gm("Restart")),
            button("Menu", "MENU", [350, 560, 170, 64], click=gm("BacktoMenu")),
        ]}
    dead = {"name": "DeadPanel", "active": False, "components": [
        {"type": "Image", "rect": [390, 200, 500, 320], "color": [0.15, 0.04, 0.04, 0.92]}],
        "children": [
            label("Title", "WRECKED!", [390, 230, 500, 70], 56, [1, 0.4, 0.3, 1]),
            button("Restart", "RESTART", [430, 400, 200, 64], click=gm("Restart"), key="return"),
            button("Menu", "MENU", [650, 400, 200, 64], click=gm("BacktoMenu")),
        ]}
    loading = {"name": "LoadingPanel", "active": False, "components": [
        {"type": "Loading"}, {"type": "Image", "rect": [0, 0, 1280, 720], "color": [0, 0, 0, 0.9]}],
        "children": [label("Text", "Loading...", [440, 320, 400, 80], 48)]}
    return {"name": "Canvas", "children": [hud, pause, win, dead, loading]}
