#!/usr/bin/env python3
"""Writes assets/scenes/Menu.json: the main menu, settings, level select, the garage with its
display cars and camera rig, and the loading panel.

The display cars copy the game scene's cars (drive values, colours, shared materials) and the
count of playable levels comes from the game scene's level manager, so run this again after
tools/make_game_scene.py changes either."""
import json
import os

from make_car_models import WHEEL_Y, WHEEL_Z, part_objects
from scenekit import button, icon, image, label

ROOT = os.path.join(os.path.dirname(__file__), "..", "assets")
LEVEL_RECORDS = 22  # level records in the progress store: one button each
SPEED_STAGES = 6    # speed upgrades on offer: stage 0 (stock) to 5

PANEL = [0.05, 0.07, 0.12, 0.88]
DIM = [0.03, 0.04, 0.08, 0.92]
GOLD = [1, 0.85, 0.1, 1]
ACCENT = [0.2, 0.45, 0.85, 1]


def game_scene():
    with open(os.path.join(ROOT, "scenes", "Game.json")) as f:
        return json.load(f)


def component(obj, kind):
    return next(c for c in obj["components"] if c["type"] == kind)


def game_cars(scene):
    # The display car i must carry the drive values and materials of the game's car i.
    cars_root = next(o for o in scene["objects"] if o["name"] == "Cars")
    out = []
    for car in cars_root["children"]:
        drive = component(car, "DriveScript")
        body = component(car, "MeshRenderer")
        wheels = component(car, "wheelChanger")
        out.append({"maxTorque": drive["maxTorque"], "maxSpeed": drive["maxSpeed"], "mesh": body["mesh"],
                    "color": body["color"], "body": body["material"], "wheel": wheels["WheelMeterial"]})
    return out


def playable_levels(scene):
    manager = next(o for o in scene["objects"] if o["name"] == "GameManager")
    return len(component(manager, "GameManager")["Levels"])


def cmd(command):
    return [{"target": "/MenuManager", "type": "MenuManager", "op": "MainMenu", "arg": command}]


def menu_button(name, caption, rect, command=None, key=None, active=True, color=None):
    return button(name, caption, rect, click=cmd(command) if command else None, key=key, active=active,
                  color=color)


def more_games_button(x, w):
    # Besides its click, it opens the promotion panel of the cross-promotion manager, which the
    # boot scene keeps alive across scenes (the panel only opens once an app's icon has arrived).
    b = menu_button("MoreGames", "MORE GAMES", [x, 510, w, 58], "MoreGames")
    b["components"][0]["onClick"].append({"target": "/CPManager", "type": "CPManager", "op": "showCp"})
    return b


def group(name, children, active=True):
    o = {"name": name, "children": children}
    if not active:
        o["active"] = False
    return o


def arrows(minus, plus):
    return [menu_button("Previous", "<", [40, 300, 90, 110], minus, key="left"),
            menu_button("Next", ">", [1150, 300, 90, 110], plus, key="right")]


def lock_panel(name, price_name, buy_command):
    # Shown while the option on show is not owned: its price and the buy button.
    return image(name, [490, 560, 300, 130], PANEL, active=False, children=[
        icon("Padlock", [578, 566, 30, 30], "padlock"),
        label("Title", "LOCKED", [614, 566, 140, 34], 26, [0.9, 0.9, 0.9, 1], align="left"),
        icon("CoinIcon", [500, 624, 32, 32], "coin"),
        label(price_name, "0", [536, 612, 110, 56], 32, GOLD, align="left"),
        menu_button("Buy", "BUY", [650, 612, 130, 56], buy_command, key="return", color=[0.25, 0.8, 0.35, 1]),
    ])


def main_menu():
    x, w = 60, 300
    # One column, 12 px apart, with room to spare above the panel's foot.
    return image("MainMenuPanel", [0, 0, 420, 720], PANEL, children=[
        label("Title", "ZARVOLT", [40, 40, 340, 100], 84, GOLD),
        label("Tagline", "STUNT DRIVING", [40, 136, 340, 40], 26),
        menu_button("Play", "PLAY", [x, 204, w, 76], "Play", key="return", color=[0.25, 0.8, 0.35, 1]),
        menu_button("Settings", "SETTINGS", [x, 300, w, 58], "OpenSettings"),
        menu_button("RateUs", "RATE US", [x, 370, w, 58], "RateUs"),
        menu_button("RemoveAds", "REMOVE ADS", [x, 440, w, 58], "RemoveAds"),
        # More games has nothing to offer yet: the button answers with the click alone.
        more_games_button(x, w),
        menu_button("Privacy", "PRIVACY POLICY", [x, 580, w, 58], "PrivicyPolicy"),
    ])


