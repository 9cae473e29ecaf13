#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/InputScript.h"
#include "level/DriveScript.h"
#include "platform/adsdk/AdsSdk.h"
#include "platform/desktop/Font.h"
#include "platform/desktop/RichText.h"
#include "platform/desktop/UiInput.h"
#include "services/InstanceManager.h"

namespace zv {
namespace {

using test::TestEngine;

// A button whose press, release and click each leave a trigger "<what> <name>" on /Log.
std::string ButtonJson(const std::string& name, const std::string& rect,
                       const std::string& extra = "", const std::string& children = "[]") {
  auto bind = [&](const char* what) {
    return std::string(R"([{"target": "/Log", "type": "Animator", "op": "SetTrigger", "arg": ")") +
           what + " " + name + R"("}])";
  };
  return R"({"name": ")" + name + R"(", )" + extra +
         R"("components": [{"type": "Button", "rect": )" + rect + R"(, "onPress": )" +
         bind("press") + R"(, "onRelease": )" + bind("release") + R"(, "onClick": )" +
         bind("click") + R"(}], "children": )" + children + "}";
}

struct UiFixture {
  TestEngine e;
  UiInput ui;
  explicit UiFixture(const std::string& canvasChildren) {
    EXPECT_TRUE(e.Load("Ui", R"({"objects": [{"name": "Log", "components": [{"type": "Animator"}]},
      {"name": "Canvas", "children": [)" +
                                 canvasChildren + "]}]}"));
  }
  std::vector<std::string> Take() {
    auto* log = e->Find("Log")->GetComponent<Animator>();
    auto out = log->Triggers();
    // The log keeps everything; hand back only what is new.
    std::vector<std::string> fresh(out.begin() + static_cast<std::ptrdiff_t>(seen_), out.end());
    seen_ = out.size();
    return fresh;
  }
  // By path below the canvas, shown or not.
  Button* B(const std::string& path) {
    Object* o = e->Find("Canvas")->FindChild(path);
    return o ? o->GetComponent<Button>() : nullptr;
  }
  void Tap(Vec2 p) {
    ui.PointerDown(*e, p);
    ui.PointerUp(*e, p);
  }

 private:
  size_t seen_ = 0;
};

using Events = std::vector<std::string>;

TEST(UiInput, ATapReachesTheTopmostInteractableShownButton) {
  UiFixture f(
      ButtonJson("A", "[100, 100, 200, 100]") + "," + ButtonJson("B", "[150, 120, 100, 50]") + "," +
      ButtonJson("Hidden", "[100, 100, 200, 100]", R"("active": false, )") + "," +
      ButtonJson("C", "[400, 100, 100, 100]") + "," + ButtonJson("Dim", "[400, 100, 100, 100]") +
      "," + ButtonJson("Behind", "[620, 120, 50, 50]") + "," +
      R"({"name": "Panel", "components": [{"type": "Image", "rect": [600, 100, 200, 200]}]},)" +
      ButtonJson("Iconed", "[900, 100, 100, 100]", "",
                 R"([{"name": "Icon", "components": [{"type": "Image",
                              "rect": [910, 110, 40, 40]}]}])") +
      "," + ButtonJson("Top", "[100, 100, 40, 40]"));
  f.B("Dim")->SetInteractable(false);
  // Moved to the scene that outlives loads: drawn after the active scene, so on top of A.
  f.e->DontDestroyOnLoad(f.e->Find("Top"));

  struct Case {
    Vec2 at;
    const char* button;  // nullptr: nothing
  } cases[] = {
      {{110, 180}, "A"},       // A alone; the inactive copy above it does not count
      {{200, 140}, "B"},       // B is later in the scene, so above A
      {{105, 105}, "Top"},     // the persistent scene's interface comes last
      {{450, 150}, "C"},       // the non-interactable button above lets the tap through
      {{640, 140}, nullptr},   // a panel image over a button catches the tap
      {{920, 120}, "Iconed"},  // an icon on a button passes the tap to its button
      {{1050, 350}, nullptr},  // a locked button with its picture covers what is under it
      {{50, 50}, nullptr},     // empty canvas
      {{300, 150}, nullptr},   // the right edge is outside
  };
  for (auto& c : cases) {
    f.Tap(c.at);
    Events want;
    if (c.button)
      want = {std::string("press ") + c.button, std::string("release ") + c.button,
              std::string("click ") + c.button};
    EXPECT_EQ(f.Take(), want) << c.at.x << "," << c.at.y;
  }
}

