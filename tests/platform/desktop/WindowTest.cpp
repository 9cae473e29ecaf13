#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <set>

#include "TestSupport.h"
#include "app/Runner.h"
#include "platform/desktop/DesktopWindow.h"
#include "platform/desktop/UiInput.h"
#include "platform/engine/Rendering.h"

namespace zv {
namespace {

using Result = test::RunResult;

// Runs the game binary in a window on SDL's off-screen driver (Mesa's software OpenGL), so no
// display server is needed.
Result RunWindowed(const std::string& args, const std::string& env = "SDL_VIDEODRIVER=offscreen") {
  return test::RunBinary(args, env);
}

struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  std::array<int, 3> At(int x, int y) const {
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

Picture ReadPng(const std::filesystem::path& file) {
  Picture p;
  int n = 0;
  unsigned char* data = stbi_load(file.string().c_str(), &p.w, &p.h, &n, 3);
  if (data) {
    p.rgb.assign(data, data + static_cast<size_t>(p.w) * static_cast<size_t>(p.h) * 3);
    stbi_image_free(data);
  }
  return p;
}

bool Near(std::array<int, 3> px, const float* color, int tolerance) {
  for (int k = 0; k < 3; ++k)
    if (std::abs(px[static_cast<size_t>(k)] - static_cast<int>(std::lround(color[k] * 255))) >
        tolerance)
      return false;
  return true;
}

// Mesa's software renderer, itself emulated, took 18 minutes for 3 frames under qemu-arm.
#define ZV_SKIP_RENDERING_WHEN_EMULATED() \
  if (test::kProgramsEmulated) GTEST_SKIP() << "no rendering in reach on an emulated CPU"

// The frame after 90 frames of `scene`; skips the test where no window can be had.
void Shoot(const std::string& scene, Picture* shot) {
  test::TempDir dir;
  auto png = dir.Path() / "out.png";
  Result run = RunWindowed("--frames 90 --silent --scene " + scene + " --data " +
                           (dir.Path() / "data").string() + " --screenshot " + png.string());
  if (run.code == kExitNoDisplay) GTEST_SKIP() << "no window can be opened here: " << run.err;
  ASSERT_EQ(run.code, 0) << run.err;
  *shot = ReadPng(png);
  ASSERT_EQ(shot->w, 1280);
  ASSERT_EQ(shot->h, 720);
  std::set<std::array<int, 3>> colours;
  for (int y = 0; y < shot->h; y += 8)
    for (int x = 0; x < shot->w; x += 8) colours.insert(shot->At(x, y));
  EXPECT_GT(colours.size(), 50u) << "the frame is (nearly) one colour";
}

// The share of the top row in the camera's clear colour: the sky reaches the top of the screen
// wherever the interface leaves it.
double SkyAtTop(const Picture& p, const float* clear) {
  int hits = 0;
  for (int x = 0; x < p.w; ++x) hits += Near(p.At(x, 1), clear, 14) ? 1 : 0;
  return static_cast<double>(hits) / p.w;
}

// How many pixels in the label's box are (nearly) its text colour.
int LabelInk(const Picture& p, const UiRect& r, const float* color) {
  int ink = 0;
  for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h); ++y)
    for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); ++x)
      ink += Near(p.At(x, y), color, 12) ? 1 : 0;
  return ink;
}

TEST(DesktopWindow, TheTestCourseShowsSkyGroundAndItsHud) {
  ZV_SKIP_RENDERING_WHEN_EMULATED();
  Picture shot;
  Shoot("TestCourse", &shot);
  if (IsSkipped() || HasFatalFailure()) return;
  Camera defaults;  // the course keeps the camera's own sky colour
  EXPECT_GT(SkyAtTop(shot, defaults.clearColor), 0.9);
  // The ground fills the bottom of the screen between the drive buttons: green, and lit.
  auto ground = shot.At(640, 700);
  EXPECT_GT(ground[1], ground[0] + 30);
  EXPECT_GT(ground[1], ground[2] + 30);
  EXPECT_GT(ground[1], 80);
  // The coin counter "0" at [1080, 30, 160, 60], white on the sky (clouds never get that white).
  const float white[3] = {1, 1, 1};
  EXPECT_GT(LabelInk(shot, {1080, 30, 160, 60}, white), 40);
  EXPECT_EQ(LabelInk(shot, {880, 30, 160, 60}, white), 0);
}

