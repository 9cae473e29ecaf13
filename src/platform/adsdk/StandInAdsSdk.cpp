/*
 * Simulates an ad network whose clock is the number of polls. Requests, shows, clicks and
 * dismissals become events with a due poll in a shared core, and Poll() advances the clock and
 * runs those that have come due. The settings and per-format request counters decide each load's
 * outcome, with no randomness or real time involved. A full-screen ad moves through a small state
 * machine, and the core's opening and showing slots let only one hold the screen. The SDK owns the
 * core while the game owns the ads and banners; everything else links weakly.
 */
#include "platform/adsdk/StandInAdsSdk.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

namespace zv::ads {
namespace detail {

enum class Format { Banner, Interstitial, Rewarded };

// What the network needs from the full-screen ad that is on screen.
class StandInScreenAd {
 public:
  virtual ~StandInScreenAd() = default;
  // Lets the core keep interstitials and rewarded ads behind one type and still hand out the
  // FullScreenAd pointer that ShowingAd() returns.
  virtual const FullScreenAd* AsAd() const = 0;
  virtual void Click() = 0;
  // True when the show time has run out, false when the player dismissed the ad; only the first
  // can pay a reward.
  virtual void Close(bool ranToEnd) = 0;
};

// Shared by the SDK object and every ad it made. Ads and queued events hold it (and each other)
// weakly, so dropping the SDK or an ad simply silences whatever was still pending for it.
struct StandInCore {
  explicit StandInCore(StandInSettings s) : settings(std::move(s)) {}

  struct Event {
    std::int64_t due;
    std::function<void()> run;
  };

  // Never due before the next poll: nothing is delivered from inside the call that asked.
  void After(int frames, std::function<void()> run) {
    // With 100 polls done, a delay of 30 is due at poll 130, while 0 or a negative delay becomes
    // 101.
    events.push_back({pollCount + std::max(frames, 1), std::move(run)});
  }

  // Decided when the request is made, so fills follow request order.
  std::optional<AdError> LoadOutcome(Format format, const std::string& adUnitId) {
    const char* sample = format == Format::Banner         ? kSampleBannerId
                         : format == Format::Interstitial ? kSampleInterstitialId
                                                          : kSampleRewardedId;
    const auto& known = settings.productionIds;
    // A sample id is valid only for its own format, while a production id is accepted for all
    // three. Rejected requests return before the counter, so they don't shift the fill pattern.
    if (adUnitId != sample && std::find(known.begin(), known.end(), adUnitId) == known.end()) {
      return AdError{kErrorInvalidRequest, "Invalid ad unit id."};
    }
    // Fill when floor(n * rate) steps up: rate 1 always, 0 never, 1/3 every third request.
    std::int64_t& n = validLoads[static_cast<int>(format)];
    double rate = std::clamp(settings.fillRate, 0.0, 1.0);
    auto filledBy = [rate](std::int64_t count) {
      // The small addend keeps a product that should be whole from rounding down a step: 0.29 *
      // 100 comes out just under 29 in doubles.
      return std::floor(static_cast<double>(count) * rate + 1e-9);
    };
    // With a rate of 0.4 the floors for 1 to 5 requests are 0, 0, 1, 1, 2, so the third and fifth
    // fill.
    bool fill = filledBy(n + 1) > filledBy(n);
    // Counts unfilled requests too; otherwise a rate below 1 would stay stuck on the same step and
    // never fill.
    ++n;
    if (!fill) return AdError{kErrorNoFill, "No fill."};
    return std::nullopt;
  }

