#pragma once
// The ad manager: starts the ads SDK once per run and holds the banner, the interstitial and the
// rewarded ad. It survives scene loads, so an ad loaded in one scene can be shown in the next.
// Every SDK answer arrives inside AdsSdk::Poll(), on the main thread between frames.
#include <memory>
#include <optional>
#include <string>

#include "platform/adsdk/AdsSdk.h"
#include "platform/engine/Engine.h"

namespace zv {

class Initialize : public Component {
 public:
  static void Describe(TypeBuilder<Initialize>& t);
  // The first ad manager of this run, or null before there is one.
  static Initialize* Instance(Engine& e);
  // The once-only start guard: no value = not started or the last start failed, false = under
  // way, true = the SDK reported completion. Shared by every ad manager of the engine.
  static std::optional<bool> IsInitialized(Engine& e);

  void OnCreate() override;
  void OnStart() override;

  // Only read by the start step, so it matters only before the object starts.
  void ToggleTestMode(bool isOn);

  // Interstitial.
  void LoadInterstitialAd();
  void ShowInterstitialAd();
  // What the level calls at a win: shows the held ad when it is ready, else loads one so that
  // the next win has something to show.
  void ShowInterstitialAtWin();

  // Banner.
  void CreateBannerView();
  void LoadBannerAd();
  void DestroyBannerView();
  void RemoveBannerAds();
  void ShowBannerAds();
  void hideBannerAd();

  // Rewarded.
  void LoadRewardedAd();
  void ShowRewardedAd();

  // Links and the remove-ads flag.
  void RemoveAds();
  void RateUs();
  void PrivacyPolicy();
  void MoreGames();

  std::string BannerID1;
  std::string InterstitialID;
  std::string RewardedID;
  bool testMode = true;

 private:
  void InitializeGoogleMobileAds();
  void OnInterstitialLoaded(std::shared_ptr<ads::InterstitialAd> ad, const ads::AdError* error);
  void OnRewardedLoaded(std::shared_ptr<ads::RewardedAd> ad, const ads::AdError* error);
  void RegisterEventHandlers(ads::InterstitialAd& ad);
  void RegisterEventHandlers(ads::RewardedAd& ad);

  std::shared_ptr<ads::BannerView> bannerView;
  std::shared_ptr<ads::InterstitialAd> interstitialAd;
  std::shared_ptr<ads::RewardedAd> rewardedAd;
};

}  // namespace zv
