#!/usr/bin/env python3
"""Writes assets/scenes/Game.json: the level manager, its panels, the cars and the courses.

The courses live in game_courses.py and the canvas in game_ui.py."""
import json
import os

from game_courses import ground_height, level_profiles
from game_ui import canvas
from make_car_models import BODY_COLOR, body_mesh, part_objects

ROOT = os.path.join(os.path.dirname(__file__), "..", "assets")


# Drive values by car; each car's looks are its own models (tools/make_car_models.py) and the
# paint on its material.
CAR_LOOKS = [
    {"maxTorque": 75, "maxSpeed": 25},
    {"maxTorque": 85, "maxSpeed": 28},
    {"maxTorque": 95, "maxSpeed": 31},
]


def cars():
    out = []
    for i, look in enumerate(CAR_LOOKS):
        out.append({"prefab": "Car", "name": "Car%d" % i, "active": False, "position": [0, 0.9, 0],
                    "components": [
                        {"type": "DriveScript", "maxTorque": look["maxTorque"], "maxSpeed": look["maxSpeed"],
                         "SpeedText": "/Canvas/MainPanel/Speed", "ShowCoins": "/Canvas/MainPanel/CarCoins",
                         "Boom": "/Canvas/MainPanel/Boom"},
                        # Materials are shared by name: the garage's paint and wheel choices show here.
                        {"type": "MeshRenderer", "mesh": body_mesh(i), "color": BODY_COLOR,
                         "material": "Materials/Car%d" % i},
                        {"type": "wheelChanger", "WheelMeterial": "Materials/Wheel%d" % i}],
                    "children": part_objects(i)})
    return {"name": "Cars", "children": out}


def main():
    levels = []
    for course, start_z, finish_z in level_profiles():
        levels.append(course.build(start_z, finish_z, ground_height(course)))
    P = "/Canvas/PausePanel/"
    W = "/Canvas/WinPanel/"
    manager = {"name": "GameManager", "components": [{"type": "GameManager",
        "Levels": ["/Levels/" + l["name"] for l in levels],
        "Cars": ["/Cars/Car%d" % i for i in range(len(CAR_LOOKS))],
        "DistanceBetweenStartFinish": "/Canvas/MainPanel/Progress",
        "DeadPanel": "/Canvas/DeadPanel", "WinPanel": "/Canvas/WinPanel", "Stars": W + "Stars",
        "MainPanel": "/Canvas/MainPanel", "pauseText": P + "Goals", "PausePanel": "/Canvas/PausePanel",
        "ResumeAnimation": "/Canvas/PausePanel", "ShowLevelNo": [W + "Level", "/Canvas/MainPanel/Level"],
        "CollectedCoinsForMainPanel": "/Canvas/MainPanel/Coins", "timerTargetForMainPanel": "/Canvas/MainPanel/Goal",
        "LoadingPanel": "/Canvas/LoadingPanel", "ShowCollectedCoins": W + "CoinsText", "ShowWinCoins": W + "Reward",
        "CollectCoinTick": W + "CoinTick", "CollectCoinCross": W + "CoinCross", "TimeTick": W + "TimeTick",
        "TimeCross": W + "TimeCross", "ShowWinTimer": W + "TimeText", "ShowTimer": "/Canvas/MainPanel/Timer",
        "StartStopTimer": False,
        "SoundOn": P + "SoundOn", "SoundOff": P + "SoundOff", "MusicOn": P + "MusicOn", "MusicOff": P + "MusicOff",
        "TiltOn": P + "TiltOn", "TiltOff": P + "TiltOff"}]}
    rig = {"name": "CameraRig", "position": [4.5, 2, 0], "components": [{"type": "FollowCam"}], "children": [
        {"name": "Zoom", "children": [{"name": "Camera", "position": [12, 2.5, 0], "components": [{"type": "Camera", "fieldOfView": 55}]}]}]}
    scene = {"objects": [
        {"name": "Sun", "rotation": [50, -30, 0]},
        {"name": "Levels", "children": levels},
        cars(),
        rig,
        canvas(),
        manager,
    ]}
    with open(os.path.join(ROOT, "scenes", "Game.json"), "w") as f:
        json.dump(scene, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
