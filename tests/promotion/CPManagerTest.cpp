/*
 * Drives the cross-promotion chain against a scripted web client: a location lookup, then a form
 * post whose answer names an app, then the download of that app's icon. PromoRig builds an engine
 * per case, and tests answer a request by its index, so the chain advances when 0, 1 and 2 are
 * answered in that order. An answer takes effect in the next frame, which is why the rig's reply
 * helpers run one. Results are read from the recorded requests, the opened links, the captured log
 * and the panel's active state. The last two tests repeat the chain with the object from the boot
 * scene and through the menu's button.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/InputScript.h"
#include "platform/net/ScriptedHttpClient.h"
#include "platform/ui/Widgets.h"
#include "promotion/CPManager.h"

namespace zv {
namespace {

constexpr const char* kGeoUrl = "https://geo.test/json";
constexpr const char* kFormUrl = "https://promo.test/cp/cp_manager.php";
constexpr const char* kStoreBase = "https://store.test";
// Prefix of a listing address. A tap with an app selected appends its identifier; with none
// selected, exactly this text is opened.
constexpr const char* kStore = "https://store.test/store/apps/details?id=";

// The form's region field is filled from "continent", so this reply sends "Europe" and not
// "Auvergne-Rhone-Alpes". Latitude and longitude are quoted here; another test gives them as bare
// numbers.
const char* kGeoReply = R"({"businessName": "", "city": "Lyon", "continent": "Europe",
    "country": "France", "countryCode": "FR", "lat": "45.75", "lon": "4.85",
    "region": "Auvergne-Rhone-Alpes", "status": "success"})";

// The order of children matters: the panel is child 0 of the manager's object, the icon is child 0
// and the close button child 1 of the panel, and the rig and tests index by that. Both buttons sit
// two levels down, so "../.." leads back to the object holding the manager. The platform text is
// pasted in unescaped and must not contain quotes or backslashes.
std::string Scene(const std::string& platform = "Android") {
  return R"({"objects": [{"name": "Promo", "components": [{"type": "CPManager", "Platform": ")" +
         platform + R"("}], "children": [{"name": "Panel", "active": false, "children": [
           {"name": "Icon", "components": [{"type": "Image"}, {"type": "Button",
             "onClick": [{"target": "../..", "type": "CPManager", "op": "OnCPIconClick"}]}]},
           {"name": "Close", "components": [{"type": "Button",
             "onClick": [{"target": "../..", "type": "CPManager", "op": "HideCp"}]}]}]}]}]})";
}

// The pixel buffer has to agree with the size: 2 x 3 pixels at four bytes each make 24 bytes.
std::shared_ptr<Texture> IconTexture() {
  auto t = std::make_shared<Texture>();
  t->width = 2;
  t->height = 3;
  t->rgba.assign(2 * 3 * 4, 255);
  return t;
}

// One engine on the scripted web client, with the manager's requests, links and log at hand.
struct PromoRig {
  // The defaults describe a setup in which the chain starts: a reachable network and two addresses
  // that don't count as placeholders. A case overrides just the argument it is about.
  explicit PromoRig(Reachability reach = Reachability::ReachableViaLocalAreaNetwork,
                    std::string geoUrl = kGeoUrl, std::string promoBase = "https://promo.test") {
    EngineConfig cfg;
    cfg.assetDir = ZV_SOURCE_DIR "/assets";
    auto w = std::make_unique<ScriptedHttpClient>();
    // The raw pointer is taken before the move, because the unique_ptr is empty afterwards. The
    // same goes for links below.
    web = w.get();
    // Set before the engine exists, because the manager looks at reachability when it starts and
    // doesn't look again.
    web->reachability = reach;
    cfg.web = std::move(w);
    auto l = std::make_unique<RecordingUrlOpener>();
    links = l.get();
    cfg.links = std::move(l);
    cfg.settings.geoLookupUrl = std::move(geoUrl);
    cfg.settings.promotionServerBase = std::move(promoBase);
    cfg.settings.storeListingBase = kStoreBase;
    engine = test::MakeEngine(std::move(cfg));
  }

  bool Load(const std::string& json = Scene(), const std::string& name = "Menu") {
    return engine->LoadSceneFromJson(name, Json::parse(json), name + ".json");
  }
  // Loaded and past its start step: the location request is out.
  CPManager& Started(const std::string& json = Scene()) {
    EXPECT_TRUE(Load(json));
    Frame();
    CPManager* m = Instance();
    EXPECT_NE(m, nullptr);
    return *m;
  }
  // Looked up in this rig's own engine, so rigs don't share an instance. It becomes null once the
  // manager's object is destroyed.
  CPManager* Instance() { return engine->Statics<CPManagerStatics>().instance.Get(); }
  // Answers reach the manager in the next frame.
  void Frame(int n = 1) { engine->RunFrames(n); }
  // The index counts all requests sent so far, finished ones included. In a full run 0 is the
  // location, 1 the promotion request and 2 the icon.
  void Reply(size_t i, const std::string& body) {
    web->Succeed(i, body);
    Frame();
  }
  void ReplyIcon(size_t i, std::shared_ptr<Texture> t) {
    web->SucceedTexture(i, std::move(t));
    Frame();
  }
  void Fail(size_t i, WebResult r, const std::string& error) {
    web->Fail(i, r, error);
    Frame();
  }
  // The whole chain up to the icon on the panel.
  CPManager& Promoted(std::shared_ptr<Texture> icon = IconTexture()) {
    CPManager& m = Started();
    Reply(0, kGeoReply);
    Reply(1, "com.other.game");
    ReplyIcon(2, std::move(icon));
    EXPECT_TRUE(m.IsCPAvailable());
    // Drops what the setup logged, so a test that starts from here sees just the lines its own
    // steps cause.
    engine->GetLog().ClearCaptured();
    return m;
  }
  // Goes through Instance() on each call, so it needs a living manager whose first child is the
  // panel.
  Object* Panel() { return Instance()->Obj().Child(0); }
  Image* IconImage() { return Panel()->Child(0)->GetComponent<Image>(); }
  // Reading also empties the capture, so two calls in a row cover separate stretches of the run.
  std::vector<LogEntry> TakeLog() {
    auto out = engine->GetLog().Captured();
    engine->GetLog().ClearCaptured();
    return out;
  }

  // Owns the web client and link opener that the two pointers below refer to; they are valid as
  // long as this engine lives.
  std::unique_ptr<Engine> engine;
  ScriptedHttpClient* web = nullptr;
  RecordingUrlOpener* links = nullptr;
};

// Fields are compared in sequence, so their order here is part of the expectation. Longitude comes
// before latitude, both in the parameters and in the form. The region parameter stands for the
// continent of the reply.
FormFields PromotionForm(const std::string& platform, const std::string& city = "Lyon",
                         const std::string& country = "France",
                         const std::string& region = "Europe", const std::string& lon = "4.85",
                         const std::string& lat = "45.75") {
  return {{"request", "NewRequest"},
          {"identifier", "com.quillomark.zarvolt"},
          {"city", city},
          {"country", country},
          {"region", region},
          {"platform", platform},
          {"Lon", lon},
          {"Lat", lat}};
}

TEST(CPManager, UnreachableNetworkSendsNothingAndNeverShowsThePanel) {
  PromoRig rig(Reachability::NotReachable);
  CPManager& m = rig.Started();
  // Thirty frames give a delayed or repeated attempt time to show up. Being offline is also
  // silent: the log stays empty.
  rig.Frame(30);
  EXPECT_TRUE(rig.web->Requests().empty());
  m.showCp();
  EXPECT_FALSE(rig.Panel()->ActiveSelf());
  EXPECT_TRUE(rig.TakeLog().empty());
}

TEST(CPManager, ChainRunsLocationThenPromotionThenIconAndFillsThePanel) {
  PromoRig rig;
  CPManager& m = rig.Started();
  ASSERT_EQ(rig.web->Requests().size(), 1u);
  EXPECT_EQ(rig.web->Last().method, "GET");
  EXPECT_EQ(rig.web->Last().url, kGeoUrl);
  EXPECT_FALSE(rig.web->Last().texture);

  rig.Reply(0, kGeoReply);
  ASSERT_EQ(rig.web->Requests().size(), 2u);
  // The finished location request is disposed by the time the next one is out.
  EXPECT_TRUE(rig.web->Requests()[0].request->Disposed());
  EXPECT_EQ(rig.web->Last().method, "POST");
  EXPECT_EQ(rig.web->Last().url, kFormUrl);
  // The default arguments of PromotionForm repeat the values in kGeoReply, so naming the platform
  // is enough.
  EXPECT_EQ(rig.web->Last().form, PromotionForm("Android"));

  m.showCp();  // nothing to show yet
  EXPECT_FALSE(rig.Panel()->ActiveSelf());

  rig.Reply(1, "com.other.game");
  ASSERT_EQ(rig.web->Requests().size(), 3u);
  EXPECT_TRUE(rig.web->Requests()[1].request->Disposed());
  EXPECT_EQ(rig.web->Last().method, "GET");
  EXPECT_TRUE(rig.web->Last().texture);
  EXPECT_EQ(rig.web->Last().url, "https://promo.test/cp/icons/com.other.game.png");
  EXPECT_EQ(m.GetSelectedIdentifier(), "com.other.game");
  // Two separate states: the identifier is set as soon as the reply is accepted, but availability,
  // which showCp depends on, waits for the icon.
  EXPECT_FALSE(m.IsCPAvailable());

  auto icon = IconTexture();
  rig.ReplyIcon(2, icon);
  // Compares pointers, so the image must hold the very texture that was delivered.
  EXPECT_EQ(rig.IconImage()->Sprite(), icon);
  EXPECT_TRUE(m.IsCPAvailable());
  EXPECT_FALSE(rig.web->Requests()[2].request->Disposed());  // the panel keeps its texture

  rig.Frame(30);
  EXPECT_EQ(rig.web->Requests().size(), 3u);
  EXPECT_TRUE(rig.TakeLog().empty());

  m.showCp();
  EXPECT_TRUE(rig.Panel()->ActiveSelf());
  rig.Panel()->Child(1)->GetComponent<Button>()->Click();  // the close button
  EXPECT_FALSE(rig.Panel()->ActiveSelf());
  m.HideCp();  // already hidden: stays so
  EXPECT_FALSE(rig.Panel()->ActiveSelf());
}

TEST(CPManager, LocationTextsGoOutAsTheServiceGaveThemWhateverItsStatus) {
  PromoRig rig;
  rig.Started(Scene("iOS"));
  // A failed lookup still has its members copied; numbers keep their text, missing ones are
  // empty, and the record's own region is not the one sent.
  rig.Reply(0, R"({"status": "fail", "continent": "Asia", "country": "Japan & Co",
                   "lat": 35.5, "lon": -139, "region": "Kanto", "extra": {"x": 1}})");
  ASSERT_EQ(rig.web->Requests().size(), 2u);
  // City is absent from the reply and goes out empty, -139 and 35.5 keep their written form, and
  // "Asia" is sent where the record's region said "Kanto". The ampersand is still unescaped in the
  // form fields.
  EXPECT_EQ(rig.web->Last().form, PromotionForm("iOS", "", "Japan & Co", "Asia", "-139", "35.5"));
}

TEST(CPManager, EachFailureEndsTheChainWithItsLogLine) {
  // Location failures are logged as errors, prefixed with the last part of the address path:
  // ".../v2/lookup" gives "lookup". ProtocolError reads "HTTP Error:", the other results "Error:".
  // Failures of the two later steps log the bare error text at info level.
  struct Case {
    const char* geoUrl;
    size_t failAt;  // 0 location, 1 promotion request, 2 icon
    WebResult result;
    const char* error;
    LogLevel level;
    const char* text;
  };
  const Case cases[] = {
      {kGeoUrl, 0, WebResult::ProtocolError, "HTTP/1.1 404 Not Found", LogLevel::Error,
       "json: HTTP Error: HTTP/1.1 404 Not Found"},
      {kGeoUrl, 0, WebResult::ConnectionError, "Cannot resolve destination host", LogLevel::Error,
       "json: Error: Cannot resolve destination host"},
      {"https://geo.test/v2/lookup", 0, WebResult::DataProcessingError, "Bad data", LogLevel::Error,
       "lookup: Error: Bad data"},
      {kGeoUrl, 1, WebResult::ProtocolError, "HTTP/1.1 500 Internal Server Error", LogLevel::Info,
       "HTTP/1.1 500 Internal Server Error"},
      {kGeoUrl, 1, WebResult::ConnectionError, "Cannot connect to destination host", LogLevel::Info,
       "Cannot connect to destination host"},
      {kGeoUrl, 2, WebResult::DataProcessingError, "Cannot decode the image", LogLevel::Info,
       "Cannot decode the image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PromoRig rig(Reachability::ReachableViaCarrierDataNetwork, c.geoUrl);
    CPManager& m = rig.Started();
    // Answers the steps before the failing one, since a request does not exist until its
    // predecessor has succeeded. With failAt 2, both replies are given and request 2 is the one
    // that fails.
    if (c.failAt > 0) rig.Reply(0, kGeoReply);
    if (c.failAt > 1) rig.Reply(1, "com.other.game");
    rig.TakeLog();
    rig.Fail(c.failAt, c.result, c.error);
    rig.Frame(30);

    auto log = rig.TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].level, c.level);
    EXPECT_EQ(log[0].text, c.text);
    EXPECT_EQ(rig.web->Requests().size(), c.failAt + 1);  // nothing further, no retry
    // The icon request is the exception: it stays undisposed even when it fails, while the first
    // two are released.
    EXPECT_EQ(rig.web->Requests()[c.failAt].request->Disposed(), c.failAt < 2);
    EXPECT_FALSE(m.IsCPAvailable());
    // The identifier is stored before the icon is asked for, so it survives a failed icon
    // download. The panel still stays closed because availability was never reached.
    EXPECT_EQ(m.GetSelectedIdentifier().has_value(), c.failAt == 2);
    m.showCp();
    EXPECT_FALSE(rig.Panel()->ActiveSelf());
  }
}

// Text that doesn't parse and valid JSON that is not an object are treated alike. Unlike a failed
// transfer, this leaves no log line, but the request is still disposed.
TEST(CPManager, GeolocationReplyThatIsNoRecordEndsTheChainQuietly) {
  for (const char* body : {"", "not json", "[1, 2]", "null", "\"text\"", R"({"city": "Ly)"}) {
    SCOPED_TRACE(body);
    PromoRig rig;
    rig.Started();
    rig.Reply(0, body);
    rig.Frame(5);
    EXPECT_EQ(rig.web->Requests().size(), 1u);
    EXPECT_TRUE(rig.web->Requests()[0].request->Disposed());
    EXPECT_TRUE(rig.TakeLog().empty());
  }
}

TEST(CPManager, PromotionReplyNamesTheIconOnlyWhenItIsAPlainIdentifier) {
  struct Case {
    // A reply is matched as it came, with no trimming and with case respected: "No" ends the chain
    // without a word, "no" is taken as an identifier, and "No\n" is refused because of its line
    // break. Length counts too: 256 plain letters are refused although each letter is allowed.
    std::string reply;
    const char* iconUrl;  // null: refused, no icon request
    // Null where no refusal line may appear. The raw strings below hold a backslash and a letter,
    // the escaped form in the log, while the replies hold the real control characters.
    const char* shown;    // what the refusal line quotes
  };
  const Case cases[] = {
      {"No", nullptr, nullptr},
      {"no", "https://promo.test/cp/icons/no.png", nullptr},
      {"com.Other_Game.v2", "https://promo.test/cp/icons/com.Other_Game.v2.png", nullptr},
      {"No\n", nullptr, R"(No\n)"},
      {"com.other.game\r\n", nullptr, R"(com.other.game\r\n)"},
      {"", nullptr, ""},
      {"com.evil/../../steal?x=", nullptr, "com.evil/../../steal?x="},
      {"com.evil#frag", nullptr, "com.evil#frag"},
      {"com.evil&id=x", nullptr, "com.evil&id=x"},
      {"com evil", nullptr, "com evil"},
      {"https://evil.test/x", nullptr, "https://evil.test/x"},
      // A reply cannot forge a log line or fill the log: quoted, escaped and cut short.
      {"a\"b\\c\x01\xc3\xa9\n[9] error: forged", nullptr,
       R"(a\"b\\c\x01\xc3\xa9\n[9] error: forged)"},
      {std::string(300, 'x') + "\n", nullptr, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx..."},
      {std::string(256, 'a'), nullptr, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("reply \"" + c.reply + "\"");
    PromoRig rig;
    CPManager& m = rig.Started();
    rig.Reply(0, kGeoReply);
    rig.Reply(1, c.reply);
    rig.Frame(5);
    if (c.iconUrl) {
      ASSERT_EQ(rig.web->Requests().size(), 3u);
      EXPECT_EQ(rig.web->Last().url, c.iconUrl);
      // An accepted reply is stored unchanged, and the same text forms the file name of the icon
      // address.
      EXPECT_EQ(m.GetSelectedIdentifier(), c.reply);
    } else {
      EXPECT_EQ(rig.web->Requests().size(), 2u);
      EXPECT_FALSE(m.GetSelectedIdentifier().has_value());
    }
    // The reply's request is released whether the text was accepted, refused or "No".
    EXPECT_TRUE(rig.web->Requests()[1].request->Disposed());
    auto log = rig.TakeLog();
    if (c.shown) {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].level, LogLevel::Info);
      EXPECT_EQ(log[0].text, std::string("Promotion reply refused: not a package identifier: \"") +
                                 c.shown + "\"");
    } else {
      EXPECT_TRUE(log.empty());
    }
  }
}

TEST(CPManager, PlaceholderServerAddressSendsNothingAndSaysSoOnce) {
  struct Case {
    const char* geo;
    const char* promo;
    // True when both addresses count as real. One placeholder among the two is enough to stop the
    // whole chain, as the first two rows show.
    bool servers;
  };
  // A placeholder is a host whose last label is "invalid". Upper case, a trailing dot, a port or a
  // user part do not hide it, as the third row shows. In the last row "invalid" is merely the
  // first label, so the chain starts.
  const Case cases[] = {
      {"https://geo.example.invalid/json", "https://promo.test", false},
      {kGeoUrl, "https://promo.example.invalid", false},
      {"https://GEO.Example.INVALID.:8080/json", "http://user@promo.invalid", false},
      {"http://127.0.0.1:9/json", "http://invalid.test.example", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.geo) + " " + c.promo);
    PromoRig rig(Reachability::ReachableViaLocalAreaNetwork, c.geo, c.promo);
    CPManager& m = rig.Started();
    rig.Frame(10);
    auto log = rig.TakeLog();
    if (c.servers) {
      // Just the location request, which is left unanswered here.
      EXPECT_EQ(rig.web->Requests().size(), 1u);
      EXPECT_TRUE(log.empty());
      continue;
    }
    EXPECT_TRUE(rig.web->Requests().empty());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].level, LogLevel::Info);
    EXPECT_EQ(log[0].text, "Cross-promotion has no server");
    // A tap still opens the listing; a report only goes to a real promotion server.
    m.OnCPIconClick();
    // Nothing was ever selected, so the address ends after "id=".
    EXPECT_EQ(rig.links->opened, std::vector<std::string>{kStore});
    rig.Frame(5);
    // The comparison yields a bool that counts as 0 or 1. In the first row only the location
    // address is a placeholder, so one click report goes out; in the next two the promotion server
    // is one, so none does.
    EXPECT_EQ(rig.web->Requests().size(),
              std::string(c.promo).find(".invalid") == std::string::npos);
    // A later scene's copy starts nothing and says nothing more.
    ASSERT_TRUE(rig.Load(Scene(), "Game"));
    rig.Frame(5);
    EXPECT_TRUE(rig.TakeLog().empty());
  }
}

TEST(CPManager, NetworkThatComesUpAfterTheFirstStartBringsNoLaterAttempt) {
  PromoRig rig(Reachability::NotReachable);
  CPManager& m = rig.Started();
  // The manager has already started by now, so this change comes too late for it.
  rig.web->reachability = Reachability::ReachableViaCarrierDataNetwork;
  rig.Frame(30);
  ASSERT_TRUE(rig.Load(Scene(), "Game"));  // its copy goes at once
  rig.Frame(30);
  EXPECT_TRUE(rig.web->Requests().empty());
  EXPECT_TRUE(rig.TakeLog().empty());
  m.showCp();
  EXPECT_FALSE(rig.Panel()->ActiveSelf());
}

TEST(CPManager, IconTapOpensTheListingAndReportsTheClick) {
  PromoRig rig;
  // Promoted() has used up requests 0 to 2, so the first click report has index 3.
  CPManager& m = rig.Promoted();
  m.showCp();
  // Tapped through the panel's own button binding.
  rig.Panel()->Child(0)->GetComponent<Button>()->Click();
  EXPECT_EQ(rig.links->opened, std::vector<std::string>{std::string(kStore) + "com.other.game"});
  ASSERT_EQ(rig.web->Requests().size(), 4u);
  // The identifier is the same one the promotion request sends, not that of the promoted app,
  // "com.other.game".
  const FormFields click{{"request", "ClickUpdate"}, {"identifier", "com.quillomark.zarvolt"}};
  EXPECT_EQ(rig.web->Last().method, "POST");
  EXPECT_EQ(rig.web->Last().url, kFormUrl);
  EXPECT_EQ(rig.web->Last().form, click);

  // A second tap before the first report is back: each gets its own report.
  m.OnCPIconClick();
  ASSERT_EQ(rig.web->Requests().size(), 5u);
  // Both answers are given on the client directly, without the rig's helpers, which would run a
  // frame in between. One frame then handles both, and the log lines follow request order.
  rig.web->Succeed(3, "ignored");
  rig.web->Fail(4, WebResult::ConnectionError, "Cannot connect to destination host");
  rig.Frame();
  auto log = rig.TakeLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].level, LogLevel::Info);
  // A successful report logs "Done" whatever the reply body was; a failed one logs its error text.
  EXPECT_EQ(log[0].text, "Done");
  EXPECT_EQ(log[1].level, LogLevel::Info);
  EXPECT_EQ(log[1].text, "Cannot connect to destination host");
  EXPECT_TRUE(rig.web->Requests()[3].request->Disposed());
  EXPECT_TRUE(rig.web->Requests()[4].request->Disposed());

  // Offline: the listing still opens, no report goes out.
  rig.web->reachability = Reachability::NotReachable;
  m.OnCPIconClick();
  // Three taps have opened three listings, while the count of requests stays at the five from
  // before the network went away.
  EXPECT_EQ(rig.links->opened.size(), 3u);
  EXPECT_EQ(rig.web->Requests().size(), 5u);
}

TEST(CPManager, TapWithNoPromotedAppOpensTheBareListingAndStillReports) {
  PromoRig rig;
  CPManager& m = rig.Started();
  rig.Fail(0, WebResult::ConnectionError, "Cannot resolve destination host");
  m.OnCPIconClick();
  EXPECT_EQ(rig.links->opened, std::vector<std::string>{kStore});
  // Request 0 was the failed location lookup, so the report is the second request.
  ASSERT_EQ(rig.web->Requests().size(), 2u);
  // The extra parentheses keep the commas in the pair from splitting the macro's arguments.
  EXPECT_EQ(rig.web->Last().form[0],
            (std::pair<std::string, std::string>{"request", "ClickUpdate"}));
}

TEST(CPManager, LaterCopyGoesAtOnceAndTheFirstClearsInstanceWhenDestroyed) {
  PromoRig rig;
  CPManager& first = rig.Started();
  ASSERT_EQ(rig.web->Requests().size(), 1u);

  // The next scene brings its own manager: it is gone before the load even returns.
  ASSERT_TRUE(rig.Load(Scene(), "Game"));
  // Checked without running a frame, so a copy that removed itself in its start step would be too
  // late.
  EXPECT_EQ(rig.engine->FindObjectsOfType<CPManager>(), std::vector<CPManager*>{&first});
  EXPECT_EQ(rig.Instance(), &first);
  rig.Frame(5);
  EXPECT_EQ(rig.web->Requests().size(), 1u);  // no second chain
  EXPECT_TRUE(first.Obj().IsAlive());

  // The first one's request is let go with its object, and the reference clears.
  rig.engine->DestroyImmediate(&first.Obj());
  // The reference is null at once, whereas the release of the request is checked after one more
  // frame. That request was never answered, so this covers one still under way.
  EXPECT_EQ(rig.Instance(), nullptr);
  rig.Frame();
  EXPECT_TRUE(rig.web->Requests()[0].request->Disposed());
}

TEST(CPManager, BootSceneEntryHasThePanelLayoutTheManagerExpects) {
  // Reads the scene as it is in the assets, so moving the panel's children there can break this
  // test while those using Scene() still pass.
  std::ifstream in(ZV_SOURCE_DIR "/assets/scenes/Boot.json");
  std::stringstream text;
  text << in.rdbuf();
  Json boot = Json::parse(text.str());
  // Stays null when no object has the name, which the is_object check then reports. With several
  // matches the last one wins.
  Json entry;
  for (auto& o : boot["objects"])
    if (o.value("name", "") == "CPManager") entry = o;
  ASSERT_TRUE(entry.is_object());

  PromoRig rig;
  ASSERT_TRUE(rig.Load(Json{{"objects", Json::array({entry})}}.dump()));
  rig.Frame();
  CPManager* m = rig.Instance();
  ASSERT_NE(m, nullptr);
  // The object sits in a persistent scene, so loading another scene leaves it alive.
  EXPECT_TRUE(m->Obj().GetScene()->Persistent());
  EXPECT_FALSE(rig.Panel()->ActiveSelf());
  rig.Reply(0, kGeoReply);
  rig.Reply(1, "com.other.game");
  rig.ReplyIcon(2, IconTexture());
  ASSERT_TRUE(m->IsCPAvailable());

  m->showCp();
  // The icon must be the first child. The close button is searched for below and may sit at
  // another position.
  Object* icon = rig.Panel()->Child(0);
  ASSERT_NE(icon->GetComponent<Image>(), nullptr);
  icon->GetComponent<Button>()->Click();
  EXPECT_EQ(rig.links->opened, std::vector<std::string>{std::string(kStore) + "com.other.game"});
  Button* close = nullptr;
  for (Object* child : rig.Panel()->Children())
    if (child != icon && child->GetComponent<Button>()) close = child->GetComponent<Button>();
  ASSERT_NE(close, nullptr);
  close->Click();
  EXPECT_FALSE(rig.Panel()->ActiveSelf());
}

TEST(CPManager, TheMenusMoreGamesButtonOpensThePanelOnceAnIconHasArrived) {
  PromoRig rig;
  // Uses the real boot and menu scenes, so the manager comes from the boot scene and the button
  // from the menu. The message shows the engine's error if loading fails.
  ASSERT_TRUE(rig.engine->LoadSceneNow("Boot")) << rig.engine->FatalError();
  rig.Frame();  // the boot scene hands over to the menu
  ASSERT_EQ(rig.engine->GetScenes().ActiveSceneName(), "Menu");
  // Finds the button afresh by its path on each call, so renaming an object along that path in the
  // menu scene breaks this test.
  auto more = [&] {
    FindByPath(*rig.engine, "/Canvas/MainMenuPanel/MoreGames")->GetComponent<Button>()->Click();
  };
  more();
  EXPECT_FALSE(rig.Panel()->ActiveSelf());  // nothing to promote yet
  rig.Reply(0, kGeoReply);
  rig.Reply(1, "com.other.game");
  rig.ReplyIcon(2, IconTexture());
  more();
  // Stricter than ActiveSelf: the panel's parents have to be active as well.
  EXPECT_TRUE(rig.Panel()->ActiveInHierarchy());
}

}  // namespace
}  // namespace zv