  StandInSettings settings;
  std::int64_t pollCount = 0;
  std::vector<Event> events;  // in the order they were asked for
  int initCalls = 0;
  std::int64_t validLoads[3] = {};
  int adsMade = 0;
  // Together with `showing` this reserves the screen. Being weak, a slot frees itself when the
  // game drops the ad, so an abandoned ad can't block later ones.
  std::weak_ptr<StandInScreenAd> opening;  // Show() called, opens on the next poll
  std::weak_ptr<StandInScreenAd> showing;
  std::vector<std::weak_ptr<BannerView>> banners;
  bool pauseOnBackground = false;
  bool eventsOnMainThread = false;
};

namespace {

template <typename Callback, typename... Args>
void Call(const Callback& callback, Args&&... args) {
  // A copy, so a callback that replaces itself does not destroy the function being run.
  Callback copy = callback;
  if (copy) copy(std::forward<Args>(args)...);
}

template <typename Base>
class StandInFullScreen : public Base,
                          public StandInScreenAd,
                          public std::enable_shared_from_this<StandInFullScreen<Base>> {
 public:
  StandInFullScreen(std::weak_ptr<StandInCore> core, std::string info)
      : core_(std::move(core)), info_(std::move(info)) {}

  // Speaks for this ad alone: it stays true while another ad is on screen, and Show() then reports
  // the failure.
  bool CanShowAd() const override { return state_ == State::Loaded; }
  std::string ResponseInfo() const override { return info_; }

  void Destroy() override {
    state_ = State::Destroyed;
    // Releases whatever the reward callback captured, and no reward can follow.
    onReward_ = nullptr;
    if (auto core = core_.lock()) {
      // The slots are compared with this ad first, since destroying an idle ad must not free the
      // screen held by another.
      if (core->showing.lock().get() == this) core->showing.reset();
      if (core->opening.lock().get() == this) core->opening.reset();
    }
  }

  const FullScreenAd* AsAd() const override { return this; }

  void Click() override {
    if (state_ == State::Showing) Fire(this->OnAdClicked);
  }

  void Close(bool ranToEnd) override {
    auto core = core_.lock();
    // The close timer keeps running after a dismissal. When it fires, the state is already Shown
    // and it does nothing, so Closed is reported once.
    if (!core || state_ != State::Showing) return;
    // Marked done first, so a Show() from inside the callbacks is refused.
    state_ = State::Shown;
    // Freed before the callbacks, so the game can show a different ad from inside them.
    core->showing.reset();
    // The callback is moved out whether or not it is called, so a dismissed ad lets go of it too.
    // The reward comes before Closed, and destroying the ad in the reward callback suppresses
    // Closed.
    if (auto onReward = std::move(onReward_); ranToEnd && onReward) onReward(core->settings.reward);
    Fire(this->OnAdFullScreenContentClosed);
  }

 protected:
  void StartShow(std::function<void(Reward)> onReward) {
    auto core = core_.lock();
    if (!core) return;
    // Events hold the ad weakly so that a pending one doesn't extend its life. This needs the ad
    // to be owned by a shared_ptr, as ScheduleLoad() arranges.
    std::weak_ptr<StandInFullScreen> self = this->weak_from_this();
    auto failLater = [&](int code, const char* message) {
      // Reported even on a destroyed ad: the caller asked just now and expects an answer.
      core->After(1, [self, error = AdError{code, message}] {
        if (auto ad = self.lock()) Call(ad->OnAdFullScreenContentFailed, &error);
      });
    };
    if (state_ == State::Destroyed)
      return failLater(kErrorAdDestroyed, "The ad has been destroyed.");
    if (state_ != State::Loaded)
      return failLater(kErrorAdAlreadyUsed, "The ad has already been shown.");
    // A refusal here leaves the state at Loaded, so the same ad can be shown once the screen is
    // free.
    if (!core->showing.expired() || !core->opening.expired()) {
      return failLater(kErrorAnotherAdShowing, "Another ad is already showing.");
    }
    state_ = State::Opening;
    onReward_ = std::move(onReward);
    // Claimed at once, not when the ad opens, so a second ad shown before the next poll is
    // refused.
    core->opening = self;
    core->After(1, [self] {
      if (auto ad = self.lock()) ad->Open();
    });
  }

 private:
  enum class State { Loaded, Opening, Showing, Shown, Destroyed };

  template <typename Callback, typename... Args>
  void Fire(const Callback& callback, Args&&... args) {
    // Checked for each event, so a callback that destroys the ad silences the ones that would
    // follow it.
    if (state_ != State::Destroyed) Call(callback, std::forward<Args>(args)...);
  }

  void Open() {
    auto core = core_.lock();
    // Destroy() may have come after Show(); the state is then no longer Opening and the ad never
    // appears.
    if (!core || state_ != State::Opening) return;
    state_ = State::Showing;
    core->opening.reset();
    // Moved from one slot to the other before any callback, so ShowingAd() is right inside Opened
    // and other ads are still refused.
    core->showing = this->weak_from_this();
    Fire(this->OnAdFullScreenContentOpened);
    Fire(this->OnAdImpressionRecorded);
    Fire(this->OnAdPaid, core->settings.paidValue);
    // A callback above may have destroyed the ad, in which case there is nothing left to close.
    if (state_ != State::Showing) return;
    std::weak_ptr<StandInFullScreen> self = this->weak_from_this();
    // Opened at poll 10 with showFrames at 300, the ad closes itself at poll 310 and counts as run
    // to the end.
    core->After(core->settings.showFrames, [self] {
      if (auto ad = self.lock()) ad->Close(true);
    });
  }

  std::weak_ptr<StandInCore> core_;
  std::string info_;
  State state_ = State::Loaded;
  std::function<void(Reward)> onReward_;
};

class StandInInterstitial final : public StandInFullScreen<InterstitialAd> {
 public:
  using StandInFullScreen::StandInFullScreen;
  // With no reward callback, Close() skips the reward step and only reports Closed.
  void Show() override { StartShow(nullptr); }
};

class StandInRewarded final : public StandInFullScreen<RewardedAd> {
 public:
  using StandInFullScreen::StandInFullScreen;
  void Show(std::function<void(Reward)> onReward) override { StartShow(std::move(onReward)); }
};

class StandInBanner final : public BannerView, public std::enable_shared_from_this<StandInBanner> {
 public:
  StandInBanner(std::weak_ptr<StandInCore> core, std::string adUnitId)
      : core_(std::move(core)), adUnitId_(std::move(adUnitId)) {}

