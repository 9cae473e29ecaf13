#pragma once
// What the ad manager needs from an ads network, and nothing more.
// Single-threaded by design: the engine calls Poll() once per frame, and every callback is
// delivered from inside Poll() on the main thread, never from inside the call that asked for it.
// So a callback may freely call back into the SDK (load the next ad, show, destroy).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zv::ads {

enum class AdapterState { NotReady, Ready };
// "NotReady" / "Ready".
const char* ToString(AdapterState state);

struct AdapterStatus {
  AdapterState state = AdapterState::NotReady;
  std::string description;
};

struct InitStatus {
  std::vector<std::pair<std::string, AdapterStatus>> adapters;  // in the network's order
  bool hasAdapterMap = true;
};

// Error codes used by our networks.
inline constexpr int kErrorInternal = 0;
inline constexpr int kErrorInvalidRequest = 1;  // e.g. an unknown ad-unit id
inline constexpr int kErrorNetwork = 2;
inline constexpr int kErrorNoFill = 3;
inline constexpr int kErrorAdAlreadyUsed = 4;  // full-screen ads show once
inline constexpr int kErrorAdDestroyed = 5;
inline constexpr int kErrorAnotherAdShowing = 6;

struct AdError {
  int code = 0;
  std::string message;
  // "code 3: No fill."
  std::string ToString() const;
};

struct AdValue {
  std::int64_t value = 0;  // micros of the currency
  std::string currencyCode;
};

struct Reward {
  std::string type;
  double amount = 0;
};

struct AdRequest {};

enum class BannerPosition { Top };

struct AdSize {
  int width = 0, height = 0;
  static AdSize Banner() { return {320, 50}; }
  bool operator==(const AdSize&) const = default;
};

// Base of InterstitialAd and RewardedAd. A loaded ad shows at most once; Destroy() drops any
// callbacks not yet delivered.
class FullScreenAd {
 public:
  virtual ~FullScreenAd();
  virtual bool CanShowAd() const = 0;
  virtual void Destroy() = 0;
  virtual std::string ResponseInfo() const = 0;

  std::function<void(AdValue)> OnAdPaid;
  std::function<void()> OnAdImpressionRecorded, OnAdClicked, OnAdFullScreenContentOpened,
      OnAdFullScreenContentClosed;
  std::function<void(const AdError*)> OnAdFullScreenContentFailed;
};

class InterstitialAd : public FullScreenAd {
 public:
  virtual void Show() = 0;
};

class RewardedAd : public FullScreenAd {
 public:
  // onReward comes before OnAdFullScreenContentClosed, and only if the ad ran to its end.
  virtual void Show(std::function<void(Reward)> onReward) = 0;
};

// Starts shown: once an ad has loaded it is visible until Hide().
class BannerView {
 public:
  virtual ~BannerView();
  virtual void LoadAd(const AdRequest& request) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void Destroy() = 0;
  // Loaded, shown and not destroyed: something is on screen.
  virtual bool Visible() const = 0;
  virtual std::string AdUnitId() const = 0;

  std::function<void()> OnBannerAdLoaded;
  std::function<void(const AdError*)> OnBannerAdLoadFailed;
};

class AdsSdk {
 public:
  virtual ~AdsSdk();

  virtual void SetiOSAppPauseOnBackground(bool pause) = 0;
  virtual void SetRaiseAdEventsOnMainThread(bool mainThread) = 0;
  // A null status means initialization failed. The pointer is only valid during the call.
  virtual void Initialize(std::function<void(const InitStatus*)> onComplete) = 0;
  virtual std::shared_ptr<BannerView> CreateBanner(const std::string& adUnitId, AdSize size,
                                                   BannerPosition position) = 0;
  // Exactly one of ad and error is set. The error pointer is only valid during the call.
  virtual void LoadInterstitial(
      const std::string& adUnitId, const AdRequest& request,
      std::function<void(std::shared_ptr<InterstitialAd>, const AdError*)> onLoaded) = 0;
  virtual void LoadRewarded(
      const std::string& adUnitId, const AdRequest& request,
      std::function<void(std::shared_ptr<RewardedAd>, const AdError*)> onLoaded) = 0;
  // Once per frame, between frames: delivers whatever is due.
  virtual void Poll() = 0;
  virtual int InitializeCalls() const = 0;

  // For the renderer: the full-screen ad open on screen and the banner to draw, or null.
  virtual const FullScreenAd* ShowingAd() const = 0;
  virtual const BannerView* VisibleBanner() const = 0;
};

// The network's published test-mode ad-unit ids (Android).
inline constexpr const char* kSampleBannerId = "ca-app-pub-3940256099942544/6300978111";
inline constexpr const char* kSampleInterstitialId = "ca-app-pub-3940256099942544/1033173712";
inline constexpr const char* kSampleRewardedId = "ca-app-pub-3940256099942544/5224354917";

}  // namespace zv::ads