TEST(DesktopWindow, TheBootSceneOpensTheMenuOnScreen) {
  ZV_SKIP_RENDERING_WHEN_EMULATED();
  Picture shot;
  Shoot("Boot", &shot);
  if (IsSkipped() || HasFatalFailure()) return;
  // What the menu shows, from the same run on the headless engine: its camera and its first
  // label with text.
  test::TestEngine e;
  ASSERT_TRUE(e->LoadSceneNow("Boot"));
  e.Frames(90);
  Camera* cam = nullptr;
  Label* label = nullptr;
  ForEachShown(*e, [&](Object& o) {
    if (auto* c = o.GetComponent<Camera>(); c && !cam) cam = c;
    auto* l = o.GetComponent<Label>();
    bool plain = l && l->text.find('<') == std::string::npos &&
                 l->text.find_first_not_of(' ') != std::string::npos;
    if (plain && !label && l->fontSize >= 24) label = l;
  });
  ASSERT_TRUE(cam);
  ASSERT_TRUE(label);
  EXPECT_GT(SkyAtTop(shot, cam->clearColor), 0.05);
  EXPECT_GT(LabelInk(shot, label->rect, label->color.data()), 40) << label->Obj().Path();
}

TEST(DesktopWindow, FrameStatsArePrintedAtExit) {
  test::TempDir dir;
  Result r =
      RunWindowed("--frames 20 --silent --frame-stats --data " + (dir.Path() / "data").string());
  if (r.code == kExitNoDisplay) GTEST_SKIP() << "no window can be opened here: " << r.err;
  ASSERT_EQ(r.code, 0) << r.err;
  double lo = 0, mid = 0, p95 = 0;
  auto at = r.err.find("zarvolt: frame time over 20 frames: ");
  ASSERT_NE(at, std::string::npos) << r.err;
  ASSERT_EQ(std::sscanf(r.err.c_str() + at,
                        "zarvolt: frame time over 20 frames: min %lf ms, median %lf ms, 95th "
                        "percentile %lf ms",
                        &lo, &mid, &p95),
            3)
      << r.err;
  EXPECT_GT(lo, 0);
  EXPECT_LE(lo, mid);
  EXPECT_LE(mid, p95);
}

// Peak resident memory in KB of one windowed run on the off-screen driver; -1 if it failed.
long PeakKb(long long frames, const std::filesystem::path& data) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed memory back for up to 256 MB before reusing it, which reads as
    // growth; what is measured here is what the game keeps.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string options = asan && *asan ? std::string(asan) + ":" : std::string();
    options += "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
#endif
    std::string n = std::to_string(frames), d = data.string();
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
      _exit(127);
    execl(ZV_BINARY_DIR "/zarvolt", "zarvolt", "--silent", "--frames", n.c_str(), "--data",
          d.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage use{};
  if (pid < 0 || wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status)) return -1;
  if (WEXITSTATUS(status) == kExitNoDisplay) return 0;
  return WEXITSTATUS(status) == 0 ? use.ru_maxrss : -1;
}

TEST(DesktopWindow, MemoryStaysFlatOffScreen) {
  // Frames that were never flushed kept every frame's drawing: about 1 MB a frame, 300 MB
  // over these 300 frames; frames flushed but not finished let the driver queue some 120 MB of
  // buffers in one run in eight. The first frames still grow a little (shaders built as the menu
  // first shows them, on a busy machine up to some 50 MB), so the margin is wide.
  ZV_SKIP_RENDERING_WHEN_EMULATED();
  test::TempDir dir;
  long shortRun = PeakKb(120, dir.Path() / "a");
  if (shortRun == 0) GTEST_SKIP() << "no window can be opened here";
  long longRun = PeakKb(420, dir.Path() / "b");
  ASSERT_GT(shortRun, 0);
  ASSERT_GT(longRun, 0);
  EXPECT_LT(longRun - shortRun, 100 * 1024)
      << "120 frames: " << shortRun << " KB, 420 frames: " << longRun << " KB";
}

TEST(DesktopWindow, MultisamplingSetting) {
  struct Case {
    const char* setting;
    int samples;
    bool asked;
  };
  const Case cases[] = {{nullptr, 4, false}, {"", 4, false},  {"0", 0, true}, {"1", 0, true},
                        {"4", 4, true},      {"3", 4, true},  {"8", 8, true}, {"64", 16, true},
                        {"on", 4, false},    {"-2", 4, false}};
  for (const Case& c : cases) {
    MsaaChoice m = ChooseMsaa(c.setting);
    EXPECT_EQ(m.samples, c.samples) << (c.setting ? c.setting : "unset");
    EXPECT_EQ(m.asked, c.asked) << (c.setting ? c.setting : "unset");
  }
}

TEST(DesktopWindow, WithoutADisplayTheGameSaysSoOnceAndStops) {
  Result r = RunWindowed("--frames 5 --silent", "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
  EXPECT_EQ(r.code, kExitNoDisplay) << r.err;
  EXPECT_NE(r.err.find("zarvolt: no display to open a window on"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("zarvolt:"), r.err.rfind("zarvolt:")) << r.err;
}

}  // namespace
}  // namespace zv
