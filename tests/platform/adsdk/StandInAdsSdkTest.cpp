#include <gtest/gtest.h>

#include <optional>

#include "platform/adsdk/StandInAdsSdk.h"

namespace zv::ads {
namespace {

// The three delays differ, so a callback timed by the wrong setting lands on another poll and
// shows up in the tests that count them.
StandInSettings Quick() {
  StandInSettings s;
  s.initFrames = 2;
  s.loadFrames = 3;
  s.showFrames = 4;
  return s;
}

void PollTimes(AdsSdk& sdk, int n) {
  for (int i = 0; i < n; ++i) sdk.Poll();
}

// Loads one interstitial and polls until it answers; fails the test if it answers early.
std::shared_ptr<InterstitialAd> LoadInterstitialNow(StandInAdsSdk& sdk, int loadFrames) {
  std::shared_ptr<InterstitialAd> ad;
  bool answered = false;
  sdk.LoadInterstitial(kSampleInterstitialId, {}, [&](auto a, const AdError*) {
    ad = a;
    answered = true;
  });
  // Checks both sides of the boundary: with loadFrames at 3, two polls must leave the load
  // unanswered and the third must answer it. A failed load would come back as a null ad, so
  // callers check the result before using it.
  PollTimes(sdk, loadFrames - 1);
  EXPECT_FALSE(answered);
  sdk.Poll();
  EXPECT_TRUE(answered);
  return ad;
}

// Writes every callback of an ad to `log` as "<poll>:<event>".
template <typename Ad>
void Trace(Ad& ad, const StandInAdsSdk& sdk, std::vector<std::string>& log) {
  // The poll number is read when an event fires, not when Trace runs. Each callback copies this
  // small lambda but still refers to the caller's SDK and log, so both must outlive any poll that
  // can reach the ad.
  auto at = [&sdk] { return std::to_string(sdk.PollCount()) + ":"; };
  ad.OnAdFullScreenContentOpened = [&log, at] { log.push_back(at() + "opened"); };
  ad.OnAdImpressionRecorded = [&log, at] { log.push_back(at() + "impression"); };
  ad.OnAdPaid = [&log, at](AdValue v) {
    log.push_back(at() + "paid " + std::to_string(v.value) + " " + v.currencyCode);
  };
  ad.OnAdClicked = [&log, at] { log.push_back(at() + "clicked"); };
  ad.OnAdFullScreenContentClosed = [&log, at] { log.push_back(at() + "closed"); };
  ad.OnAdFullScreenContentFailed = [&log, at](const AdError* e) {
    log.push_back(at() + "failed " + e->ToString());
  };
}

TEST(StandInAdsSdk, InitializeReportsAdaptersOnALaterPoll) {
  StandInSettings settings = Quick();
  settings.adapters = {{"StandInNetwork", {AdapterState::Ready, "Ready"}},
                       {"Mediated", {AdapterState::NotReady, "Timed out"}}};
  StandInAdsSdk sdk(settings);
  // An empty optional means the callback has not run, which an empty vector could not tell apart
  // from a report without adapters.
  std::optional<std::vector<std::string>> report;
  sdk.Initialize([&](const InitStatus* status) {
    // ASSERT_NE leaves only this lambda, not the test. The report then stays unset, and the
    // ASSERT_TRUE after the second poll stops the test.
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->hasAdapterMap);
    report.emplace();
    for (const auto& [name, adapter] : status->adapters) {
      report->push_back(name + " " + ToString(adapter.state) + " " + adapter.description);
    }
  });
  // The call is counted at once although its callback waits: with initFrames at 2, the first poll
  // stays quiet and the second delivers the report.
  EXPECT_EQ(sdk.InitializeCalls(), 1);
  sdk.Poll();
  EXPECT_FALSE(report);
  sdk.Poll();
  ASSERT_TRUE(report);
  EXPECT_EQ(*report, (std::vector<std::string>{"StandInNetwork Ready Ready",
                                               "Mediated NotReady Timed out"}));

