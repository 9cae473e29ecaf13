#pragma once
// An ads SDK for tests: records every call the game makes and lets the test decide every
// outcome. Like a real network it delivers results and events only from inside Poll().
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/adsdk/AdsSdk.h"

namespace zv::ads {

enum class AdFormat { Banner, Interstitial, Rewarded };
enum class AdEvent { Paid, Impression, Clicked, Opened, Closed, FailedToOpen };

namespace detail {
struct ScriptedCore;
}

// Common to scripted interstitials and rewarded ads.
template <typename Base>
class ScriptedFullScreen : public Base {
 public:
  ScriptedFullScreen(std::weak_ptr<detail::ScriptedCore> core, std::string adUnitId,
                     const char* kind);

  bool CanShowAd() const override { return canShow_ && !destroyed_; }
  void Destroy() override;
  std::string ResponseInfo() const override { return responseInfo; }

  void SetCanShowAd(bool canShow) { canShow_ = canShow; }
  // Delivered on the next Poll() unless the ad is destroyed by then. Opened makes this the
  // SDK's ShowingAd() until Closed or FailedToOpen.
  void Raise(AdEvent event);

  bool Destroyed() const { return destroyed_; }
  int ShowCalls() const { return showCalls_; }
  const std::string& AdUnitId() const { return adUnitId_; }

  AdValue paidValue{1000, "USD"};                               // what Raise(Paid) reports
  AdError showError{kErrorInternal, "Scripted show failure."};  // what Raise(FailedToOpen) reports
  std::string responseInfo = "ScriptedAdsSdk";

 protected:
  void RecordShow();
  std::weak_ptr<detail::ScriptedCore> core_;
  std::string adUnitId_;
  const char* kind_;
  bool canShow_ = true;
  bool destroyed_ = false;
  int showCalls_ = 0;
};

class ScriptedInterstitial final : public ScriptedFullScreen<InterstitialAd> {
 public:
  using ScriptedFullScreen::ScriptedFullScreen;
  void Show() override { RecordShow(); }
};

class ScriptedRewarded final : public ScriptedFullScreen<RewardedAd> {
 public:
  using ScriptedFullScreen::ScriptedFullScreen;
  void Show(std::function<void(Reward)> onReward) override;
  // Hands `reward` to the callback given to the last Show(), on the next Poll().
  void GrantReward(Reward reward);

 private:
  std::function<void(Reward)> onReward_;
};

class ScriptedBanner final : public BannerView {
 public:
  ScriptedBanner(std::weak_ptr<detail::ScriptedCore> core, std::string adUnitId, AdSize size);

  void LoadAd(const AdRequest& request) override;
  void Show() override;
  void Hide() override;
  void Destroy() override;
  bool Visible() const override { return shown_ && loaded_ && !destroyed_; }
  std::string AdUnitId() const override { return adUnitId_; }

  bool Loaded() const { return loaded_; }
  bool Destroyed() const { return destroyed_; }
  AdSize Size() const { return size_; }

 private:
  std::weak_ptr<detail::ScriptedCore> core_;
  std::string adUnitId_;
  AdSize size_;
  bool shown_ = true;
  bool loaded_ = false;
  bool destroyed_ = false;
};

class ScriptedAdsSdk : public AdsSdk {
 public:
  ScriptedAdsSdk();
  ~ScriptedAdsSdk() override;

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
  // Delivers everything queued before this call; what callbacks queue waits for the next one.
  void Poll() override;
  int InitializeCalls() const override;
  const FullScreenAd* ShowingAd() const override;
  const BannerView* VisibleBanner() const override;

  // Every call the game made, in order, e.g. "Initialize", "LoadInterstitial <id>",
  // "CreateBanner <id> 320x50 Top", "Banner.LoadAd", "Banner.Show", "Interstitial.Show",
  // "Rewarded.Destroy", "SetiOSAppPauseOnBackground true". Queries are not recorded.
  const std::vector<std::string>& Calls() const;
  void ClearCalls();

  // Answers the oldest Initialize still waiting, or the next one to come; nullopt = failed.
  void CompleteInit(std::optional<InitStatus> status);
  // The next load of `format` gets an ad, or the error. Loads with nothing queued wait.
  void QueueFill(AdFormat format);
  void QueueError(AdFormat format, AdError error);
  int WaitingLoads(AdFormat format) const;

  // Ads handed to the game, oldest first (banners: every one created).
  const std::vector<std::shared_ptr<ScriptedInterstitial>>& Interstitials() const;
  const std::vector<std::shared_ptr<ScriptedRewarded>>& RewardedAds() const;
  const std::vector<std::shared_ptr<ScriptedBanner>>& Banners() const;

  int PollCount() const;

 private:
  std::shared_ptr<detail::ScriptedCore> core_;
};

}  // namespace zv::ads
