#pragma once
// The ad network the game talks to when no real one is available: loads take a fixed number of
// frames, fills follow a fixed pattern, and a full-screen ad closes itself after a while.
// Deterministic so that runs (and replays) come out the same.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/adsdk/AdsSdk.h"

namespace zv::ads {

struct StandInSettings {
  int initFrames = 1;
  bool initFails = false;  // completes with a null status
  std::vector<std::pair<std::string, AdapterStatus>> adapters = {
      {"StandInNetwork", {AdapterState::Ready, "Ready"}}};
  // Every load answers after this many polls (at least one).
  int loadFrames = 30;
  // Share of valid loads that fill, spread evenly per format: 0.5 fills every second request.
  double fillRate = 1.0;
  // How long a full-screen ad stays open before it closes by itself (5 s at 60 fps).
  int showFrames = 300;
  // Accepted besides the sample ids; anything else fails with kErrorInvalidRequest.
  std::vector<std::string> productionIds;
  AdValue paidValue{2500, "USD"};
  Reward reward{"coins", 10};
};

namespace detail {
struct StandInCore;
}

class StandInAdsSdk : public AdsSdk {
 public:
  explicit StandInAdsSdk(StandInSettings settings = {});
  ~StandInAdsSdk() override;

  void SetiOSAppPauseOnBackground(bool pause) override;
  void SetRaiseAdEventsOnMainThread(bool mainThread) override;
  void Initialize(std::function<void(const InitStatus*)> onComplete) override;
  std::shared_ptr<BannerView> CreateBanner(const std::string& adUnitId, AdSize size,
                                           BannerPosition position) override;
  void LoadInterstitial(
      const std::string& adUnitId, const AdRequest& request,
      std::function<void(std::shared_ptr<InterstitialAd>, const AdError*)> onLoaded) override;
  void LoadRewarded(
      const std::string& adUnitId, const AdRequest& request,
      std::function<void(std::shared_ptr<RewardedAd>, const AdError*)> onLoaded) override;
  void Poll() override;
  int InitializeCalls() const override;
  const FullScreenAd* ShowingAd() const override;
  const BannerView* VisibleBanner() const override;

  // The player acting on the ad on screen; both take effect on the next poll. A dismissed
  // rewarded ad grants no reward.
  void ClickShowingAd();
  void DismissShowingAd();

  bool PauseOnBackground() const;
  bool RaiseEventsOnMainThread() const;
  std::int64_t PollCount() const;

 private:
  std::shared_ptr<detail::StandInCore> core_;
};

}  // namespace zv::ads
