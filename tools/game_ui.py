"""The Game scene's canvas: the heads-up display, the pause, win, dead and loading panels."""
from scenekit import button, icon, image, label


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
        label("Coins", "0/<color=green>0</color>", [72, 20, 220, 44], 30, align="left"),
        label("Level", "", [30, 64, 220, 36], 24, align="left"),
        # The game writes the bare numbers; the unit and the coin icons stand beside them.
        label("Speed", "0", [520, 640, 140, 60], 40, align="right"),
        label("SpeedUnit", "m/s", [668, 656, 90, 36], 24, [0.85, 0.85, 0.85, 1], align="left"),
        image("ScoreBar", [970, 20, 190, 52], [0, 0, 0, 0.35]),
        label("CarCoins", "0", [1024, 24, 126, 44], 30, [1, 0.85, 0.1, 1], align="left"),
        # The stuck car sits mid-screen: its way out waits below it, above the speed.
        button("Boom", "BOOM", [530, 536, 220, 84], click=gm("Boom"), active=False, key="space", color=[1, 0.4, 0.3, 1]),
        icon("CoinsIcon", [30, 24, 36, 36], "coin"),
        icon("ScoreIcon", [980, 26, 40, 40], "coin"),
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
    # Children 3 to 5 are the filled stars the rating shows, over the empty ones.
    stars = [icon("Empty%d" % i, [470 + i * 120, 170, 100, 100], "star_empty") for i in range(3)]
    stars += [icon("Star%d" % (i + 1), [470 + i * 120, 170, 100, 100], "star") for i in range(3)]
    win = {"name": "WinPanel", "active": False, "components": [
        {"type": "Image", "rect": [320, 60, 640, 600], "color": [0.05, 0.1, 0.08, 0.92]}],
        "children": [
            label("Title", "LEVEL COMPLETE", [320, 70, 640, 60], 44),
            label("Level", "", [320, 125, 640, 40], 30),
            {"name": "Stars", "children": stars},
            icon("CoinsIcon", [400, 302, 40, 40], "coin"),
            label("CoinsText", "", [452, 300, 290, 44], 30, align="left"),
            icon("CoinTick", [800, 300, 44, 44], "tick"),
            icon("CoinCross", [800, 300, 44, 44], "cross"),
            label("TimeCaption", "TIME", [360, 360, 80, 44], 20, [0.8, 0.8, 0.8, 1], align="right"),
            label("TimeText", "", [452, 360, 340, 44], 30, align="left"),
            icon("TimeTick", [800, 360, 44, 44], "tick"),
            icon("TimeCross", [800, 360, 44, 44], "cross"),
            label("RewardCaption", "REWARD", [330, 424, 250, 50], 30, [0.85, 0.85, 0.85, 1], align="right"),
            icon("RewardIcon", [592, 427, 44, 44], "coin"),
            label("Reward", "", [646, 420, 260, 56], 40, [1, 0.85, 0.1, 1], align="left"),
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