  settings.initFails = true;
  StandInAdsSdk failing(settings);
  int calls = 0;
  failing.Initialize([&](const InitStatus* status) {
    ++calls;
    EXPECT_EQ(status, nullptr);
  });
  // Five polls go well past the delay of two, so a failure reported again on a later poll would
  // raise the count above 1.
  PollTimes(failing, 5);
  EXPECT_EQ(calls, 1);
}

TEST(StandInAdsSdk, LoadsAnswerAfterLoadFramesWithAnAdOrTheRightError) {
  struct Case {
    const char* name;
    std::string adUnitId;
    bool rewarded;
    double fillRate;
    int expectedCode;  // -1: an ad
  };
  const std::string production = "ca-app-pub-1111111111111111/2222222222";
  const Case cases[] = {
      {"sample interstitial", kSampleInterstitialId, false, 1.0, -1},
      {"sample rewarded", kSampleRewardedId, true, 1.0, -1},
      {"listed production id", production, false, 1.0, -1},
      {"unlisted id", "ca-app-pub-1111111111111111/999", false, 1.0, kErrorInvalidRequest},
      {"banner id for a rewarded ad", kSampleBannerId, true, 1.0, kErrorInvalidRequest},
      {"no fill", kSampleRewardedId, true, 0.0, kErrorNoFill},
      {"invalid beats no fill", "", false, 0.0, kErrorInvalidRequest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandInSettings settings = Quick();
    settings.fillRate = c.fillRate;
    // Only this one id is listed, so the other id in the table that starts with the same digits
    // must still be refused.
    settings.productionIds = {production};
    StandInAdsSdk sdk(settings);
    int answers = 0;
    std::shared_ptr<FullScreenAd> ad;
    std::optional<AdError> error;
    // Taking the base class pointer lets one lambda serve both loaders. The error is copied out,
    // so the checks below do not depend on how long the SDK keeps the object behind the pointer.
    auto onLoaded = [&](std::shared_ptr<FullScreenAd> a, const AdError* e) {
      ++answers;
      ad = std::move(a);
      if (e) error = *e;
    };
    if (c.rewarded) {
      sdk.LoadRewarded(c.adUnitId, {}, onLoaded);
    } else {
      sdk.LoadInterstitial(c.adUnitId, {}, onLoaded);
    }
    PollTimes(sdk, settings.loadFrames - 1);
    EXPECT_EQ(answers, 0);
    // The first of these three polls is the one that answers. The other two are there to catch a
    // second answer to the same request.
    PollTimes(sdk, 3);
    ASSERT_EQ(answers, 1);
    if (c.expectedCode < 0) {
      ASSERT_NE(ad, nullptr);
      EXPECT_FALSE(error);
      EXPECT_TRUE(ad->CanShowAd());
      // The response info must mention the requested id, which ties the ad to its own request.
      EXPECT_NE(ad->ResponseInfo().find(c.adUnitId), std::string::npos);
    } else {
      EXPECT_EQ(ad, nullptr);
      ASSERT_TRUE(error);
      EXPECT_EQ(error->code, c.expectedCode);
      EXPECT_EQ(error->message,
                c.expectedCode == kErrorNoFill ? "No fill." : "Invalid ad unit id.");
    }
  }
}

TEST(StandInAdsSdk, FillRateFollowsAFixedPatternPerFormat) {
  StandInSettings settings = Quick();
  // With a one-frame load, each Poll below answers the requests made in the same iteration, so the
  // letters line up with the requests.
  settings.loadFrames = 1;
  settings.fillRate = 1.0 / 3.0;
  StandInAdsSdk sdk(settings);
  std::string interstitials, rewarded;
  // Makes a load callback that appends F for an ad and a dash for no ad to the given string, one
  // string per format.
  auto mark = [](std::string& out) {
    return [&out](auto ad, const AdError*) { out += ad ? 'F' : '-'; };
  };
  for (int i = 0; i < 6; ++i) {
    sdk.LoadInterstitial(kSampleInterstitialId, {}, mark(interstitials));
    sdk.LoadInterstitial("bad id", {}, [](auto, const AdError*) {});  // does not use up a fill
    // Rewarded ads are requested at i = 0, 2 and 4 only. At a fill rate of one third each format
    // fills its own third request: six interstitials give --F--F and three rewarded give --F. A
    // counter shared by both formats would shift these patterns.
    if (i % 2 == 0) sdk.LoadRewarded(kSampleRewardedId, {}, mark(rewarded));
    sdk.Poll();
  }
  EXPECT_EQ(interstitials, "--F--F");
  EXPECT_EQ(rewarded, "--F");
}

TEST(StandInAdsSdk, ShowRunsOpenedThenClosedAndOnlyOnce) {
  StandInSettings settings = Quick();
  StandInAdsSdk sdk(settings);
  auto ad = LoadInterstitialNow(sdk, settings.loadFrames);
  ASSERT_NE(ad, nullptr);
  std::vector<std::string> log;
  Trace(*ad, sdk, log);
  // Expected log entries are relative to this count, so they hold however many polls the load
  // took.
  const int shownAt = static_cast<int>(sdk.PollCount());

  ad->Show();
  // Show calls nothing back directly, yet it uses up the ad at once: CanShowAd is already false
  // before the ad reaches the screen.
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(ad->CanShowAd());
  EXPECT_EQ(sdk.ShowingAd(), nullptr);  // on screen from the next frame
  sdk.Poll();
  EXPECT_EQ(sdk.ShowingAd(), ad.get());
  // The click is asked for after the first poll, so its callback is due on the second.
  sdk.ClickShowingAd();
  PollTimes(sdk, settings.showFrames);
  EXPECT_EQ(sdk.ShowingAd(), nullptr);

  // The ad is spent, so this second Show must be answered through the failed callback, on the poll
  // after the close.
  ad->Show();
  PollTimes(sdk, 3);
  auto at = [&](int poll, const char* what) { return std::to_string(shownAt + poll) + ":" + what; };
  // With showFrames at 4, the ad opens at +1, reports the click at +2, closes at +5 and refuses
  // the second Show at +6. Opened, impression and paid share one poll, in that order.
  EXPECT_EQ(log,
            (std::vector<std::string>{
                at(1, "opened"), at(1, "impression"), at(1, "paid 2500 USD"), at(2, "clicked"),
                at(1 + settings.showFrames, "closed"),
                at(2 + settings.showFrames, "failed code 4: The ad has already been shown.")}));
}

TEST(StandInAdsSdk, RewardComesBeforeCloseAndOnlyWhenWatchedToTheEnd) {
  StandInSettings settings = Quick();
  settings.loadFrames = 1;
  StandInAdsSdk sdk(settings);
  std::vector<std::shared_ptr<RewardedAd>> ads;
  for (int i = 0; i < 2; ++i) {
    sdk.LoadRewarded(kSampleRewardedId, {}, [&](auto ad, const AdError*) { ads.push_back(ad); });
  }
  sdk.Poll();
  ASSERT_EQ(ads.size(), 2u);

  std::vector<std::string> log;
  for (auto& ad : ads) {
    ad->OnAdFullScreenContentClosed = [&] { log.push_back("closed"); };
    ad->Show([&](Reward r) { log.push_back(r.type + " " + std::to_string(int(r.amount))); });
    // One poll puts the ad on screen, which must happen before there is a showing ad to dismiss.
    PollTimes(sdk, 1);
    // The loop variable is a reference into the vector, so comparing addresses picks out the last
    // ad. Only that one is dismissed early.
    if (&ad == &ads.back()) sdk.DismissShowingAd();
    // Five more polls cover the rest of a four-frame show, so the first ad has closed and left the
    // screen free before the second is shown.
    PollTimes(sdk, settings.showFrames + 1);
  }
  // The first ad gives its reward and then closes; the dismissed one closes without a reward.
  EXPECT_EQ(log, (std::vector<std::string>{"coins 10", "closed", "closed"}));
}

TEST(StandInAdsSdk, DestroySilencesWhateverIsPending) {
  StandInSettings settings = Quick();
  settings.loadFrames = 1;
  StandInAdsSdk sdk(settings);
  std::vector<std::shared_ptr<InterstitialAd>> ads;
  for (int i = 0; i < 3; ++i) {
    sdk.LoadInterstitial(kSampleInterstitialId, {},
                         [&](auto ad, const AdError*) { ads.push_back(ad); });
  }
  sdk.Poll();
  ASSERT_EQ(ads.size(), 3u);
  std::vector<std::string> log0, log1, log2;
  Trace(*ads[0], sdk, log0);
  Trace(*ads[1], sdk, log1);
  Trace(*ads[2], sdk, log2);
  // The prefix for the very next poll, the one on which the first ad opens.
  const std::string next = std::to_string(sdk.PollCount() + 1) + ":";

  // Destroyed while on screen: it never closes and leaves the screen at once.
  ads[0]->Show();
  sdk.Poll();
  ads[0]->Destroy();
  EXPECT_EQ(sdk.ShowingAd(), nullptr);
  EXPECT_FALSE(ads[0]->CanShowAd());
  // Destroyed by its own opened callback: nothing else from this show reaches it.
  ads[1]->OnAdFullScreenContentOpened = [&] { ads[1]->Destroy(); };
  ads[1]->Show();
  // Six polls run past the point where this show would have closed, so a late callback would be
  // logged.
  PollTimes(sdk, settings.showFrames + 2);
  // Show after destroy still answers the caller, once.
  ads[2]->Destroy();
  ads[2]->Show();
  PollTimes(sdk, settings.showFrames + 2);

  EXPECT_EQ(log0, (std::vector<std::string>{next + "opened", next + "impression",
                                            next + "paid 2500 USD"}));
  // The handler above replaced the one Trace had set, so opening itself leaves no entry. An empty
  // log therefore shows that impression, paid and closed were dropped too, even those due on the
  // same poll.
  EXPECT_TRUE(log1.empty());
  ASSERT_EQ(log2.size(), 1u);
  EXPECT_NE(log2[0].find("failed code 5"), std::string::npos);
}

TEST(StandInAdsSdk, WorkAskedForInsideACallbackWaitsForALaterPoll) {
  StandInSettings settings = Quick();
  settings.loadFrames = 1;
  StandInAdsSdk sdk(settings);
  std::vector<std::string> log;
  std::shared_ptr<InterstitialAd> first, second;
  sdk.LoadInterstitial(kSampleInterstitialId, {}, [&](auto ad, const AdError*) {
    first = ad;
    log.push_back("loaded first");
    first->OnAdFullScreenContentOpened = [&] { log.push_back("first opened"); };
    first->Show();
    sdk.LoadInterstitial(kSampleInterstitialId, {}, [&](auto again, const AdError*) {
      second = again;
      log.push_back("loaded second");
      second->OnAdFullScreenContentFailed = [&](const AdError* e) {
        log.push_back("second failed " + std::to_string(e->code));
      };
      second->Show();  // the first is still on screen
    });
  });
  // The first poll delivers the load, whose callback asks for a show and another load. Both wait
  // for the second poll and are answered there in the order they were asked for. The second ad's
  // Show, asked for during that poll, is refused on the third, because the first ad stays up for
  // four frames.
  sdk.Poll();
  EXPECT_EQ(log, std::vector<std::string>{"loaded first"});
  sdk.Poll();
  EXPECT_EQ(log, (std::vector<std::string>{"loaded first", "first opened", "loaded second"}));
  sdk.Poll();
  EXPECT_EQ(log.back(), "second failed " + std::to_string(kErrorAnotherAdShowing));
  EXPECT_EQ(sdk.ShowingAd(), first.get());
}

TEST(StandInAdsSdk, BannerIsVisibleOnceLoadedUntilHiddenOrDestroyed) {
  StandInSettings settings = Quick();
  StandInAdsSdk sdk(settings);
  auto banner = sdk.CreateBanner(kSampleBannerId, AdSize::Banner(), BannerPosition::Top);
  // The id belongs to another format, so this banner must fail to load while the first one
  // succeeds.
  auto wrong = sdk.CreateBanner(kSampleInterstitialId, AdSize::Banner(), BannerPosition::Top);
  std::vector<std::string> log;
  banner->OnBannerAdLoaded = [&] { log.push_back("loaded"); };
  wrong->OnBannerAdLoadFailed = [&](const AdError* e) { log.push_back(e->message); };
  banner->LoadAd({});
  wrong->LoadAd({});
  EXPECT_FALSE(banner->Visible());
  PollTimes(sdk, settings.loadFrames - 1);
  EXPECT_EQ(sdk.VisibleBanner(), nullptr);
  sdk.Poll();
  // Both answers arrive on the same poll, in the order of the LoadAd calls.
  EXPECT_EQ(log, (std::vector<std::string>{"loaded", "Invalid ad unit id."}));
  EXPECT_TRUE(banner->Visible());
  EXPECT_FALSE(wrong->Visible());
  EXPECT_EQ(sdk.VisibleBanner(), banner.get());
  EXPECT_EQ(banner->AdUnitId(), kSampleBannerId);

  banner->Hide();
  EXPECT_EQ(sdk.VisibleBanner(), nullptr);
  // Hiding keeps the loaded ad, so Show brings it back without another load or poll.
  banner->Show();
  EXPECT_EQ(sdk.VisibleBanner(), banner.get());
  banner->LoadAd({});  // a refresh keeps the current ad up meanwhile
  banner->Destroy();
  // Polls up to the moment the refresh would have answered. The log staying at two entries shows
  // that Destroy cancelled it.
  PollTimes(sdk, settings.loadFrames);
  EXPECT_EQ(sdk.VisibleBanner(), nullptr);
  EXPECT_EQ(log.size(), 2u);
}

}  // namespace
}  // namespace zv::ads