def level_button(i, x, y, playable):
    stars = [icon("Slot%d" % k, [x + 13 + k * 33, y + 72, 28, 28], "star_empty") for k in range(3)]
    stars += [icon("Star%d" % (k + 1), [x + 13 + k * 33, y + 72, 28, 28], "star", active=False) for k in range(3)]
    children = [
        label("Number", str(i + 1), [x, y + 6, 100, 60], 44),  # clear of the lock's corner
        image("StarBar", [x + 8, y + 70, 104, 34], [0, 0, 0, 0.35]),
        group("Stars", stars),
        icon("Lock", [x + 82, y + 6, 32, 32], "padlock"),
    ]
    if i >= playable:
        children.append(label("Soon", "SOON", [x, y + 78, 120, 24], 18, [0.85, 0.85, 0.85, 1]))
    # The image is the button's face (grey while locked); the button itself draws no fill.
    return {"name": "Level%d" % (i + 1), "components": [
        {"type": "Button", "caption": "", "rect": [x, y, 120, 110], "color": [1, 1, 1, 0]},
        {"type": "Image", "rect": [x, y, 120, 110], "color": ACCENT}], "children": children}


def level_panel(playable):
    buttons = []
    per_row, w, gap = 8, 120, 20
    for i in range(LEVEL_RECORDS):
        row, col = divmod(i, per_row)
        in_row = min(per_row, LEVEL_RECORDS - row * per_row)
        x0 = (1280 - (in_row * w + (in_row - 1) * gap)) // 2
        buttons.append(level_button(i, x0 + col * (w + gap), 130 + row * 150, playable))
    return image("LevelPanel", [0, 0, 1280, 720], DIM, active=False, children=[
        label("Title", "SELECT LEVEL", [340, 30, 600, 70], 52),
        group("Levels", buttons),
        menu_button("Back", "BACK", [30, 630, 180, 60], "backToMenu", key="escape"),
    ])


def garage():
    main = group("CarSelectionMain", active=False, children=[
        label("Title", "GARAGE", [490, 20, 300, 60], 48),
        menu_button("Back", "BACK", [30, 20, 160, 60], "CarSelectionPanelClose", key="escape"),
        *arrows("CarSelect-", "CarSelect+"),
        image("Stats", [30, 470, 400, 140], PANEL, children=[
            label("AccelerationText", "ACCELERATION", [50, 478, 360, 30], 22, align="left"),
            {"name": "Acceleration", "components": [
                {"type": "Slider", "rect": [50, 512, 360, 22], "minValue": 50, "maxValue": 100, "value": 75}]},
            label("SpeedText", "TOP SPEED", [50, 544, 360, 30], 22, align="left"),
            {"name": "TopSpeed", "components": [
                {"type": "Slider", "rect": [50, 578, 360, 22], "minValue": 20, "maxValue": 35, "value": 25,
                 "color": [0.95, 0.6, 0.15, 1]}]},
        ]),
        lock_panel("LockedCar", "Price", "CarPurchace"),
        group("LockUpgrades", [
            menu_button("Paint", "PAINT", [1040, 440, 210, 56], "PaintSelectionOpen"),
            menu_button("Wheels", "WHEELS", [1040, 506, 210, 56], "TireSelectionOpen"),
            menu_button("Speed", "SPEED", [1040, 572, 210, 56], "SpeedSelectionOpen"),
            menu_button("Go", "GO", [540, 600, 200, 84], "Go", key="return", color=[0.25, 0.8, 0.35, 1]),
        ]),
    ])
    done = [490, 20, 300, 60]
    paint = group("PaintSelection", active=False, children=[
        label("Title", "PAINT", done, 48),
        *arrows("Selectpaint-", "Selectpaint+"),
        lock_panel("CarPantLocked", "Price", "BuyPaint"),
        menu_button("Done", "DONE", [1040, 620, 210, 60], "PaintSelectionClose", key="escape"),
    ])
    tires = group("TireSelection", active=False, children=[
        label("Title", "WHEELS", done, 48),
        *arrows("Wheels-", "Wheels+"),
        lock_panel("CarWheelLockedPanel", "Price", "BuyWheel"),
        menu_button("Done", "DONE", [1040, 620, 210, 60], "TireSelectionClose", key="escape"),
    ])
    stages = []
    for k in range(SPEED_STAGES):
        bars = [image("Bar%d" % b, [470 + b * 60, 120, 50, 24], GOLD if b < k else [0.25, 0.25, 0.3, 1])
                for b in range(SPEED_STAGES - 1)]
        stages.append(group("Stage%d" % k, [label("Name", "STOCK" if k == 0 else "STAGE %d" % k,
                                                  [490, 80, 300, 40], 30)] + bars, active=k == 0))
    speed = group("SpeedSelection", active=False, children=[
        label("Title", "SPEED", done, 48),
        *arrows("CarSpeedUpgrade-", "CarSpeedUpgrade+"),
        group("Upgrades", stages),
        lock_panel("CarSpeedLocked", "Price", "BuySpeedUpgrade"),
        menu_button("Done", "DONE", [1040, 620, 210, 60], "SpeedSelectionClose", key="escape"),
    ])
    # The outer panel stays active: the garage opens either with it (a level button) or by its
    # main panel alone (back from a level).
    return group("CarSelectionPanel", [main, paint, tires, speed])