  void LoadAd(const AdRequest&) override {
    auto core = core_.lock();
    if (!core || destroyed_) return;
    // Only the latest request answers; until then the current ad (if any) stays up.
    int generation = ++loadGeneration_;
    // The outcome is taken while building the capture, at request time. A load that is later
    // superseded has therefore still used its place in the fill pattern.
    core->After(core->settings.loadFrames,
                [self = weak_from_this(), generation,
                 outcome = core->LoadOutcome(Format::Banner, adUnitId_)] {
                  auto banner = self.lock();
                  // After two quick loads the counter is 2: the first answer carries 1 and is
                  // dropped, the second carries 2 and is delivered.
                  if (!banner || banner->destroyed_ || generation != banner->loadGeneration_)
                    return;
                  if (outcome) {
                    // loaded_ is left alone, so a failed refresh keeps an earlier ad visible.
                    Call(banner->OnBannerAdLoadFailed, &*outcome);
                  } else {
                    banner->loaded_ = true;
                    Call(banner->OnBannerAdLoaded);
                  }
                });
  }

  void Show() override { shown_ = true; }
  void Hide() override { shown_ = false; }
  void Destroy() override { destroyed_ = true; }
  bool Visible() const override { return shown_ && loaded_ && !destroyed_; }
  std::string AdUnitId() const override { return adUnitId_; }

