#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "TestSupport.h"
#include "app/InputScript.h"
#include "level/DriveScript.h"
#include "platform/prefs/FilePrefStore.h"

namespace zv {
namespace {

using Result = test::RunResult;

Result RunGame(const std::string& args) { return test::RunBinary(args); }

TEST(Binary, HeadlessRunPrintsTheLogWithFramesAndLevels) {
  test::TempDir data;
  Result r = RunGame("--headless --frames 40 --silent --data " + data.Path().string());
  EXPECT_EQ(r.code, 0) << r.err;
  std::istringstream lines(r.err);
  std::string line;
  int count = 0;
  std::regex shape(R"(^\[\d+\] (info|error): .*)");
  while (std::getline(lines, line)) {
    EXPECT_TRUE(std::regex_match(line, shape)) << line;
    ++count;
  }
  EXPECT_GT(count, 0);
  EXPECT_NE(r.err.find("info: Google Mobile Ads Initializing."), std::string::npos) << r.err;
}

TEST(Binary, BadSceneDataStopsWithOneMessageAndAnErrorCode) {
  test::TempDir assets;
  assets.Write("scenes/Boot.json",
               R"({"objects": [{"name": "X", "components": [{"type": "Nope"}]}]})");
  Result r = RunGame("--headless --frames 5 --silent --assets " + assets.Path().string());
  EXPECT_NE(r.code, 0);
  EXPECT_NE(
      r.err.find(
          R"(Scene "assets/scenes/Boot.json": object "/X": component "Nope": unknown component)"),
      std::string::npos)
      << r.err;
}

TEST(Binary, BadOptionsAndScriptsAreRefused) {
  test::TempDir dir;
  dir.Write("bad.txt", "10 press\n");
  Result r = RunGame("--headless --input " + (dir.Path() / "bad.txt").string());
  EXPECT_EQ(r.code, 64);
  EXPECT_NE(r.err.find("input script line 1: expected an object path"), std::string::npos) << r.err;
  EXPECT_EQ(RunGame("--frames lots").code, 64);
}

TEST(Binary, AScriptedRunPlaysTheFirstLevelAndItsProgressIsOnDiskAfterwards) {
  test::TempDir dir;
  dir.Write("play.txt",
            "10 click /Canvas/MainMenuPanel/Play\n"
            "140 click /Canvas/LevelPanel/Levels/Level1\n"
            "180 click /Canvas/CarSelectionPanel/CarSelectionMain/LockUpgrades/Go\n"
            "300 press /Canvas/MainPanel/Accelerate\n");
  std::string data = (dir.Path() / "data").string();
  Result r = RunGame("--headless --frames 2400 --silent --data " + data + " --input " +
                     (dir.Path() / "play.txt").string());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("error: input script"), std::string::npos) << r.err;
  // What another run of the game would read back.
  Log log;
  FilePrefStore stored(data, log);
  EXPECT_EQ(stored.GetInt("Coins"), 100 + 5 * 35);  // every coin of the first course
  EXPECT_EQ(stored.GetString("LevelData").rfind("True*3/True*0/False*0/", 0), 0u);
  EXPECT_EQ(stored.GetString("CarData"), "True*1*1*1*0*0/False*1*1*1*0*0/False*1*1*1*0*0");
  EXPECT_TRUE(log.Captured().empty());
}

TEST(InputScriptFormat, MalformedLinesAreNamed) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"x click /A", "input script line 1: expected a frame number of 1 or more"},
      {"# note\n\n5 jump", "input script line 3: unknown action \"jump\""},
      {"5 key down f12", "input script line 1: unknown key \"f12\""},
      {"5 tilt 1 2", "input script line 1: expected three numbers"},
      {"5 touch sideways", "input script line 1: expected down, move or up"},
      {"5 click /A extra", "input script line 1: unexpected \"extra\""},
  };
  for (auto& c : cases) {
    InputScript s;
    std::string error;
    EXPECT_FALSE(s.Parse(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

TEST(InputScriptFormat, ScriptDrivesButtonsKeysTouchesAndTilt) {
  InputScript s;
  std::string error;
  ASSERT_TRUE(
      s.Parse("3 press /Canvas/Accelerate\n90 release /Canvas/Accelerate\n"
              "4 key down d\n5 tilt 0.5 0 -1\n6 touch down 10 10\n7 touch move 5 -2\n",
              &error))
      << error;
  test::TestEngine e;
  ASSERT_TRUE(e->LoadSceneNow("TestCourse"));
  auto* car = e->FindObjectOfType<DriveScript>();
  for (int f = 1; f <= 8; ++f) {
    s.Apply(*e, e->GetTime().FrameCount() + 1);
    e.Frames(1);
  }
  EXPECT_TRUE(car->Forward());
  EXPECT_TRUE(e->GetInput().GetKey(Key::D));
  EXPECT_FLOAT_EQ(e->GetInput().Acceleration().x, 0.5f);
  EXPECT_EQ(e->GetInput().TouchCount(), 1);
  for (int f = 9; f <= 90; ++f) {
    s.Apply(*e, e->GetTime().FrameCount() + 1);
    e.Frames(1);
  }
  EXPECT_FALSE(car->Forward());
  EXPECT_GT(car->Obj().Position().z, 3);
}

}  // namespace
}  // namespace zv