def settings():
    # It opens over the main menu: it stands in the room right of the menu's column.
    x0, w = 600, 500
    bx = x0 + (w - 280) // 2

    def pair(name, on_caption, off_caption, to_off, to_on, y, on_shown):
        return [menu_button(name + "On", on_caption, [bx, y, 280, 60], to_off, active=on_shown),
                menu_button(name + "Off", off_caption, [bx, y, 280, 60], to_on, active=not on_shown)]
    return image("SettingPanel", [x0, 130, w, 460], PANEL, active=False, children=[
        label("Title", "SETTINGS", [x0, 145, w, 60], 44),
        *pair("Sound", "SOUND: ON", "SOUND: OFF", "SoundOff", "SoundOn", 230, True),
        *pair("Music", "MUSIC: ON", "MUSIC: OFF", "MusicOff", "MusicOn", 310, True),
        *pair("Tilt", "TILT: ON", "TILT: OFF", "TiltOff", "TiltON", 390, False),
        menu_button("Close", "CLOSE", [x0 + (w - 200) // 2, 500, 200, 60], "CloseSettings", key="escape"),
    ])


def canvas(playable):
    coin_bar = image("CoinBar", [1050, 14, 210, 52], [0, 0, 0, 0.5], children=[
        icon("Icon", [1060, 20, 40, 40], "coin"),
        label("Coins", "0", [1100, 18, 150, 44], 32, GOLD, align="right"),
    ])
    loading = {"name": "LoadingPanel", "active": False, "components": [
        {"type": "Loading"}, {"type": "Image", "rect": [0, 0, 1280, 720], "color": [0, 0, 0, 0.9]}],
        "children": [label("Text", "Loading...", [440, 320, 400, 80], 48)]}
    return {"name": "Canvas", "children": [main_menu(), level_panel(playable), garage(), settings(),
                                           coin_bar, loading]}


# Where every display car stands: the place the garage's carousel puts the car it shows (world
# (0, 0.4, 0), in metres), so nothing moves when it steps. The cars keep their driving size in
# the game; here they stand at a showroom scale the rig's camera sees whole in every view.
CAR_PLACE = [0, 0.4, 0]
CAR_SCALE = 0.4
WHEEL_RADIUS = 0.4  # of the wheel model, metres
WHEEL_X = 0.9


def floor_top():
    # The floor meets the tyres' lowest points.
    return CAR_PLACE[1] + (WHEEL_Y - WHEEL_RADIUS) * CAR_SCALE


def display_car(i, car):
    # A visual copy of the game's car i: no body to simulate, so its DriveScript only carries the
    # drive values the garage's sliders show. The wheels stand where the game's rest on their
    # springs; the left-hand ones are mirrored so their rims face out.
    wheels = [{"prefab": "WheelModel", "name": name, "position": [x, WHEEL_Y, z], "scale": [1 if x > 0 else -1, 1, 1],
               "components": [{"type": "MeshRenderer", "material": car["wheel"]}]}
              for name, x, z in (("WheelFL", -WHEEL_X, WHEEL_Z), ("WheelFR", WHEEL_X, WHEEL_Z),
                                 ("WheelRL", -WHEEL_X, -WHEEL_Z), ("WheelRR", WHEEL_X, -WHEEL_Z))]
    return {"name": "Car%d" % i, "active": False, "position": CAR_PLACE, "scale": [CAR_SCALE] * 3, "components": [
        {"type": "DriveScript", "maxTorque": car["maxTorque"], "maxSpeed": car["maxSpeed"]},
        {"type": "MeshRenderer", "mesh": car["mesh"], "color": car["color"], "material": car["body"]}],
        "children": part_objects(i) + wheels}


def manager(cars, playable):
    C = "/Canvas/"
    G = C + "CarSelectionPanel/"
    main_panel = G + "CarSelectionMain"
    M = main_panel + "/"
    S = C + "SettingPanel/"
    return {"name": "MenuManager", "components": [{"type": "MenuManager",
        "ShowCoins": C + "CoinBar/Coins", "SettingPanel": C + "SettingPanel",
        "CarSelectionPanel": C + "CarSelectionPanel", "CarSelectionMain": main_panel,
        "PaintSelection": G + "PaintSelection", "TireSelection": G + "TireSelection",
        "SpeedSelection": G + "SpeedSelection", "LevelPanel": C + "LevelPanel",
        "CarsMeterial": [c["body"] for c in cars], "MainMenuPanel": C + "MainMenuPanel",
        "LoadingPanel": C + "LoadingPanel", "CarAsseleration": M + "Stats/Acceleration",
        "CarSpeed": M + "Stats/TopSpeed", "CarsModels": ["/DisplayCars/Car%d" % i for i in range(len(cars))],
        "levelButtionContainer": C + "LevelPanel/Levels", "WheelMat": [c["wheel"] for c in cars],
        "LockedCar": M + "LockedCar", "lockedCarPrice": M + "LockedCar/Price", "LockUpgrades": M + "LockUpgrades",
        "SprayPaintParticel": "/SprayPaint",
        "CarPantLocked": G + "PaintSelection/CarPantLocked",
        "CarPaintPriceShow": G + "PaintSelection/CarPantLocked/Price",
        "CarWheelLockedPanel": G + "TireSelection/CarWheelLockedPanel",
        "ShowWheelPrice": G + "TireSelection/CarWheelLockedPanel/Price",
        "SpeedUpgrade": [G + "SpeedSelection/Upgrades/Stage%d" % k for k in range(SPEED_STAGES)],
        "CarSpeedLocked": G + "SpeedSelection/CarSpeedLocked",
        "CarSpeedUpgatdePriceShow": G + "SpeedSelection/CarSpeedLocked/Price",
        "SoundOn": S + "SoundOn", "SoundOff": S + "SoundOff", "MusicOn": S + "MusicOn",
        "MusicOff": S + "MusicOff", "TiltOn": S + "TiltOn", "TiltOff": S + "TiltOff",
        "playableLevels": playable}]}


def main():
    scene_in = game_scene()
    cars = game_cars(scene_in)
    playable = playable_levels(scene_in)
    # The rig orbits the camera round the display car: turntable, pivot (child 0), camera (its
    # child 0). It starts side-on, the view the close views swing back to. Raised 0.8 m and
    # looking 30 degrees down, its camera frames the car above the garage's bottom panels in
    # every view, the close wheel view included.
    rig = {"name": "Turntable", "position": [0, 0.8, 0], "rotation": [0, 87.4, 0],
           "components": [{"type": "RotateAround", "LevelPAnel": "/Canvas/LevelPanel"}],
           "children": [{"name": "Pivot", "children": [
               {"name": "Camera", "position": [0, 1.42, -3.056], "rotation": [30, 0, 0],
                "components": [{"type": "Camera", "fieldOfView": 55, "clearColor": [0.1, 0.12, 0.18, 1]}]}]}]}
    scene = {"objects": [
        {"name": "Sun", "rotation": [50, -30, 0]},
        {"name": "Floor", "position": [0, floor_top() - 0.05, 0], "components": [
            {"type": "MeshRenderer", "mesh": "box", "size": [40, 0.1, 40], "color": [0.15, 0.16, 0.2, 1]}]},
        {"name": "DisplayCars", "children": [display_car(i, c) for i, c in enumerate(cars)]},
        # A mist round the car's body, not over the screen.
        {"name": "SprayPaint", "position": [0, CAR_PLACE[1] + 0.3, 0], "components": [
            {"type": "ParticleEffect", "playOnAwake": False, "duration": 0.8, "color": [0.9, 0.9, 1, 1],
             "spread": 1.0}]},
        rig,
        canvas(playable),
        manager(cars, playable),
    ]}
    with open(os.path.join(ROOT, "scenes", "Menu.json"), "w") as f:
        json.dump(scene, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