TEST(UiInput, ReleasingOffTheButtonReleasesWithoutAClickAndTheTouchFollowsThePointer) {
  UiFixture f(ButtonJson("Go", "[100, 100, 200, 100]"));
  Input& in = f.e->GetInput();
  f.ui.PointerDown(*f.e, {150, 150});
  EXPECT_EQ(in.TouchCount(), 1);
  EXPECT_TRUE(f.B("Go")->pressed);
  f.ui.PointerMove(*f.e, {400, 130});
  f.ui.PointerMove(*f.e, {500, 120});
  f.e.Frames(1);
  EXPECT_FLOAT_EQ(in.TouchDelta().x, 350);
  EXPECT_FLOAT_EQ(in.TouchDelta().y, -30);
  f.ui.PointerUp(*f.e, {500, 120});
  EXPECT_EQ(in.TouchCount(), 0);
  EXPECT_EQ(f.Take(), (Events{"press Go", "release Go"}));
  EXPECT_FALSE(f.B("Go")->pressed);

  // Slipping off and back on before letting go still clicks.
  f.ui.PointerDown(*f.e, {150, 150});
  f.ui.PointerMove(*f.e, {600, 600});
  f.ui.PointerUp(*f.e, {160, 160});
  EXPECT_EQ(f.Take(), (Events{"press Go", "release Go", "click Go"}));
}

TEST(UiInput, AKeyPressesItsShownButtonsAndItsReleaseClicksOnlyThose) {
  UiFixture f(ButtonJson("Pause", "[1180, 20, 80, 70]", "") + "," +
              R"({"name": "PausePanel", "active": false, "children": [)" +
              ButtonJson("Resume", "[500, 285, 280, 56]") + "]}," +
              ButtonJson("Flip", "[1100, 380, 150, 110]") + "," +
              ButtonJson("Locked", "[30, 380, 150, 110]"));
  for (const char* name : {"Pause", "PausePanel/Resume", "Locked"}) {
    Button* b = f.B(name);
    ASSERT_TRUE(b) << name;
    b->key = Key::Escape;
    b->hasKey = true;
  }
  f.B("Locked")->SetInteractable(false);
  Button* flip = f.B("Flip");
  flip->key = Key::D;
  flip->hasKey = true;

  f.ui.KeyDown(*f.e, Key::Escape);
  EXPECT_TRUE(f.e->GetInput().GetKey(Key::Escape));
  EXPECT_EQ(f.Take(), (Events{"press Pause"}));
  // What the click would do shows the panel while the key is still down: its own Escape button
  // must not take the release.
  f.e->Find("Canvas")->FindChild("PausePanel")->SetActive(true);
  f.ui.KeyUp(*f.e, Key::Escape);
  EXPECT_FALSE(f.e->GetInput().GetKey(Key::Escape));
  EXPECT_EQ(f.Take(), (Events{"release Pause", "click Pause"}));

  // Keys are independent; a key no button is bound to only reaches Input.
  f.ui.KeyDown(*f.e, Key::D);
  f.ui.KeyDown(*f.e, Key::Left);
  EXPECT_TRUE(f.e->GetInput().GetKey(Key::Left));
  f.ui.KeyUp(*f.e, Key::D);
  EXPECT_EQ(f.Take(), (Events{"press Flip", "release Flip", "click Flip"}));

  // Losing the window lets go of everything held, without clicks.
  f.ui.KeyDown(*f.e, Key::D);
  f.ui.PointerDown(*f.e, {1150, 400});
  f.ui.Cancel(*f.e);
  EXPECT_EQ(f.Take(), (Events{"press Flip", "press Flip", "release Flip", "release Flip"}));
  EXPECT_FALSE(f.e->GetInput().GetKey(Key::D));
  EXPECT_FALSE(f.e->GetInput().GetKey(Key::Left));
  EXPECT_EQ(f.e->GetInput().TouchCount(), 0);
}

