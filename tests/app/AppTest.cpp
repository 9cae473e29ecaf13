/*
 * Runs the built game as a separate process and checks its exit code, its error output and the
 * files it leaves, then tests the input script's parser and its effect inside this process. A run
 * shares nothing with its test but a temporary folder, its environment and, where httplib is
 * available, servers on the loopback address. These must therefore be set up before the run and
 * kept alive until it ends. RunBinary returns once the process has finished, so the results can be
 * read straight afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#if __has_include(<httplib.h>)
#include <httplib.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#endif

#include "TestSupport.h"
#include "app/InputScript.h"
#include "level/DriveScript.h"
#include "platform/prefs/FilePrefStore.h"

namespace zv {
namespace {

using Result = test::RunResult;

// Passes no extra environment, so the services keep the placeholder hosts that RunBinary sets.
Result RunGame(const std::string& args) { return test::RunBinary(args); }

TEST(Binary, HeadlessRunPrintsTheLogWithFramesAndLevels) {
  // A fresh data folder, so the run starts without earlier progress and leaves none behind.
  test::TempDir data;
  Result r = RunGame("--headless --frames 40 --silent --data " + data.Path().string());
  EXPECT_EQ(r.code, 0) << r.err;
  std::istringstream lines(r.err);
  std::string line;
  int count = 0;
  // A line must look like "[12] info: text". The check covers the whole error output, so a stray
  // message from a library would fail the test too.
  std::regex shape(R"(^\[\d+\] (info|error): .*)");
  while (std::getline(lines, line)) {
    EXPECT_TRUE(std::regex_match(line, shape)) << line;
    ++count;
  }
  // Without this, a run that printed nothing would pass the loop above.
  EXPECT_GT(count, 0);
  EXPECT_NE(r.err.find("info: Google Mobile Ads Initializing."), std::string::npos) << r.err;
  // The services are placeholders here: no lookup was tried, so none failed.
  EXPECT_EQ(r.err.find("json:"), std::string::npos) << r.err;
}

TEST(Binary, BadSceneDataStopsWithOneMessageAndAnErrorCode) {
  test::TempDir assets;
  // Names a component type that is not registered. The expected message gives the path as
  // "assets/...", whatever the temporary folder is called.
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
  // The action lacks its object path. A bad script and a non-numeric option value end in the same
  // exit code, 64.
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
  // The accelerator is pressed at frame 300 and not released, which leaves the car 2100 of the
  // 2400 frames to finish the course.
  Result r = RunGame("--headless --frames 2400 --silent --data " + data + " --input " +
                     (dir.Path() / "play.txt").string());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("error: input script"), std::string::npos) << r.err;
  // What another run of the game would read back.
  Log log;
  // Reads the folder with the game's own store instead of parsing the file here, so the test does
  // not depend on its layout.
  FilePrefStore stored(data, log);
  EXPECT_EQ(stored.GetInt("Coins"), 100 + 5 * 35);  // every coin of the first course
  // rfind with position 0 tests for a prefix, so the levels after the third may hold anything.
  EXPECT_EQ(stored.GetString("LevelData").rfind("True*3/True*0/False*0/", 0), 0u);
  EXPECT_EQ(stored.GetString("CarData"), "True*1*1*1*0*0/False*1*1*1*0*0/False*1*1*1*0*0");
  // Nothing was logged while the store was opened and read.
  EXPECT_TRUE(log.Captured().empty());
}

#if __has_include(<httplib.h>)

// Stands in for the geolocation service and the promotion server on 127.0.0.1, and records
// what the game asked of it.
class PromotionServers {
 public:
  PromotionServers() {
    server_.set_tcp_nodelay(true);
    // Closes a connection after one request, so no idle one lingers when the server is stopped.
    server_.set_keep_alive_max_count(1);
    server_.Get("/json", [this](const httplib::Request& req, httplib::Response& res) {
      Note("GET " + req.path);
      res.set_content(R"({"city": "Lyon", "continent": "Europe", "country": "France",
                          "lat": "45.75", "lon": "4.85", "status": "success"})",
                      "application/json");
    });
    server_.Post("/cp/cp_manager.php", [this](const httplib::Request& req, httplib::Response& res) {
      Note("POST " + req.path + " " + req.body);
      // Both kinds of request arrive at the same address and are told apart by how the body
      // begins. The reply to a new request is an app id, which decides the icon path the game asks
      // for next.
      bool click = req.body.rfind("request=ClickUpdate&", 0) == 0;
      res.set_content(click ? "ok" : "com.other.game", "text/plain");
    });
    server_.Get("/cp/icons/com.other.game.png",
                [this](const httplib::Request& req, httplib::Response& res) {
                  Note("GET " + req.path);
                  // 4 by 4 pixels of 4 channels make 64 bytes, and a row is 16 bytes, the stride
                  // passed below.
                  std::vector<unsigned char> px(4 * 4 * 4, 255);
                  std::string png;
                  stbi_write_png_to_func(
                      [](void* ctx, void* data, int size) {
                        // May be called with the image in pieces, so it appends to the string
                        // behind ctx.
                        static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size);
                      },
                      &png, 4, 4, 4, px.data(), 16);
                  res.set_content(png, "image/png");
                });
    // Records requests that no route answered, so a wrong path shows up in Seen(). The response is
    // left alone and keeps its error status.
    server_.set_error_handler(
        [this](const httplib::Request& req, httplib::Response&) { Note("GET " + req.path); });
    // Binding before the thread starts makes the port known to Base() as soon as the constructor
    // returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Waits up to about ten seconds (10000 waits of 1 ms) for the server to run, so that the
    // stop() in the destructor meets a running one.
    for (int i = 0; i < 10000 && !server_.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~PromotionServers() {
    // stop() makes the listening call return, and only then can join() finish. The handlers use
    // the members, so the thread must end before they are destroyed.
    server_.stop();
    thread_.join();
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> Seen() {
    // Handlers run on the server's threads, so the list is copied under the same lock that Note()
    // takes.
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  void Note(std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back(std::move(line));
  }
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> seen_;
};

// The environment of a run pointed at `geo` and `promo`, with a stand-in for the desktop's link
// opener that writes each address it is given to <dir>/opened.txt.
std::string PointedAt(const test::TempDir& dir, const std::string& geo, const std::string& promo) {
  // The script appends, so two taps leave two lines. Its folder goes first in PATH, ahead of a
  // real opener.
  dir.Write("bin/xdg-open",
            "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + (dir.Path() / "opened.txt").string() + "\n");
  // A file written through a stream is not executable by itself.
  std::filesystem::permissions(dir.Path() / "bin/xdg-open", std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  // RunBinary places this after a second env, so these values replace its placeholders. The -u
  // options must precede the assignments; they remove proxies that could divert requests meant for
  // 127.0.0.1.
  return "-u http_proxy -u https_proxy -u HTTP_PROXY -u HTTPS_PROXY -u all_proxy -u ALL_PROXY "
         "PATH=" +
         (dir.Path() / "bin").string() + ":" + (path ? path : "/usr/bin:/bin") +
         " ZARVOLT_GEO_URL=" + geo + " ZARVOLT_PROMOTION_SERVER=" + promo;
}

// A file that does not exist gives an empty list, which the caller checks for.
std::vector<std::string> Lines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(Binary, PromotionRunsAgainstLocalServersFromLookupToClickReport) {
  PromotionServers servers;
  test::TempDir dir;
  // Two tries at the panel, in case a loaded machine is slow with the three replies.
  dir.Write("promo.txt",
            "120 click /Canvas/MainMenuPanel/MoreGames\n"
            "121 click /CPManager/PromotionPanel/Icon\n"
            "200 click /Canvas/MainMenuPanel/MoreGames\n"
            "201 click /CPManager/PromotionPanel/Icon\n");
  Result r = test::RunBinary("--headless --realtime --frames 260 --silent --data " +
                                 (dir.Path() / "data").string() + " --input " +
                                 (dir.Path() / "promo.txt").string(),
                             PointedAt(dir, servers.Base() + "/json", servers.Base()));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("error:"), std::string::npos) << r.err;

  auto seen = servers.Seen();
  // Three requests lead up to the panel and at least one click report follows.
  ASSERT_GE(seen.size(), 4u) << r.err;
  EXPECT_EQ(seen[0], "GET /json");
  EXPECT_EQ(seen[1],
            "POST /cp/cp_manager.php request=NewRequest&identifier=com.quillomark.zarvolt&"
            "city=Lyon&country=France&region=Europe&platform=Android&Lon=4.85&Lat=45.75");
  EXPECT_EQ(seen[2], "GET /cp/icons/com.other.game.png");
  for (size_t i = 3; i < seen.size(); ++i)
    EXPECT_EQ(seen[i],
              "POST /cp/cp_manager.php request=ClickUpdate&identifier=com.quillomark.zarvolt");
  EXPECT_NE(r.err.find("] info: Done\n"), std::string::npos) << r.err;

  // The tap opened the promoted app's listing, as built from the store base of this build.
  auto opened = Lines(dir.Path() / "opened.txt");
  ASSERT_FALSE(opened.empty());
  // A tap gives one report and one opened address: if both tries land, 5 requests go with 2
  // addresses.
  EXPECT_EQ(opened.size(), seen.size() - 3);
  for (auto& url : opened)
    EXPECT_EQ(url, AppSettings{}.storeListingBase + "/store/apps/details?id=com.other.game");
}

TEST(Binary, MissingLookupPageEndsTheChainWithItsHttpError) {
  PromotionServers servers;
  test::TempDir dir;
  Result r = test::RunBinary(
      "--headless --realtime --frames 90 --silent --data " + (dir.Path() / "data").string(),
      PointedAt(dir, servers.Base() + "/nowhere/json", servers.Base()));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("] error: json: HTTP Error: HTTP/1.1 404 Not Found\n"), std::string::npos)
      << r.err;
  // The lookup is the sole request: without a place, the promotion server is not asked. The run
  // still exits with 0.
  EXPECT_EQ(servers.Seen(), std::vector<std::string>{"GET /nowhere/json"});
}

#endif  // __has_include(<httplib.h>)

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
  // The release at frame 90 is listed before the actions of frames 4 to 7, so lines need not be in
  // frame order.
  ASSERT_TRUE(
      s.Parse("3 press /Canvas/Accelerate\n90 release /Canvas/Accelerate\n"
              "4 key down d\n5 tilt 0.5 0 -1\n6 touch down 10 10\n7 touch move 5 -2\n",
              &error))
      << error;
  test::TestEngine e;
  ASSERT_TRUE(e->LoadSceneNow("TestCourse"));
  auto* car = e->FindObjectOfType<DriveScript>();
  for (int f = 1; f <= 8; ++f) {
    // FrameCount() + 1 is the frame about to run, so an action is in place before the frame it
    // names.
    s.Apply(*e, e->GetTime().FrameCount() + 1);
    e.Frames(1);
  }
  EXPECT_TRUE(car->Forward());
  EXPECT_TRUE(e->GetInput().GetKey(Key::D));
  EXPECT_FLOAT_EQ(e->GetInput().Acceleration().x, 0.5f);
  // The touch went down at frame 6 and moved at 7 without going up, so it still counts.
  EXPECT_EQ(e->GetInput().TouchCount(), 1);
  // Runs through frame 90, the one that releases the button after it was held from frame 3.
  for (int f = 9; f <= 90; ++f) {
    s.Apply(*e, e->GetTime().FrameCount() + 1);
    e.Frames(1);
  }
  EXPECT_FALSE(car->Forward());
  EXPECT_GT(car->Obj().Position().z, 3);
}

}  // namespace
}  // namespace zv
