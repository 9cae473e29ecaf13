/*
 * Drives the ad manager component inside a headless engine against a scripted ads network and
 * judges it by two records: the engine's captured log and the SDK's list of calls. AdsRig hands
 * the backends to the engine and keeps raw pointers to them; a test loads a scene, runs a frame
 * for the start step, clears the traces and then calls the manager. Load answers are queued on the
 * SDK and events are raised on its ads, and both reach the manager during a later frame, so a
 * Frame() must stand between cause and check. Taking the log or the calls also empties them, so an
 * expectation covers just what happened since the previous take or clear.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ads/Initialize.h"
#include "platform/adsdk/ScriptedAdsSdk.h"
#include "platform/prefs/MemoryPrefStore.h"

namespace zv {
namespace {

using ads::AdEvent;
using ads::AdFormat;
using Texts = std::vector<std::string>;

// A network that breaks the one-of-ad-or-error promise, to see the manager cope anyway.
class OddAnswersSdk : public ads::ScriptedAdsSdk {
 public:
  // AdWithError hands over a real ad together with an error; Neither hands over two nulls. The
  // tests expect the manager to treat both as a failed load.
  enum class Mode { AdWithError, Neither };
  explicit OddAnswersSdk(Mode mode) : mode_(mode) {}

  // The scripted base class still receives the request and consumes the queued answer; the
  // callback alone is swapped, so the oddity appears at the moment the answer is delivered.
  void LoadInterstitial(
      const std::string& id, const ads::AdRequest& request,
      std::function<void(std::shared_ptr<ads::InterstitialAd>, const ads::AdError*)> onLoaded)
      override {
    ScriptedAdsSdk::LoadInterstitial(id, request, Twist(std::move(onLoaded)));
  }
  void LoadRewarded(const std::string& id, const ads::AdRequest& request,
                    std::function<void(std::shared_ptr<ads::RewardedAd>, const ads::AdError*)>
                        onLoaded) override {
    ScriptedAdsSdk::LoadRewarded(id, request, Twist(std::move(onLoaded)));
  }

 private:
  // A template because the two formats differ here just in the ad type their callbacks carry.
  template <class Ad>
  std::function<void(std::shared_ptr<Ad>, const ads::AdError*)> Twist(
      std::function<void(std::shared_ptr<Ad>, const ads::AdError*)> onLoaded) {
    // Captures copies of the mode and the callback instead of `this`, so delivering the answer
    // does not touch the SDK object. The incoming error is left unnamed because it is dropped:
    // whatever was queued, the manager sees the odd pair.
    return [mode = mode_, onLoaded](std::shared_ptr<Ad> ad, const ads::AdError*) {
      // Lives on the stack for the length of the call, so the pointer passed below is valid only
      // until onLoaded returns.
      ads::AdError odd{ads::kErrorInternal, "Odd."};
      if (mode == Mode::AdWithError)
        onLoaded(ad, &odd);
      else
        onLoaded(nullptr, nullptr);
    };
  }
  Mode mode_;
};

// Test mode is off, so the SDK calls carry the "-prod" ids that the expectations name. The same
// text is loaded under different scene names to bring in a second copy of the manager.
constexpr const char* kScene = R"({"objects": [{"name": "Ads", "components": [{"type": "Initialize",
    "testMode": false, "BannerID1": "banner-prod", "InterstitialID": "inter-prod",
    "RewardedID": "reward-prod"}]}]})";

// One engine on the scripted network, with the ad manager's log and the SDK's calls at hand.
struct AdsRig {
  // The engine takes ownership of the backends, so the raw pointers are read before each move and
  // stay usable for as long as `engine` lives. Sound and web access are left unset, and MakeEngine
  // fills them with its headless ones. Default settings give this app's own addresses.
  explicit AdsRig(std::unique_ptr<ads::ScriptedAdsSdk> network = nullptr,
                  AppSettings settings = {}) {
    // A null network means the plain scripted one, so `sdk` is set in either case.
    if (!network) network = std::make_unique<ads::ScriptedAdsSdk>();
    sdk = network.get();
    EngineConfig cfg;
    cfg.assetDir = ZV_SOURCE_DIR "/assets";
    auto p = std::make_unique<MemoryPrefStore>();
    prefs = p.get();
    cfg.prefs = std::move(p);
    cfg.ads = std::move(network);
    auto l = std::make_unique<RecordingUrlOpener>();
    links = l.get();
    cfg.links = std::move(l);
    cfg.settings = std::move(settings);
    engine = test::MakeEngine(std::move(cfg));
  }

  // The name is also used, with ".json" added, as the source name of the data; no file of that
  // name is written.
  bool Load(const std::string& name, const std::string& json = kScene) {
    return engine->LoadSceneFromJson(name, Json::parse(json), name + ".json");
  }
  // The manager of a fresh scene after its start step, with the start's traces cleared.
  Initialize& Started() {
    // EXPECT instead of ASSERT, because the fatal macros need a function that returns void and
    // this one returns a reference.
    EXPECT_TRUE(Load("Menu"));
    // Runs the manager's start step, which logs a line and makes SDK calls; the Clear() below
    // keeps those out of the test's first expectation.
    Frame();
    Initialize* ads = Initialize::Instance(*engine);
    EXPECT_NE(ads, nullptr);
    Clear();
    return *ads;
  }
  // SDK answers come out at the end of a frame.
  void Frame() { engine->RunFrames(1); }
  void Clear() {
    sdk->ClearCalls();
    engine->GetLog().ClearCaptured();
  }
  // The log since the last call; every ad message is an information line.
  Texts TakeLog() {
    // The level is checked on each captured line, so a load failure reported as an error instead
    // of information would fail the test even with the right text.
    Texts out;
    for (auto& e : engine->GetLog().Captured()) {
      EXPECT_EQ(e.level, LogLevel::Info) << e.text;
      out.push_back(e.text);
    }
    engine->GetLog().ClearCaptured();
    return out;
  }
  // Copies the list before clearing it, so the result stays intact whatever the SDK records next.
  Texts TakeCalls() {
    Texts out = sdk->Calls();
    sdk->ClearCalls();
    return out;
  }
  // The index counts the ads the SDK has created, in order. at() throws for an ad that was never
  // created, which ends the test there.
  ads::ScriptedInterstitial& Interstitial(size_t i) { return *sdk->Interstitials().at(i); }
  ads::ScriptedRewarded& Rewarded(size_t i) { return *sdk->RewardedAds().at(i); }

  std::unique_ptr<Engine> engine;
  ads::ScriptedAdsSdk* sdk = nullptr;
  MemoryPrefStore* prefs = nullptr;
  RecordingUrlOpener* links = nullptr;
};

// The ad held after one load that filled.
Initialize& WithInterstitial(AdsRig& rig) {
  // The fill may be queued after the request because the SDK answers no sooner than the next
  // frame. The traces are cleared at the end, so a test that starts here sees neither the load nor
  // its answer.
  Initialize& ads = rig.Started();
  ads.LoadInterstitialAd();
  rig.sdk->QueueFill(AdFormat::Interstitial);
  rig.Frame();
  EXPECT_EQ(rig.sdk->Interstitials().size(), 1u);
  rig.Clear();
  return ads;
}

// ---------------------------------------------------------------------------------------------
// Lifetime and SDK start

TEST(InitializeStart, SetsTheSdkOptionsThenStartsItOnceWhileAStartIsUnderWay) {
  AdsRig rig;
  ASSERT_TRUE(rig.Load("Menu"));
  rig.Frame();
  // The list is compared in order, so this also fixes that both options are set before Initialize
  // is called.
  EXPECT_EQ(rig.TakeCalls(), (Texts{"SetiOSAppPauseOnBackground true",
                                    "SetRaiseAdEventsOnMainThread true", "Initialize"}));
  EXPECT_EQ(rig.TakeLog(), Texts{"Google Mobile Ads Initializing."});
  // The state has three values: false while a start is under way, true once it completed, and
  // empty after it failed, as the completion test below shows.
  EXPECT_EQ(Initialize::IsInitialized(*rig.engine), std::optional<bool>(false));
  Initialize* first = Initialize::Instance(*rig.engine);

  // A scene that brings its own copy: the copy starts, finds the start under way, and goes.
  ASSERT_TRUE(rig.Load("Game"));
  rig.Frame();
  // The copy logs the line although it starts nothing, so the log cannot tell one start from two;
  // the call count on the next line does.
  EXPECT_EQ(rig.TakeLog(), Texts{"Google Mobile Ads Initializing."});
  EXPECT_EQ(rig.sdk->InitializeCalls(), 1);
  EXPECT_EQ(Initialize::Instance(*rig.engine), first);
  auto managers = rig.engine->FindObjectsOfType<Initialize>();
  ASSERT_EQ(managers.size(), 1u);
  EXPECT_EQ(managers[0], first);
  // The object sits in the persistent scene, which is how the first manager outlived the load of
  // "Game".
  EXPECT_TRUE(first->Obj().GetScene()->Persistent());

  // A destroyed first manager no longer counts: the next one takes its place.
  // By object id: the next one may take the freed one's address.
  std::uint64_t firstId = first->Obj().Id();
  // The id was read beforehand because `first` must not be used once its object is gone. The frame
  // gives the destruction time to take effect before the next scene brings its manager.
  rig.engine->Destroy(&first->Obj());
  rig.Frame();
  ASSERT_TRUE(rig.Load("Menu"));
  // No frame has run since the load, so the manager must be reachable before its start step.
  Initialize* next = Initialize::Instance(*rig.engine);
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next->Obj().Id(), firstId);
}

// What a second manager's start does depends on how the first one ended. After a success the count
// of Initialize calls stays at 1; after a failure the state is empty again and the count goes to
// 2.
TEST(InitializeStart, CompletionLogsAndDecidesWhetherALaterStartStartsAgain) {
  // One adapter is not ready, yet the start still counts as complete. Its "timeout" text is not
  // expected in the log.
  ads::InitStatus twoAdapters{{{"AdMob", {ads::AdapterState::Ready, ""}},
                               {"Unity", {ads::AdapterState::NotReady, "timeout"}}}};
  // Keeps the same adapters and changes just the flag, so the missing adapter lines in that case
  // can come from nothing else.
  ads::InitStatus noMap = twoAdapters;
  noMap.hasAdapterMap = false;
  struct Case {
    const char* name;
    std::optional<ads::InitStatus> status;
    Texts log;
    std::optional<bool> state;
    int initCallsAfterSecondStart;
  } cases[] = {
      {"adapters",
       twoAdapters,
       {"Adapter AdMob is Ready", "Adapter Unity is NotReady",
        "Google Mobile Ads initialization complete."},
       true,
       1},
      {"no adapter map", noMap, {"Google Mobile Ads initialization complete."}, true, 1},
      {"failed", std::nullopt, {"Google Mobile Ads initialization failed."}, std::nullopt, 2},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    AdsRig rig;
    rig.Started();
    // An empty status stands for a failed start. The manager hears of the result in the frame that
    // follows, not inside this call.
    rig.sdk->CompleteInit(c.status);
    rig.Frame();
    EXPECT_EQ(rig.TakeLog(), c.log);
    EXPECT_EQ(Initialize::IsInitialized(*rig.engine), c.state);

    // Brings a second copy of the manager, whose start step in the next frame decides whether the
    // SDK is started again.
    ASSERT_TRUE(rig.Load("Game"));
    rig.Frame();
    EXPECT_EQ(rig.TakeLog(), Texts{"Google Mobile Ads Initializing."});
    EXPECT_EQ(rig.sdk->InitializeCalls(), c.initCallsAfterSecondStart);
    if (c.initCallsAfterSecondStart == 2) {
      // The restarted start reports through the same callback, though its copy is gone.
      rig.sdk->CompleteInit(twoAdapters);
      rig.Frame();
      EXPECT_EQ(Initialize::IsInitialized(*rig.engine), std::optional<bool>(true));
    }
  }
}

// Test mode replaces the ids from the scene for all three formats. The third case flips the switch
// between load and first frame and expects the scene's own ids, so the choice must not be final
// when the scene is created.
TEST(InitializeStart, TestModeSwapsInTheNetworksSampleIds) {
  struct Case {
    const char* name;
    bool testMode;
    bool toggleOffBeforeStart;
    const char* banner;
    const char* interstitial;
    const char* rewarded;
  } cases[] = {
      {"editor ids", false, false, "banner-prod", "inter-prod", "reward-prod"},
      {"test mode", true, false, ads::kSampleBannerId, ads::kSampleInterstitialId,
       ads::kSampleRewardedId},
      {"switched off by its button before start", true, true, "banner-prod", "inter-prod",
       "reward-prod"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    AdsRig rig;
    Json scene = Json::parse(kScene);
    // Reaches the manager's field in the parsed scene; dump() turns the tree back into text
    // because Load() takes text.
    scene["objects"][0]["components"][0]["testMode"] = c.testMode;
    ASSERT_TRUE(rig.Load("Menu", scene.dump()));
    Initialize* ads = Initialize::Instance(*rig.engine);
    ASSERT_NE(ads, nullptr);
    if (c.toggleOffBeforeStart) {
      // Just the kind is set; the value keeps its default, which the expected ids show to mean
      // off.
      OpArg off;
      off.kind = OpArg::Kind::Bool;
      ASSERT_TRUE(rig.engine->Invoke(*ads, "ToggleTestMode", off));
    }
    // The start step has to run before the loads, and the traces it leaves are dropped so that the
    // three calls below stand alone.
    rig.Frame();
    rig.Clear();
    ads->LoadInterstitialAd();
    ads->LoadRewardedAd();
    ads->CreateBannerView();
    // The banner call also records its size and position, so those are fixed here along with the
    // id.
    EXPECT_EQ(rig.TakeCalls(), (Texts{std::string("LoadInterstitial ") + c.interstitial,
                                      std::string("LoadRewarded ") + c.rewarded,
                                      std::string("CreateBanner ") + c.banner + " 320x50 Top"}));
  }
}

// ---------------------------------------------------------------------------------------------
// Interstitial

TEST(InitializeInterstitial, ShowsOnlyALoadedAdAndReplacesItOnceItCloses) {
  // Follows one ad through its whole life: requested, refused while on its way, filled, shown,
  // closed and replaced.
  AdsRig rig;
  Initialize& ads = rig.Started();
  ads.LoadInterstitialAd();
  ads.ShowInterstitialAd();  // the load is still under way
  EXPECT_EQ(rig.TakeLog(),
            (Texts{"Loading the interstitial ad.adobm", "Interstitial ad is not ready yet."}));
  // The early show left no SDK call behind; it was refused by the manager itself.
  EXPECT_EQ(rig.TakeCalls(), Texts{"LoadInterstitial inter-prod"});

  rig.sdk->QueueFill(AdFormat::Interstitial);
  rig.Frame();
  ads.ShowInterstitialAd();
  EXPECT_EQ(rig.TakeLog(), Texts{"Showing interstitial ad."});
  EXPECT_EQ(rig.TakeCalls(), Texts{"Interstitial.Show"});

  auto& shown = rig.Interstitial(0);
  // The amount is larger than 32 bits can hold (2147483647 is the signed limit), so the log line
  // below proves that it passes through whole and unscaled.
  shown.paidValue = {123456789012LL, "EUR"};
  // Closed comes last because its handler gives the ad back and asks for another. None of the
  // handlers has run when this loop ends; the frame below delivers the events in the order raised.
  for (AdEvent e :
       {AdEvent::Opened, AdEvent::Impression, AdEvent::Paid, AdEvent::Clicked, AdEvent::Closed})
    shown.Raise(e);
  rig.Frame();
  EXPECT_EQ(
      rig.TakeLog(),
      (Texts{"Interstitial ad full screen content opened.",
             "Interstitial ad recorded an impression.", "Interstitial ad paid 123456789012 EUR.",
             "Interstitial ad was clicked.", "Interstitial ad full screen content closed.",
             "Loading the interstitial ad.adobm"}));
  // The order matters: the closed ad is destroyed first and the new one requested afterwards, so
  // the manager does not lose its hold on an ad that still needs destroying.
  EXPECT_EQ(rig.TakeCalls(), (Texts{"Interstitial.Destroy", "LoadInterstitial inter-prod"}));
  // `shown` can still be read because the SDK's own list keeps the ad after the manager has let go
  // of it.
  EXPECT_TRUE(shown.Destroyed());

  ads.ShowInterstitialAd();  // the replacement has not come yet
  EXPECT_EQ(rig.TakeLog(), Texts{"Interstitial ad is not ready yet."});
  rig.sdk->QueueFill(AdFormat::Interstitial);
  rig.Frame();
  ads.ShowInterstitialAd();
  // The replacement is the one shown; the first ad's count stays at 1 from its earlier show.
  EXPECT_EQ(rig.Interstitial(1).ShowCalls(), 1);
  EXPECT_EQ(shown.ShowCalls(), 1);
}

TEST(InitializeInterstitial, AFailedOpeningLogsTheErrorAndLoadsAFreshAd) {
  AdsRig rig;
  Initialize& ads = WithInterstitial(rig);
  ads.ShowInterstitialAd();
  // The error is put in place before the event is raised, since the log line quotes it: code 6 and
  // the text given here.
  rig.Interstitial(0).showError = {ads::kErrorAnotherAdShowing, "Another ad is showing."};
  rig.Interstitial(0).Raise(AdEvent::FailedToOpen);
  // Clearing after the raise is deliberate: it drops the trace of the show, while the event waits
  // for the next frame and so still appears in the log.
  rig.Clear();
  rig.Frame();
  EXPECT_EQ(rig.TakeLog(), (Texts{"Interstitial ad failed to open full screen content with error "
                                  ": code 6: Another ad is showing.",
                                  "Loading the interstitial ad.adobm"}));
  EXPECT_EQ(rig.TakeCalls(), (Texts{"Interstitial.Destroy", "LoadInterstitial inter-prod"}));
}

// Show compares the stored flag with exactly 1, so 0, 2, -1 and a missing key all let the ad
// through. The banner uses a different rule, tested further down.
TEST(InitializeInterstitial, OnlyARemoveAdsOfOneSilencesShow) {
  struct Case {
    std::optional<int> removeAds;
    bool shows;
  } cases[] = {{std::nullopt, true}, {0, true}, {2, true}, {-1, true}, {1, false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.removeAds ? std::to_string(*c.removeAds) : "absent");
    AdsRig rig;
    Initialize& ads = WithInterstitial(rig);
    // A missing key is a case of its own, so nothing is written for it.
    if (c.removeAds) rig.prefs->SetInt("RemoveAds", *c.removeAds);
    ads.ShowInterstitialAd();
    EXPECT_EQ(rig.Interstitial(0).ShowCalls(), c.shows ? 1 : 0);
    // With the flag at 1 the show is wholly silent: not even the "not ready" line appears,
    // although an ad is held.
    EXPECT_EQ(rig.TakeLog(), c.shows ? Texts{"Showing interstitial ad."} : Texts{});

    // Load has no such test: it releases the held ad and asks for the next one regardless.
    ads.LoadInterstitialAd();
    EXPECT_EQ(
        rig.TakeCalls(),
        (c.shows ? Texts{"Interstitial.Show", "Interstitial.Destroy", "LoadInterstitial inter-prod"}
                 : Texts{"Interstitial.Destroy", "LoadInterstitial inter-prod"}));
  }
}

// Holding an ad is not enough: the SDK's own answer is asked at the moment of showing. A no gives
// the same message as holding nothing, and Show is not called.
TEST(InitializeInterstitial, AHeldAdTheSdkCannotShowIsNotReady) {
  AdsRig rig;
  Initialize& ads = WithInterstitial(rig);
  rig.Interstitial(0).SetCanShowAd(false);
  ads.ShowInterstitialAd();
  EXPECT_EQ(rig.TakeLog(), Texts{"Interstitial ad is not ready yet."});
  EXPECT_EQ(rig.Interstitial(0).ShowCalls(), 0);
}

// An answer counts as a load when it brings an ad and no error. An ad that arrives with an error
// is not kept, and two nulls are logged with nothing after "error : ".
TEST(InitializeInterstitial, AFailedLoadIsLoggedKeepsNothingAndIsNotRetried) {
  struct Case {
    const char* name;
    std::optional<OddAnswersSdk::Mode> odd;
    bool fill;
    const char* log;
  } cases[] = {
      {"error", std::nullopt, false,
       "interstitial ad failed to load an ad with error : code 3: No fill."},
      {"ad and error", OddAnswersSdk::Mode::AdWithError, true,
       "interstitial ad failed to load an ad with error : code 0: Odd."},
      {"neither", OddAnswersSdk::Mode::Neither, true,
       "interstitial ad failed to load an ad with error : "},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    AdsRig rig(c.odd ? std::make_unique<OddAnswersSdk>(*c.odd) : nullptr);
    Initialize& ads = rig.Started();
    ads.LoadInterstitialAd();
    // The odd networks need a real fill, because Twist turns it into the odd answer on delivery.
    if (c.fill)
      rig.sdk->QueueFill(AdFormat::Interstitial);
    else
      rig.sdk->QueueError(AdFormat::Interstitial, {ads::kErrorNoFill, "No fill."});
    // Drops the request's own traces. The answer has not been delivered yet, so its log line is
    // the one left to check.
    rig.Clear();
    rig.Frame();
    EXPECT_EQ(rig.TakeLog(), Texts{c.log});
    // One more frame gives a retry the chance to show up in the call list.
    rig.Frame();
    EXPECT_EQ(rig.TakeCalls(), Texts{});  // no retry
    ads.ShowInterstitialAd();
    EXPECT_EQ(rig.TakeLog(), Texts{"Interstitial ad is not ready yet."});
    // In the two odd cases an ad was created and offered, so this checks that the refused ad is
    // not shown through some other path.
    for (auto& ad : rig.sdk->Interstitials()) EXPECT_EQ(ad->ShowCalls(), 0);
  }
}

// A request under way does not block another one. Both are answered, and the ad from the second
// answer takes the place of the first.
TEST(InitializeInterstitial, OfTwoLoadsUnderWayTheLastAnswerIsHeld) {
  AdsRig rig;
  Initialize& ads = rig.Started();
  ads.LoadInterstitialAd();
  ads.LoadInterstitialAd();  // nothing held yet, so nothing to destroy
  EXPECT_EQ(rig.TakeCalls(), (Texts{"LoadInterstitial inter-prod", "LoadInterstitial inter-prod"}));
  rig.sdk->QueueFill(AdFormat::Interstitial);
  rig.sdk->QueueFill(AdFormat::Interstitial);
  rig.Frame();
  // Fatal, because the lines below index both ads.
  ASSERT_EQ(rig.sdk->Interstitials().size(), 2u);
  EXPECT_FALSE(rig.Interstitial(0).Destroyed());  // replaced, not given back
  ads.ShowInterstitialAd();
  EXPECT_EQ(rig.Interstitial(0).ShowCalls(), 0);
  EXPECT_EQ(rig.Interstitial(1).ShowCalls(), 1);
  // Destroys what is held at this point, which is the second ad; a single Destroy is expected in
  // the calls.
  ads.LoadInterstitialAd();
  EXPECT_EQ(rig.TakeCalls(),
            (Texts{"Interstitial.Show", "Interstitial.Destroy", "LoadInterstitial inter-prod"}));
  EXPECT_TRUE(rig.Interstitial(1).Destroyed());
}

// At a win the manager shows the ad if it is ready and RemoveAds is not 1; otherwise it loads one.
// The flag at 1 still leads to a load, and a held ad, showable or not, is destroyed for the new
// one.
TEST(InitializeInterstitial, AtAWinShowsTheReadyAdOrElseLoadsOne) {
  struct Case {
    const char* name;
    bool held;
    bool canShow;
    int removeAds;
    bool shows;
  } cases[] = {
      {"ready", true, true, 0, true},
      {"nothing held", false, true, 0, false},
      {"held but not showable", true, false, 0, false},
      {"ads removed", true, true, 1, false},
      {"other flag value", true, true, 2, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    AdsRig rig;
    Initialize& ads = c.held ? WithInterstitial(rig) : rig.Started();
    // Guarded because ad 0 does not exist when nothing is held, and at() would throw.
    if (c.held) rig.Interstitial(0).SetCanShowAd(c.canShow);
    rig.prefs->SetInt("RemoveAds", c.removeAds);
    // Called by name through the engine, which also proves that the operation is registered under
    // this name.
    ASSERT_TRUE(rig.engine->Invoke(ads, "ShowInterstitialAtWin", OpArg{}));
    if (c.shows) {
      EXPECT_EQ(rig.TakeLog(), Texts{"Showing interstitial ad."});
      EXPECT_EQ(rig.TakeCalls(), Texts{"Interstitial.Show"});
    } else {
      // No "not ready" line is expected, so this path does not go through a failed
      // ShowInterstitialAd first.
      EXPECT_EQ(rig.TakeLog(), Texts{"Loading the interstitial ad.adobm"});
      EXPECT_EQ(rig.TakeCalls(),
                c.held ? (Texts{"Interstitial.Destroy", "LoadInterstitial inter-prod"})
                       : Texts{"LoadInterstitial inter-prod"});
    }
  }
}

// Covers three wins in a row: the first can only load, the second shows ad 0, whose close loads ad
// 1, and the third shows ad 1.
TEST(InitializeInterstitial, WinAfterWinShowsWhatTheEarlierOneLoaded) {
  AdsRig rig;
  Initialize& ads = rig.Started();
  ads.ShowInterstitialAtWin();  // first win: nothing to show yet
  rig.sdk->QueueFill(AdFormat::Interstitial);
  rig.Frame();
  rig.Clear();

  ads.ShowInterstitialAtWin();
  EXPECT_EQ(rig.TakeCalls(), Texts{"Interstitial.Show"});
  rig.Interstitial(0).Raise(AdEvent::Closed);  // its close loads the next
  rig.sdk->QueueFill(AdFormat::Interstitial);
  // Two frames are run: the first delivers the close, whose handler asks for the next ad, and the
  // second leaves room for that request's answer.
  rig.Frame();
  rig.Frame();
  rig.Clear();

  ads.ShowInterstitialAtWin();
  EXPECT_EQ(rig.TakeLog(), Texts{"Showing interstitial ad."});
  EXPECT_EQ(rig.Interstitial(1).ShowCalls(), 1);
}

// ---------------------------------------------------------------------------------------------
// Banner

TEST(InitializeBanner, OneBannerIsCreatedLoadedShownHiddenAndDestroyed) {
  AdsRig rig;
  Initialize& ads = rig.Started();
  const std::string create = "CreateBanner banner-prod 320x50 Top";
  // With no banner yet, loading creates one first. Show is called straight after LoadAd, without
  // waiting for the fill.
  ads.LoadBannerAd();
  EXPECT_EQ(rig.TakeLog(), (Texts{"Creating banner view", "Loading banner ad."}));
  EXPECT_EQ(rig.TakeCalls(), (Texts{create, "Banner.LoadAd", "Banner.Show"}));
  rig.sdk->QueueFill(AdFormat::Banner);
  rig.Frame();
  EXPECT_NE(rig.sdk->VisibleBanner(), nullptr);

  // This hides the banner and keeps it, which is why the next load makes no new one and the SDK's
  // list stays at one entry.
  ads.RemoveBannerAds();
  EXPECT_EQ(rig.sdk->VisibleBanner(), nullptr);
  ads.LoadBannerAd();  // same banner: a new ad into it, shown again
  EXPECT_EQ(rig.TakeLog(), Texts{"Loading banner ad."});
  EXPECT_EQ(rig.TakeCalls(), (Texts{"Banner.Hide", "Banner.LoadAd", "Banner.Show"}));
  EXPECT_EQ(rig.sdk->Banners().size(), 1u);
  EXPECT_EQ(rig.sdk->VisibleBanner(), rig.sdk->Banners()[0].get());

  // The "do nothing" buttons leave it alone.
  ASSERT_TRUE(rig.engine->Invoke(ads, "ShowBannerAds", OpArg{}));
  ASSERT_TRUE(rig.engine->Invoke(ads, "hideBannerAd", OpArg{}));
  EXPECT_EQ(rig.TakeCalls(), Texts{});

  // Creating while a banner exists destroys the old one first, so no more than one is live. The
  // log reads the other way round because "Creating" is written before the old banner is dealt
  // with.
  ads.CreateBannerView();
  EXPECT_EQ(rig.TakeLog(), (Texts{"Creating banner view", "Destroying banner view."}));
  EXPECT_EQ(rig.TakeCalls(), (Texts{"Banner.Destroy", create}));
  EXPECT_TRUE(rig.sdk->Banners()[0]->Destroyed());

  // Repeats are harmless: the second destroy and the hide after it find no banner, so one log line
  // and one SDK call come from all three.
  ads.DestroyBannerView();
  ads.DestroyBannerView();
  ads.RemoveBannerAds();
  EXPECT_EQ(rig.TakeLog(), Texts{"Destroying banner view."});
  EXPECT_EQ(rig.TakeCalls(), Texts{"Banner.Destroy"});
}

// Here any value but 0 counts as removed, so 2 and -1 stop the banner although they let an
// interstitial through. The refusal is silent and comes before a banner is created.
TEST(InitializeBanner, AnyRemoveAdsOtherThanZeroStopsLoading) {
  struct Case {
    std::optional<int> removeAds;
    bool loads;
  } cases[] = {{std::nullopt, true}, {0, true}, {1, false}, {2, false}, {-1, false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.removeAds ? std::to_string(*c.removeAds) : "absent");
    AdsRig rig;
    Initialize& ads = rig.Started();
    if (c.removeAds) rig.prefs->SetInt("RemoveAds", *c.removeAds);
    ads.LoadBannerAd();
    EXPECT_EQ(rig.sdk->Banners().size(), c.loads ? 1u : 0u);
    EXPECT_EQ(rig.TakeLog(),
              c.loads ? (Texts{"Creating banner view", "Loading banner ad."}) : Texts{});
  }

  // A banner already on screen stays as it was.
  AdsRig rig;
  Initialize& ads = rig.Started();
  ads.LoadBannerAd();
  rig.sdk->QueueFill(AdFormat::Banner);
  rig.Frame();
  rig.Clear();
  // Set after the banner became visible: the flag stops a new load but does not hide what is on
  // screen.
  rig.prefs->SetInt("RemoveAds", 1);
  ads.LoadBannerAd();
  EXPECT_EQ(rig.TakeCalls(), Texts{});
  EXPECT_EQ(rig.sdk->VisibleBanner(), rig.sdk->Banners()[0].get());
}

// ---------------------------------------------------------------------------------------------
// Rewarded

TEST(InitializeRewarded, LoadsShowsAndLogsTheRewardWithoutReloadingAfterwards) {
  // Rewarded ads differ from interstitials in three ways checked here: RemoveAds does not matter,
  // a show with nothing held is silent, and neither closing nor failing releases the ad or loads
  // another.
  AdsRig rig;
  Initialize& ads = rig.Started();
  rig.prefs->SetInt("RemoveAds", 1);  // not a concern of rewarded ads
  ads.ShowRewardedAd();               // nothing loaded yet
  EXPECT_EQ(rig.TakeLog(), Texts{});
  EXPECT_EQ(rig.TakeCalls(), Texts{});

  ads.LoadRewardedAd();
  rig.sdk->QueueFill(AdFormat::Rewarded);
  rig.Frame();
  EXPECT_EQ(rig.TakeLog(), (Texts{"Loading the rewarded ad.",
                                  "Rewarded ad loaded with response : ScriptedAdsSdk"}));
  ads.ShowRewardedAd();
  EXPECT_EQ(rig.TakeCalls(), (Texts{"LoadRewarded reward-prod", "Rewarded.Show"}));

  auto& ad = rig.Rewarded(0);
  ad.paidValue = {2500, "USD"};
  for (AdEvent e : {AdEvent::Opened, AdEvent::Impression, AdEvent::Paid, AdEvent::Clicked})
    ad.Raise(e);
  // The amount is printed as a plain number: 2.5 keeps its fraction, and the 10 granted further
  // down appears without a decimal point.
  ad.GrantReward({"coins", 2.5});
  ad.Raise(AdEvent::Closed);
  // Raised after Closed so that one run covers both handlers. No showError was set, so the log
  // carries the scripted ad's default error.
  ad.Raise(AdEvent::FailedToOpen);
  rig.Frame();
  EXPECT_EQ(rig.TakeLog(),
            (Texts{"Rewarded ad full screen content opened.", "Rewarded ad recorded an impression.",
                   "Rewarded ad paid 2500 USD.", "Rewarded ad was clicked.",
                   "Rewarded ad rewarded the user. Type: coins, amount: 2.5.",
                   "Rewarded ad full screen content closed.",
                   "Rewarded ad failed to open full screen content with error : code 0: Scripted "
                   "show failure."}));
  // An extra frame, so that a load asked for by either handler would have reached the call list.
  rig.Frame();
  EXPECT_EQ(rig.TakeCalls(), Texts{});  // neither closing nor failing loads another
  EXPECT_FALSE(ad.Destroyed());

  // Still held: a further show is up to the SDK's readiness answer.
  ads.ShowRewardedAd();
  // The third show is refused by this answer, so the count stops at 2: the first show and the one
  // just above. The refusal leaves no log line.
  ad.SetCanShowAd(false);
  ads.ShowRewardedAd();
  EXPECT_EQ(ad.ShowCalls(), 2);
  ad.GrantReward({"lives", 10});
  rig.Frame();
  EXPECT_EQ(rig.TakeLog(), Texts{"Rewarded ad rewarded the user. Type: lives, amount: 10."});

  // An explicit load is what finally gives the ad back, again before the new request is made.
  ads.LoadRewardedAd();
  EXPECT_EQ(rig.TakeCalls(),
            (Texts{"Rewarded.Show", "Rewarded.Destroy", "LoadRewarded reward-prod"}));
}

// Follows the same rule as interstitials: an error or a missing ad means nothing is kept, so the
// show afterwards makes no SDK call.
TEST(InitializeRewarded, AFailedLoadIsLoggedAndKeepsNothing) {
  struct Case {
    const char* name;
    std::optional<OddAnswersSdk::Mode> odd;
    const char* log;
  } cases[] = {
      {"error", std::nullopt, "Rewarded ad failed to load an ad with error : code 2: Offline."},
      {"ad and error", OddAnswersSdk::Mode::AdWithError,
       "Rewarded ad failed to load an ad with error : code 0: Odd."},
      {"neither", OddAnswersSdk::Mode::Neither, "Rewarded ad failed to load an ad with error : "},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    AdsRig rig(c.odd ? std::make_unique<OddAnswersSdk>(*c.odd) : nullptr);
    Initialize& ads = rig.Started();
    ads.LoadRewardedAd();
    // The odd modes start from a fill that Twist distorts; the plain case queues a real error.
    if (c.odd)
      rig.sdk->QueueFill(AdFormat::Rewarded);
    else
      rig.sdk->QueueError(AdFormat::Rewarded, {ads::kErrorNetwork, "Offline."});
    rig.Clear();
    rig.Frame();
    EXPECT_EQ(rig.TakeLog(), Texts{c.log});
    ads.ShowRewardedAd();
    EXPECT_EQ(rig.TakeCalls(), Texts{});
  }
}

// ---------------------------------------------------------------------------------------------
// Links and the remove-ads flag

TEST(InitializeLinks, RemoveAdsIsWrittenAndFlushedSoItOutlivesTheRun) {
  AdsRig rig;
  Initialize& ads = rig.Started();
  // Taken as a baseline, because flushes during startup are not what is being counted.
  int flushes = rig.prefs->FlushCount();
  ASSERT_TRUE(rig.engine->Invoke(ads, "RemoveAds", OpArg{}));
  EXPECT_EQ(rig.prefs->GetInt("RemoveAds"), 1);
  // GetInt reads the live value and FlushedInt the one stored at a flush; checking both catches a
  // write that is never flushed.
  EXPECT_EQ(rig.prefs->FlushedInt("RemoveAds"), 1);
  EXPECT_EQ(rig.prefs->FlushCount(), flushes + 1);
  EXPECT_EQ(rig.TakeLog(), Texts{});
}

// The addresses are built from the settings: the package id goes after "details?id=", and
// "/privacy%20policy/" is added to the base.
TEST(InitializeLinks, RateUsAndPrivacyPolicyOpenTheirAddressesFromTheSettings) {
  AppSettings other;
  other.packageId = "com.example.other";
  other.privacyPolicyBase = "https://example.test/maker";
  struct Case {
    const char* name;
    AppSettings settings;
    Texts opened;
  } cases[] = {
      {"this app",
       {},
       {"market://details?id=com.quillomark.zarvolt", "https://quillomark.com/privacy%20policy/"}},
      {"other settings",
       other,
       {"market://details?id=com.example.other", "https://example.test/maker/privacy%20policy/"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    AdsRig rig(nullptr, c.settings);
    Initialize& ads = rig.Started();
    // Three operations run but two addresses are expected: MoreGames opens nothing here, and none
    // of them logs or calls the SDK.
    for (const char* op : {"RateUs", "PrivacyPolicy", "MoreGames"})
      ASSERT_TRUE(rig.engine->Invoke(ads, op, OpArg{})) << op;
    EXPECT_EQ(rig.links->opened, c.opened);
    EXPECT_EQ(rig.TakeLog(), Texts{});
    EXPECT_EQ(rig.TakeCalls(), Texts{});
  }
}

}  // namespace
}  // namespace zv