 private:
  std::weak_ptr<StandInCore> core_;
  std::string adUnitId_;
  int loadGeneration_ = 0;
  bool shown_ = true;
  bool loaded_ = false;
  bool destroyed_ = false;
};

template <typename AdImpl, typename Callback>
void ScheduleLoad(const std::shared_ptr<StandInCore>& core, Format format, const char* kind,
                  const std::string& adUnitId, Callback onLoaded) {
  std::weak_ptr<StandInCore> weak = core;
  // Weak capture, because the event is stored in the core itself and a strong one would keep the
  // core alive through its own list.
  core->After(core->settings.loadFrames,
              [weak, kind, adUnitId, outcome = core->LoadOutcome(format, adUnitId),
               onLoaded = std::move(onLoaded)] {
                auto c = weak.lock();
                if (!c || !onLoaded) return;
                // The error lives inside the event, which Poll() discards when it finishes, so a
                // callback that needs it later must copy it.
                if (outcome) return onLoaded(nullptr, &*outcome);
                // One number runs across both full-screen kinds and grows only on delivered fills:
                // an interstitial #1 may be followed by a rewarded #2.
                std::string info = "StandInNetwork " + std::string(kind) + " #" +
                                   std::to_string(++c->adsMade) + " (" + adUnitId + ")";
                // No strong reference is kept here, so the ad dies right after the callback unless
                // the game stores it.
                onLoaded(std::make_shared<AdImpl>(weak, std::move(info)), nullptr);
              });
}

}  // namespace
}  // namespace detail

using detail::Format;

StandInAdsSdk::StandInAdsSdk(StandInSettings settings)
    : core_(std::make_shared<detail::StandInCore>(std::move(settings))) {}

StandInAdsSdk::~StandInAdsSdk() = default;

void StandInAdsSdk::SetiOSAppPauseOnBackground(bool pause) { core_->pauseOnBackground = pause; }

void StandInAdsSdk::SetRaiseAdEventsOnMainThread(bool mainThread) {
  // Events always arrive on the main thread from Poll(); kept so the call is visible in logs.
  core_->eventsOnMainThread = mainThread;
}

void StandInAdsSdk::Initialize(std::function<void(const InitStatus*)> onComplete) {
  ++core_->initCalls;
  std::weak_ptr<detail::StandInCore> weak = core_;
  core_->After(core_->settings.initFrames, [weak, onComplete = std::move(onComplete)] {
    auto core = weak.lock();
    if (!core || !onComplete) return;
    if (core->settings.initFails) return onComplete(nullptr);
    InitStatus status;
    status.adapters = core->settings.adapters;
    // The status is a local, valid only during the callback.
    onComplete(&status);
  });
}

std::shared_ptr<BannerView> StandInAdsSdk::CreateBanner(const std::string& adUnitId, AdSize,
                                                        BannerPosition) {
  auto banner = std::make_shared<detail::StandInBanner>(core_, adUnitId);
  auto& banners = core_->banners;
  // Drops entries for banners the game has released, so the list doesn't grow with each one
  // created. Creation order is preserved, which VisibleBanner() depends on.
  banners.erase(
      std::remove_if(banners.begin(), banners.end(), [](const auto& b) { return b.expired(); }),
      banners.end());
  banners.push_back(banner);
  return banner;
}

void StandInAdsSdk::LoadInterstitial(
    const std::string& adUnitId, const AdRequest&,
    std::function<void(std::shared_ptr<InterstitialAd>, const AdError*)> onLoaded) {
  detail::ScheduleLoad<detail::StandInInterstitial>(core_, Format::Interstitial, "interstitial",
                                                    adUnitId, std::move(onLoaded));
}

void StandInAdsSdk::LoadRewarded(
    const std::string& adUnitId, const AdRequest&,
    std::function<void(std::shared_ptr<RewardedAd>, const AdError*)> onLoaded) {
  detail::ScheduleLoad<detail::StandInRewarded>(core_, Format::Rewarded, "rewarded", adUnitId,
                                                std::move(onLoaded));
}

void StandInAdsSdk::Poll() {
  auto core = core_;  // a callback may drop the SDK
  // Advanced before the events are picked, so something asked for with a delay of 1 runs in the
  // very next poll.
  ++core->pollCount;
  auto& events = core->events;
  // Moves due events to the tail and keeps both groups in request order. At poll 5, due values 7,
  // 5, 6, 5 leave 7 and 6 waiting and run the two 5s as they were asked for.
  auto firstDue = std::stable_partition(events.begin(), events.end(),
                                        [&](const auto& e) { return e.due > core->pollCount; });
  // Due events leave the list before any runs, because callbacks add new events and could
  // reallocate the vector under the loop.
  std::vector<detail::StandInCore::Event> due(std::make_move_iterator(firstDue),
                                              std::make_move_iterator(events.end()));
  events.erase(firstDue, events.end());
  for (auto& e : due) e.run();
}

int StandInAdsSdk::InitializeCalls() const { return core_->initCalls; }

const FullScreenAd* StandInAdsSdk::ShowingAd() const {
  // Null between Show() and the poll that opens the ad, since only the showing slot is read.
  auto ad = core_->showing.lock();
  return ad ? ad->AsAd() : nullptr;
}

const BannerView* StandInAdsSdk::VisibleBanner() const {
  // Newest first, so a later banner takes precedence over an older one that is also visible.
  for (auto it = core_->banners.rbegin(); it != core_->banners.rend(); ++it) {
    auto banner = it->lock();
    if (banner && banner->Visible()) return banner.get();
  }
  return nullptr;
}

void StandInAdsSdk::ClickShowingAd() {
  // Remembers the ad on screen now. If it has closed by the next poll, its own state check ignores
  // the click, and an ad opened since doesn't receive it.
  std::weak_ptr<detail::StandInScreenAd> ad = core_->showing;
  if (ad.expired()) return;
  core_->After(1, [ad] {
    if (auto a = ad.lock()) a->Click();
  });
}

void StandInAdsSdk::DismissShowingAd() {
  std::weak_ptr<detail::StandInScreenAd> ad = core_->showing;
  if (ad.expired()) return;
  core_->After(1, [ad] {
    // Passing false withholds the reward, but Closed is still reported.
    if (auto a = ad.lock()) a->Close(false);
  });
}

bool StandInAdsSdk::PauseOnBackground() const { return core_->pauseOnBackground; }
bool StandInAdsSdk::RaiseEventsOnMainThread() const { return core_->eventsOnMainThread; }
std::int64_t StandInAdsSdk::PollCount() const { return core_->pollCount; }

}  // namespace zv::ads