TEST(UiInput, AFullScreenAdvertTakesTapsAndKeysUntilItCloses) {
  UiFixture f(ButtonJson("Go", "[0, 0, 1280, 720]") + "," +
              R"({"name": "Esc", "components": [{"type": "Button", "key": "escape"}]})");
  std::shared_ptr<ads::InterstitialAd> ad;
  f.e->GetAds().LoadInterstitial(
      ads::kSampleInterstitialId, {},
      [&](std::shared_ptr<ads::InterstitialAd> a, const ads::AdError*) { ad = std::move(a); });
  for (int i = 0; i < 60 && !ad; ++i) f.e.Frames(1);
  ASSERT_TRUE(ad);
  ad->Show();
  f.e.Frames(2);
  ASSERT_NE(f.e->GetAds().ShowingAd(), nullptr);

  UiRect card = AdCardRect();
  f.Tap({card.x + 20, card.y + card.h - 20});
  f.ui.KeyDown(*f.e, Key::Escape);
  f.ui.KeyUp(*f.e, Key::Escape);
  EXPECT_EQ(f.Take(), Events{});
  EXPECT_FALSE(f.B("Esc")->pressed);
  f.e.Frames(2);
  EXPECT_EQ(f.e->GetAds().ShowingAd(), nullptr);  // Escape closed it

  f.Tap({640, 360});
  EXPECT_EQ(f.Take(), (Events{"press Go", "release Go", "click Go"}));
}

// The game scene's flip keys reach the car through the key state alone: D is worth one flip
// button, D and A cancel, and neither depends on whether the flip buttons are on show.
TEST(UiInput, FlipKeysTurnTheCarLikeOneFlipButtonInTheGameScene) {
  struct Case {
    const char* what;
    std::vector<Key> keys;
    const char* button;  // held with the pointer, or nullptr
    bool tilt;           // tilt control on: the flip buttons hide
    float sense;         // spin in units of one front-flip button
  } cases[] = {
      {"front-flip button", {}, "FrontFlip", false, 1},
      {"key D", {Key::D}, nullptr, false, 1},
      {"key A", {Key::A}, nullptr, false, -1},
      {"keys D and A", {Key::D, Key::A}, nullptr, false, 0},
      {"key D with tilt control on", {Key::D}, nullptr, true, 1},
      {"keys D and A with tilt control on", {Key::D, Key::A}, nullptr, true, 0},
  };
  float unit = 0;
  for (auto& c : cases) {
    TestEngine e;
    UiInput ui;
    ASSERT_TRUE(e->LoadSceneNow("Boot")) << e->FatalError();
    e.Frames(1);
    InstanceManager::Instance(*e)->Tilt = c.tilt;
    ASSERT_TRUE(e->LoadSceneNow("Game")) << e->FatalError();
    e.Frames(1);
    auto* car = e->FindObjectOfType<DriveScript>();
    ASSERT_NE(car, nullptr);
    // High above the course and at rest, so only the flip torques act.
    car->Obj().SetPosition({0, 200, 0});
    car->Body()->SetVelocity({});
    car->Body()->SetAngularVelocity({});
    e.Frames(1);
    for (Key k : c.keys) ui.KeyDown(*e, k);
    if (c.button) {
      Object* b = FindByPath(*e, std::string("/Canvas/MainPanel/") + c.button);
      const UiRect& r = b->GetComponent<Button>()->rect;
      ui.PointerDown(*e, {r.x + r.w / 2, r.y + r.h / 2});
    }
    e.Frames(60);
    float spin = car->Body()->AngularVelocity().x;
    if (unit == 0) unit = spin;  // the first case is the button
    ASSERT_GT(unit, 0.1f);
    EXPECT_NEAR(spin / unit, c.sense, 0.04f) << c.what;
    EXPECT_FALSE(car->FrontFlipHeld() && !c.button) << c.what;
    EXPECT_FALSE(car->BackFlipHeld()) << c.what;
  }
}

