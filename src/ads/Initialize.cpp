#include "ads/Initialize.h"

#include <charconv>
#include <functional>

#include "platform/prefs/PrefStore.h"

namespace zv {

namespace {

struct AdStatics {
  WeakRef<Initialize> instance;
  std::optional<bool> isInitialized;
  // Made on the first start and handed to every later one.
  std::function<void(const ads::InitStatus*)> onInitComplete;
};

constexpr const char* kRemoveAdsKey = "RemoveAds";

std::string ErrorText(const ads::AdError* error) { return error ? error->ToString() : ""; }

// Shortest text that reads back as the same number: 10 -> "10", 2.5 -> "2.5".
std::string NumberText(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::to_string(v);
}

std::string PaidText(const char* kind, const ads::AdValue& v) {
  return std::string(kind) + " ad paid " + std::to_string(v.value) + " " + v.currencyCode + ".";
}

// The handlers that only log; they outlive nothing but the engine's log.
void AttachLoggingHandlers(ads::FullScreenAd& ad, Log& log, const char* kind) {
  std::string k = kind;
  ad.OnAdPaid = [&log, kind](ads::AdValue v) { log.Info(PaidText(kind, v)); };
  ad.OnAdImpressionRecorded = [&log, k] { log.Info(k + " ad recorded an impression."); };
  ad.OnAdClicked = [&log, k] { log.Info(k + " ad was clicked."); };
  ad.OnAdFullScreenContentOpened = [&log, k] { log.Info(k + " ad full screen content opened."); };
}

}  // namespace

void Initialize::Describe(TypeBuilder<Initialize>& t) {
  t.Field("BannerID1", &Initialize::BannerID1)
      .Field("InterstitialID", &Initialize::InterstitialID)
      .Field("RewardedID", &Initialize::RewardedID)
      .Field("testMode", &Initialize::testMode)
      .Op("ToggleTestMode", &Initialize::ToggleTestMode)
      .Op("LoadInterstitialAd", &Initialize::LoadInterstitialAd)
      .Op("ShowInterstitialAd", &Initialize::ShowInterstitialAd)
      .Op("ShowInterstitialAtWin", &Initialize::ShowInterstitialAtWin)
      .Op("CreateBannerView", &Initialize::CreateBannerView)
      .Op("LoadBannerAd", &Initialize::LoadBannerAd)
      .Op("DestroyBannerView", &Initialize::DestroyBannerView)
      .Op("RemoveBannerAds", &Initialize::RemoveBannerAds)
      .Op("ShowBannerAds", &Initialize::ShowBannerAds)
      .Op("hideBannerAd", &Initialize::hideBannerAd)
      .Op("LoadRewardedAd", &Initialize::LoadRewardedAd)
      .Op("ShowRewardedAd", &Initialize::ShowRewardedAd)
      .Op("RemoveAds", &Initialize::RemoveAds)
      .Op("RateUs", &Initialize::RateUs)
      .Op("PrivacyPolicy", &Initialize::PrivacyPolicy)
      .Op("MoreGames", &Initialize::MoreGames);
}

Initialize* Initialize::Instance(Engine& e) { return e.Statics<AdStatics>().instance.Get(); }

std::optional<bool> Initialize::IsInitialized(Engine& e) {
  return e.Statics<AdStatics>().isInitialized;
}

// ---------------------------------------------------------------------------------------------
// Lifetime and SDK start

void Initialize::OnCreate() {
  auto& st = Eng().Statics<AdStatics>();
  if (Initialize* first = st.instance.Get(); first && first != this) {
    // A later copy brought by another scene: the first manager keeps the ads.
    Destroy(&Obj());
    return;
  }
  st.instance = WeakRef<Initialize>(this);
  DontDestroyOnLoad(&Obj());
}

void Initialize::OnStart() {
  if (testMode) {
    BannerID1 = ads::kSampleBannerId;
    InterstitialID = ads::kSampleInterstitialId;
    RewardedID = ads::kSampleRewardedId;
  }
  auto& sdk = GetAds();
  sdk.SetiOSAppPauseOnBackground(true);
  // Our callbacks touch the scene, so they must come on the main thread.
  sdk.SetRaiseAdEventsOnMainThread(true);
  InitializeGoogleMobileAds();
}

void Initialize::ToggleTestMode(bool isOn) { testMode = isOn; }

void Initialize::InitializeGoogleMobileAds() {
  GetLog().Info("Google Mobile Ads Initializing.");
  auto& st = Eng().Statics<AdStatics>();
  if (st.isInitialized.has_value()) return;
  st.isInitialized = false;
  if (!st.onInitComplete) {
    // Holds the engine rather than this manager: the start may finish after a copy is gone.
    Engine* engine = &Eng();
    st.onInitComplete = [engine](const ads::InitStatus* status) {
      auto& log = engine->GetLog();
      auto& state = engine->Statics<AdStatics>();
      if (!status) {
        log.Info("Google Mobile Ads initialization failed.");
        state.isInitialized.reset();  // a later start tries again
        return;
      }
      if (status->hasAdapterMap) {
        for (const auto& [name, adapter] : status->adapters)
          log.Info("Adapter " + name + " is " + ads::ToString(adapter.state));
      }
      log.Info("Google Mobile Ads initialization complete.");
      state.isInitialized = true;
    };
  }
  GetAds().Initialize(st.onInitComplete);
}

// ---------------------------------------------------------------------------------------------
// Interstitial

void Initialize::LoadInterstitialAd() {
  if (interstitialAd) {
    interstitialAd->Destroy();
    interstitialAd = nullptr;
  }
  GetLog().Info("Loading the interstitial ad.adobm");
  ads::AdRequest request;
  // An earlier load still under way goes on; whichever answers last is the one held.
  GetAds().LoadInterstitial(
      InterstitialID, request,
      [self = WeakRef<Initialize>(this)](std::shared_ptr<ads::InterstitialAd> ad,
                                         const ads::AdError* error) {
        if (Initialize* manager = self.Get()) manager->OnInterstitialLoaded(std::move(ad), error);
      });
}

void Initialize::OnInterstitialLoaded(std::shared_ptr<ads::InterstitialAd> ad,
                                      const ads::AdError* error) {
  if (!ad || error) {
    GetLog().Info("interstitial ad failed to load an ad with error : " + ErrorText(error));
    return;
  }
  interstitialAd = std::move(ad);
  RegisterEventHandlers(*interstitialAd);
}

void Initialize::RegisterEventHandlers(ads::InterstitialAd& ad) {
  Log& log = GetLog();
  AttachLoggingHandlers(ad, log, "Interstitial");
  WeakRef<Initialize> self(this);
  // Each shown ad is replaced by a fresh one, whether it closed or never opened.
  ad.OnAdFullScreenContentClosed = [&log, self] {
    log.Info("Interstitial ad full screen content closed.");
    if (Initialize* manager = self.Get()) manager->LoadInterstitialAd();
  };
  ad.OnAdFullScreenContentFailed = [&log, self](const ads::AdError* error) {
    log.Info("Interstitial ad failed to open full screen content with error : " + ErrorText(error));
    if (Initialize* manager = self.Get()) manager->LoadInterstitialAd();
  };
}

void Initialize::ShowInterstitialAd() {
  if (GetPrefs().GetInt(kRemoveAdsKey, 0) == 1) return;
  if (!interstitialAd || !interstitialAd->CanShowAd()) {
    GetLog().Info("Interstitial ad is not ready yet.");
    return;
  }
  GetLog().Info("Showing interstitial ad.");
  // Stays held until the next load releases it.
  interstitialAd->Show();
}

void Initialize::ShowInterstitialAtWin() {
  // Loading first would release the very ad that is ready, so a win shows what an earlier win
  // loaded and only loads when there is nothing to show.
  bool removed = GetPrefs().GetInt(kRemoveAdsKey, 0) == 1;
  if (!removed && interstitialAd && interstitialAd->CanShowAd()) {
    ShowInterstitialAd();
  } else {
    LoadInterstitialAd();
  }
}

// ---------------------------------------------------------------------------------------------
// Banner

void Initialize::CreateBannerView() {
  GetLog().Info("Creating banner view");
  if (bannerView) DestroyBannerView();
  bannerView = GetAds().CreateBanner(BannerID1, ads::AdSize::Banner(), ads::BannerPosition::Top);
}

void Initialize::LoadBannerAd() {
  if (GetPrefs().GetInt(kRemoveAdsKey, 0) != 0) return;
  if (!bannerView) CreateBannerView();
  ads::AdRequest request;
  GetLog().Info("Loading banner ad.");
  bannerView->LoadAd(request);
  bannerView->Show();
}

void Initialize::DestroyBannerView() {
  if (!bannerView) return;
  GetLog().Info("Destroying banner view.");
  bannerView->Destroy();
  bannerView = nullptr;
}

void Initialize::RemoveBannerAds() {
  if (bannerView) bannerView->Hide();
}

void Initialize::ShowBannerAds() {}

void Initialize::hideBannerAd() {}

// ---------------------------------------------------------------------------------------------
// Rewarded

void Initialize::LoadRewardedAd() {
  if (rewardedAd) {
    rewardedAd->Destroy();
    rewardedAd = nullptr;
  }
  GetLog().Info("Loading the rewarded ad.");
  ads::AdRequest request;
  GetAds().LoadRewarded(RewardedID, request,
                        [self = WeakRef<Initialize>(this)](std::shared_ptr<ads::RewardedAd> ad,
                                                           const ads::AdError* error) {
                          if (Initialize* manager = self.Get())
                            manager->OnRewardedLoaded(std::move(ad), error);
                        });
}

void Initialize::OnRewardedLoaded(std::shared_ptr<ads::RewardedAd> ad, const ads::AdError* error) {
  if (!ad || error) {
    GetLog().Info("Rewarded ad failed to load an ad with error : " + ErrorText(error));
    return;
  }
  GetLog().Info("Rewarded ad loaded with response : " + ad->ResponseInfo());
  rewardedAd = std::move(ad);
  RegisterEventHandlers(*rewardedAd);
}

void Initialize::RegisterEventHandlers(ads::RewardedAd& ad) {
  Log& log = GetLog();
  AttachLoggingHandlers(ad, log, "Rewarded");
  // Unlike the interstitial, a closed rewarded ad is not replaced.
  ad.OnAdFullScreenContentClosed = [&log] { log.Info("Rewarded ad full screen content closed."); };
  ad.OnAdFullScreenContentFailed = [&log](const ads::AdError* error) {
    log.Info("Rewarded ad failed to open full screen content with error : " + ErrorText(error));
  };
}

void Initialize::ShowRewardedAd() {
  if (!rewardedAd || !rewardedAd->CanShowAd()) return;
  Log& log = GetLog();
  // The reward is only logged: nothing in the game pays out for it.
  rewardedAd->Show([&log](ads::Reward reward) {
    log.Info("Rewarded ad rewarded the user. Type: " + reward.type +
             ", amount: " + NumberText(reward.amount) + ".");
  });
}

// ---------------------------------------------------------------------------------------------
// Links and the remove-ads flag

void Initialize::RemoveAds() {
  auto& prefs = GetPrefs();
  prefs.SetInt(kRemoveAdsKey, 1);
  prefs.Flush();  // the choice must survive a crash or a kill
}

void Initialize::RateUs() { GetLinks().Open("market://details?id=" + GetSettings().packageId); }

void Initialize::PrivacyPolicy() {
  GetLinks().Open(GetSettings().privacyPolicyBase + "/privacy%20policy/");
}

void Initialize::MoreGames() {}

}  // namespace zv
