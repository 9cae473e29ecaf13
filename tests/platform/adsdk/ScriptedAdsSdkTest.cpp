/*
 * Tests the scripted ads SDK, in which a test decides how each request ends. An outcome goes to
 * the oldest waiting request of its format, or is kept for the next one if none waits. Pairing
 * happens as soon as both sides exist, but callbacks wait for Poll(). Events raised on a loaded ad
 * are queued the same way until Destroy() drops them. The call log is separate and is written as
 * each call is made.
 */
#include <gtest/gtest.h>

#include "platform/adsdk/ScriptedAdsSdk.h"

namespace zv::ads {
namespace {

using Calls = std::vector<std::string>;

TEST(ScriptedAdsSdk, RecordsEveryCallInOrder) {
  ScriptedAdsSdk sdk;
  sdk.SetiOSAppPauseOnBackground(true);
  sdk.SetRaiseAdEventsOnMainThread(false);
  // Neither this null callback nor those of the first two loads may be called when results arrive.
  sdk.Initialize(nullptr);
  auto banner = sdk.CreateBanner(kSampleBannerId, AdSize::Banner(), BannerPosition::Top);
  banner->LoadAd({});
  banner->Hide();
  banner->Show();
  sdk.LoadInterstitial("inter-id", {}, nullptr);
  sdk.LoadRewarded("reward-id", {}, nullptr);
  // These two fills go to the loads with null callbacks, which are older; the second pair further
  // down serves the loads whose lambdas show the ad.
  sdk.QueueFill(AdFormat::Interstitial);
  sdk.QueueFill(AdFormat::Rewarded);
  sdk.LoadInterstitial("inter-id", {}, [](auto ad, const AdError*) {
    ad->Show();
    ad->Destroy();
  });
  sdk.LoadRewarded("reward-id", {}, [](auto ad, const AdError*) {
    ad->Show([](Reward) {});
    ad->Destroy();
  });
  sdk.QueueFill(AdFormat::Interstitial);
  sdk.QueueFill(AdFormat::Rewarded);
  // The lambdas run here, so their Show and Destroy entries follow both load entries in the log.
  // Queueing and polling are not logged.
  sdk.Poll();
  banner->Destroy();
  EXPECT_EQ(
      sdk.Calls(),
      (Calls{"SetiOSAppPauseOnBackground true", "SetRaiseAdEventsOnMainThread false", "Initialize",
             std::string("CreateBanner ") + kSampleBannerId + " 320x50 Top", "Banner.LoadAd",
             "Banner.Hide", "Banner.Show", "LoadInterstitial inter-id", "LoadRewarded reward-id",
             "LoadInterstitial inter-id", "LoadRewarded reward-id", "Interstitial.Show",
             "Interstitial.Destroy", "Rewarded.Show", "Rewarded.Destroy", "Banner.Destroy"}));
  EXPECT_EQ(sdk.InitializeCalls(), 1);
  sdk.ClearCalls();
  EXPECT_TRUE(sdk.Calls().empty());
}

TEST(ScriptedAdsSdk, ScriptedOutcomesArriveOnPollInRequestOrder) {
  ScriptedAdsSdk sdk;
  Calls log;
  // A null status means that initialization failed.
  sdk.Initialize([&](const InitStatus* s) { log.push_back(s ? "init ok" : "init failed"); });
  sdk.Initialize([&](const InitStatus* s) {
    log.push_back("init " + s->adapters.at(0).first + " " +
                  ToString(s->adapters.at(0).second.state));
  });
  auto onInterstitial = [&](std::shared_ptr<InterstitialAd> ad, const AdError* e) {
    log.push_back(ad ? "interstitial" : "interstitial error " + e->ToString());
  };
  sdk.LoadInterstitial("a", {}, onInterstitial);
  sdk.LoadInterstitial("b", {}, onInterstitial);
  auto banner = sdk.CreateBanner("banner", AdSize::Banner(), BannerPosition::Top);
  banner->OnBannerAdLoaded = [&] { log.push_back("banner"); };
  banner->LoadAd({});

  sdk.Poll();  // nothing scripted yet: everyone keeps waiting
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(sdk.WaitingLoads(AdFormat::Interstitial), 2);

  // Completions also go out in order: the first Initialize gets the failure, the second the ready
  // adapter.
  sdk.CompleteInit(std::nullopt);
  sdk.CompleteInit(InitStatus{{{"Scripted", {AdapterState::Ready, ""}}}});
  // The error goes to "a" and the first fill to "b", leaving the second fill unclaimed.
  sdk.QueueError(AdFormat::Interstitial, {kErrorNoFill, "No fill."});
  sdk.QueueFill(AdFormat::Interstitial);
  sdk.QueueFill(AdFormat::Interstitial);  // left over for the next request
  sdk.QueueFill(AdFormat::Banner);
  EXPECT_TRUE(log.empty());  // never from inside the scripting call either
  // Already 0 although no callback has run: the requests are paired, and only delivery waits for
  // Poll().
  EXPECT_EQ(sdk.WaitingLoads(AdFormat::Interstitial), 0);
  EXPECT_FALSE(banner->Visible());
  sdk.Poll();
  EXPECT_EQ(log, (Calls{"init failed", "init Scripted Ready", "interstitial error code 3: No fill.",
                        "interstitial", "banner"}));
  EXPECT_TRUE(banner->Visible());
  EXPECT_EQ(sdk.VisibleBanner(), banner.get());

  log.clear();
  sdk.LoadInterstitial("c", {}, onInterstitial);
  sdk.Poll();
  EXPECT_EQ(log, Calls{"interstitial"});
  // These are "b" and "c"; the failed "a" produced no ad.
  ASSERT_EQ(sdk.Interstitials().size(), 2u);
  EXPECT_EQ(sdk.Interstitials().back()->AdUnitId(), "c");
}

TEST(ScriptedAdsSdk, RaisedEventsReachTheHeldAdUntilDestroyed) {
  ScriptedAdsSdk sdk;
  std::shared_ptr<RewardedAd> ad;
  // Queued before the request exists, so the load finds its fill waiting.
  sdk.QueueFill(AdFormat::Rewarded);
  sdk.LoadRewarded("r", {}, [&](auto a, const AdError*) { ad = a; });
  sdk.Poll();
  ASSERT_NE(ad, nullptr);
  // The same object seen from the test's side: events raised through `scripted` arrive at the
  // handlers set on `ad`.
  ScriptedRewarded& scripted = *sdk.RewardedAds().at(0);
  EXPECT_EQ(&scripted, ad.get());

  Calls log;
  ad->OnAdFullScreenContentOpened = [&] { log.push_back("opened"); };
  ad->OnAdImpressionRecorded = [&] { log.push_back("impression"); };
  ad->OnAdPaid = [&](AdValue v) { log.push_back("paid " + std::to_string(v.value)); };
  ad->OnAdClicked = [&] { log.push_back("clicked"); };
  ad->OnAdFullScreenContentClosed = [&] { log.push_back("closed"); };
  ad->OnAdFullScreenContentFailed = [&](const AdError* e) { log.push_back(e->message); };

  scripted.SetCanShowAd(false);
  EXPECT_FALSE(ad->CanShowAd());
  scripted.SetCanShowAd(true);
  // Show() alone does not make this the showing ad; that takes the Opened event and a Poll().
  ad->Show([&](Reward r) { log.push_back(r.type); });
  scripted.paidValue = {777, "EUR"};
  scripted.Raise(AdEvent::Opened);
  scripted.Raise(AdEvent::Impression);
  scripted.Raise(AdEvent::Paid);
  scripted.Raise(AdEvent::Clicked);
  // Reaches the callback passed to Show(), which logs the reward's type, "fuel".
  scripted.GrantReward({"fuel", 1});
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(sdk.ShowingAd(), nullptr);
  sdk.Poll();
  EXPECT_EQ(sdk.ShowingAd(), ad.get());
  scripted.Raise(AdEvent::Closed);
  scripted.Raise(AdEvent::FailedToOpen);
  sdk.Poll();
  EXPECT_EQ(sdk.ShowingAd(), nullptr);
  EXPECT_EQ(log, (Calls{"opened", "impression", "paid 777", "clicked", "fuel", "closed",
                        "Scripted show failure."}));

  log.clear();
  scripted.Raise(AdEvent::Opened);
  // `ad` still owns the object, so `scripted` stays valid for the calls after this.
  ad->Destroy();  // drops what was already queued, and anything raised after
  scripted.Raise(AdEvent::Closed);
  scripted.GrantReward({"fuel", 1});
  sdk.Poll();
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(ad->CanShowAd());
  EXPECT_EQ(sdk.ShowingAd(), nullptr);
}

}  // namespace
}  // namespace zv::ads