TEST(CanvasFit, TheCanvasKeepsItsShapeInAnyWindow) {
  struct Case {
    int w, h;
    float scale, x, y;
  } cases[] = {
      {1280, 720, 1, 0, 0},    {2560, 1440, 2, 0, 0},    {1920, 720, 1, 320, 0},
      {1280, 1024, 1, 0, 152}, {640, 720, 0.5f, 0, 180}, {0, 0, 1 / 1280.0f, 0, 0.21875f},
  };
  for (auto& c : cases) {
    CanvasFit fit = FitCanvas(c.w, c.h);
    EXPECT_FLOAT_EQ(fit.scale, c.scale) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(fit.x, c.x) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(fit.y, c.y) << c.w << "x" << c.h;
  }
  Vec2 p = FitCanvas(1920, 720).ToCanvas({320 + 640, 360});
  EXPECT_FLOAT_EQ(p.x, 640);
  EXPECT_FLOAT_EQ(p.y, 360);
}

TEST(RichText, ColourTagsColourTheirTextAndNeverShow) {
  const Color white{1, 1, 1, 1};
  const Color green{0.25f, 0.85f, 0.3f, 1};
  struct Case {
    const char* text;
    std::vector<TextRun> runs;
  } cases[] = {
      {"0/<color=green>12</color>", {{"0/", white}, {"12", green}}},
      {"<color=#FF000080>a<color=green>b</color>c</color>d",
       {{"a", {1, 0, 0, 128 / 255.0f}},
        {"b", green},
        {"c", {1, 0, 0, 128 / 255.0f}},
        {"d", white}}},
      {"< FLIP", {{"< FLIP", white}}},                        // not a tag
      {"<color=nope>x</color>", {{"<color=nope>x", white}}},  // an unknown colour stays text
      {"<b>bold</b> <size=40>big</size>", {{"bold big", white}}},
      {"a</color>b", {{"ab", white}}},  // a stray closing tag is dropped
      {"", {}},
  };
  for (auto& c : cases) {
    auto runs = ParseRichText(c.text, white);
    ASSERT_EQ(runs.size(), c.runs.size()) << c.text;
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].text, c.runs[i].text) << c.text;
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(runs[i].color[k], c.runs[i].color[k], 1e-6) << c.text;
    }
  }
  // A faded label fades its coloured parts too.
  auto faded = ParseRichText("<color=green>x</color>", {1, 1, 1, 0.5f});
  EXPECT_FLOAT_EQ(faded[0].color[3], 0.5f);
}

TEST(FontLayout, LinesBreakAtSpacesAndNewlinesAndKeepTheirColours) {
  std::string error;
  auto font = Font::Load(ZV_SOURCE_DIR "/assets/fonts/DejaVuSans-Bold.ttf", &error);
  ASSERT_TRUE(font) << error;
  const FontAtlas& atlas = font->Atlas(30);
  EXPECT_GT(atlas.ascent, 0);
  EXPECT_LT(atlas.descent, 0);
  const Color red{1, 0, 0, 1}, white{1, 1, 1, 1};
  float one = Font::Layout(atlas, {{"coins", white}}, 0)[0].width;
  float both = Font::Layout(atlas, {{"coins 12", white}}, 0)[0].width;
  ASSERT_GT(both, one);
  EXPECT_FLOAT_EQ(Font::WidestWord(atlas, {{"12 coins", white}}), one);

  auto lines = Font::Layout(atlas, {{"coins ", white}, {"12", red}}, (one + both) / 2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FLOAT_EQ(lines[0].width, one);  // the trailing space does not count
  ASSERT_EQ(lines[1].glyphs.size(), 2u);
  EXPECT_FLOAT_EQ(lines[1].glyphs[0].x, 0);
  EXPECT_EQ(lines[1].glyphs[0].color, red);

  EXPECT_EQ(Font::Layout(atlas, {{"a\nb\n", white}}, 0).size(), 3u);
  // Unknown code points come out as '?', and bad UTF-8 does not stop the line.
  auto odd = Font::Layout(atlas, {{"\xE4\xB8\x80x\xFFy", white}}, 0);
  ASSERT_EQ(odd[0].glyphs.size(), 4u);
  EXPECT_EQ(odd[0].glyphs[0].glyph, &atlas.Glyph(U'?'));
  EXPECT_EQ(odd[0].glyphs[3].glyph, &atlas.Glyph(U'y'));
}

}  // namespace
}  // namespace zv
