/*
 * Runs a fake ads SDK in which requests and scripted results meet in a shared core and come back
 * as queued closures. The core keeps one pair of queues for initialization and one per ad format;
 * a request or a scripted result goes into its queue and Match() joins the fronts. Joined answers,
 * raised ad events and granted rewards all land in one list that Poll() drains. The SDK object
 * owns the core, the core owns the ads and banners, and these point back weakly, so no ownership
 * cycle forms. Showing an ad only records the call; its events come when the test raises them.
 */
#include "platform/adsdk/ScriptedAdsSdk.h"

#include <deque>
#include <utility>

namespace zv::ads {
namespace detail {

struct ScriptedCore {
  using Outcome = std::optional<AdError>;  // nullopt = filled

  void Record(std::string call) { calls.push_back(std::move(call)); }
  void Later(std::function<void()> run) { queued.push_back(std::move(run)); }

  // Arrives with the request even if its result was scripted earlier: Match() then pairs the two
  // at once, but the answer still waits for Poll().
  void Load(AdFormat format, std::function<void(const Outcome&)> answer) {
    waitingLoads[static_cast<int>(format)].push_back(std::move(answer));
    Match();
  }

  // Pairs whatever waits with whatever was scripted; the answers go out on the next poll.
  void Match() {
    while (!waitingInits.empty() && !initResults.empty()) {
      // The captures take the front entries before the pops below remove them, so the order of
      // these statements matters. An empty status reaches the callback as a null pointer.
      Later([done = std::move(waitingInits.front()), status = std::move(initResults.front())] {
        if (done) done(status ? &*status : nullptr);
      });
      waitingInits.pop_front();
      initResults.pop_front();
    }
    // The index is the AdFormat value, so the bound and the array sizes below must follow that
    // enum. Formats never share results: with two fills scripted for Rewarded and one rewarded
    // load, the load takes the first fill and the second stays for the next rewarded load.
    for (int f = 0; f < 3; ++f) {
      while (!waitingLoads[f].empty() && !results[f].empty()) {
        Later([answer = std::move(waitingLoads[f].front()), outcome = results[f].front()] {
          // Called without a null test because the callers of Load() pass lambdas of their own,
          // which check the game's callback themselves.
          answer(outcome);
        });
        waitingLoads[f].pop_front();
        results[f].pop_front();
      }
    }
  }

  std::vector<std::string> calls;
  std::vector<std::function<void()>> queued;
  int pollCount = 0;
  int initCalls = 0;
  // Each pair of queues has at most one non-empty side between calls, since whoever pushes to
  // either side runs Match() right after. A new push without Match() would leave a request and its
  // result sitting unpaired.
  std::deque<std::function<void(const InitStatus*)>> waitingInits;
  std::deque<std::optional<InitStatus>> initResults;
  std::deque<std::function<void(const Outcome&)>> waitingLoads[3];
  std::deque<Outcome> results[3];
  // These lists keep every ad and banner alive as long as the core, even after the game lets go of
  // them. Queued closures that hold a raw `this` rely on that.
  std::vector<std::shared_ptr<ScriptedInterstitial>> interstitials;
  std::vector<std::shared_ptr<ScriptedRewarded>> rewardedAds;
  std::vector<std::shared_ptr<ScriptedBanner>> banners;
  const FullScreenAd* showing = nullptr;
};

namespace {

template <typename Callback, typename... Args>
void Call(const Callback& callback, Args&&... args) {
  Callback copy = callback;  // a callback may replace itself
  if (copy) copy(std::forward<Args>(args)...);
}

const char* OnOff(bool on) { return on ? "true" : "false"; }

}  // namespace
}  // namespace detail

using detail::Call;

template <typename Base>
ScriptedFullScreen<Base>::ScriptedFullScreen(std::weak_ptr<detail::ScriptedCore> core,
                                             std::string adUnitId, const char* kind)
    : core_(std::move(core)), adUnitId_(std::move(adUnitId)), kind_(kind) {}

template <typename Base>
void ScriptedFullScreen<Base>::Destroy() {
  auto core = core_.lock();
  if (!core) return;
  core->Record(std::string(kind_) + ".Destroy");
  destroyed_ = true;
  // Gives up the screen without a Closed event, and only if this ad holds it, so destroying an
  // idle ad leaves the one on screen alone.
  if (core->showing == this) core->showing = nullptr;
}

template <typename Base>
void ScriptedFullScreen<Base>::RecordShow() {
  ++showCalls_;
  if (auto core = core_.lock()) core->Record(std::string(kind_) + ".Show");
}

template <typename Base>
void ScriptedFullScreen<Base>::Raise(AdEvent event) {
  auto core = core_.lock();
  // An ad already destroyed queues nothing. The closure tests again because Destroy() may come
  // between this call and the poll.
  if (!core || destroyed_) return;
  std::weak_ptr<detail::ScriptedCore> weakCore = core_;
  core->Later([this, weakCore, event] {
    auto c = weakCore.lock();
    // The core is tested first: it owns the ad, so reading destroyed_ is only valid once the core
    // is known to be alive.
    if (!c || destroyed_) return;
    switch (event) {
      case AdEvent::Paid:
        // paidValue is read at delivery, not when the event was raised, so a value set any time
        // before Poll() is the one reported. The same goes for showError below.
        return Call(this->OnAdPaid, paidValue);
      case AdEvent::Impression:
        return Call(this->OnAdImpressionRecorded);
      case AdEvent::Clicked:
        return Call(this->OnAdClicked);
      case AdEvent::Opened:
        // Set before the callback, so ShowingAd() already returns this ad from inside it.
        c->showing = this;
        return Call(this->OnAdFullScreenContentOpened);
      case AdEvent::Closed:
        // Only the ad on screen may clear the slot. If A opens, then B opens, then A closes, B
        // stays the showing ad.
        if (c->showing == this) c->showing = nullptr;
        return Call(this->OnAdFullScreenContentClosed);
      case AdEvent::FailedToOpen: {
        if (c->showing == this) c->showing = nullptr;
        // A local copy keeps the pointer and its contents steady even if the callback assigns a
        // new showError.
        AdError error = showError;
        return Call(this->OnAdFullScreenContentFailed, &error);
      }
    }
  });
}

// The member bodies live in this .cpp, so other sources can link only against the versions
// instantiated here. A further base type needs its own line.
template class ScriptedFullScreen<InterstitialAd>;
template class ScriptedFullScreen<RewardedAd>;

void ScriptedRewarded::Show(std::function<void(Reward)> onReward) {
  // Replaces the callback of an earlier Show(). It is not cleared after a reward, so each
  // GrantReward() calls it again.
  onReward_ = std::move(onReward);
  RecordShow();
}

void ScriptedRewarded::GrantReward(Reward reward) {
  auto core = core_.lock();
  if (!core || destroyed_) return;
  core->Later([this, weakCore = core_, reward] {
    // onReward_ is looked up at delivery, so a Show() made between the grant and the poll decides
    // who gets the reward.
    if (!weakCore.expired() && !destroyed_) Call(onReward_, reward);
  });
}

ScriptedBanner::ScriptedBanner(std::weak_ptr<detail::ScriptedCore> core, std::string adUnitId,
                               AdSize size)
    : core_(std::move(core)), adUnitId_(std::move(adUnitId)), size_(size) {}

void ScriptedBanner::LoadAd(const AdRequest&) {
  auto core = core_.lock();
  if (!core) return;
  core->Record("Banner.LoadAd");
  // Banners live as long as the SDK (it keeps them all), so `this` is safe in the answer.
  core->Load(AdFormat::Banner, [this](const detail::ScriptedCore::Outcome& outcome) {
    // The request has used up its scripted result by now; a destroyed banner just drops the
    // answer.
    if (destroyed_) return;
    if (outcome) return Call(OnBannerAdLoadFailed, &*outcome);
    // Set before the callback so Visible() is already up to date there. A failed reload returns
    // above and leaves an earlier loaded ad in place.
    loaded_ = true;
    Call(OnBannerAdLoaded);
  });
}

void ScriptedBanner::Show() {
  shown_ = true;
  if (auto core = core_.lock()) core->Record("Banner.Show");
}

void ScriptedBanner::Hide() {
  shown_ = false;
  if (auto core = core_.lock()) core->Record("Banner.Hide");
}

void ScriptedBanner::Destroy() {
  destroyed_ = true;
  if (auto core = core_.lock()) core->Record("Banner.Destroy");
}

ScriptedAdsSdk::ScriptedAdsSdk() : core_(std::make_shared<detail::ScriptedCore>()) {}
ScriptedAdsSdk::~ScriptedAdsSdk() = default;

void ScriptedAdsSdk::SetiOSAppPauseOnBackground(bool pause) {
  core_->Record(std::string("SetiOSAppPauseOnBackground ") + detail::OnOff(pause));
}

void ScriptedAdsSdk::SetRaiseAdEventsOnMainThread(bool mainThread) {
  core_->Record(std::string("SetRaiseAdEventsOnMainThread ") + detail::OnOff(mainThread));
}

void ScriptedAdsSdk::Initialize(std::function<void(const InitStatus*)> onComplete) {
  core_->Record("Initialize");
  ++core_->initCalls;
  core_->waitingInits.push_back(std::move(onComplete));
  core_->Match();
}

std::shared_ptr<BannerView> ScriptedAdsSdk::CreateBanner(const std::string& adUnitId, AdSize size,
                                                         BannerPosition) {
  core_->Record("CreateBanner " + adUnitId + " " + std::to_string(size.width) + "x" +
                std::to_string(size.height) + " Top");
  auto banner = std::make_shared<ScriptedBanner>(core_, adUnitId, size);
  core_->banners.push_back(banner);
  return banner;
}

void ScriptedAdsSdk::LoadInterstitial(
    const std::string& adUnitId, const AdRequest&,
    std::function<void(std::shared_ptr<InterstitialAd>, const AdError*)> onLoaded) {
  core_->Record("LoadInterstitial " + adUnitId);
  // The closure is stored inside the core, so a strong pointer here would make the core keep
  // itself alive.
  std::weak_ptr<detail::ScriptedCore> weak = core_;
  core_->Load(AdFormat::Interstitial, [weak, adUnitId, onLoaded = std::move(onLoaded)](
                                          const detail::ScriptedCore::Outcome& outcome) {
    auto core = weak.lock();
    if (!core || !onLoaded) return;
    if (outcome) return onLoaded(nullptr, &*outcome);
    auto ad = std::make_shared<ScriptedInterstitial>(weak, adUnitId, "Interstitial");
    // Listed before the callback runs, so a test can find the ad in Interstitials() even if the
    // game drops it at once.
    core->interstitials.push_back(ad);
    onLoaded(ad, nullptr);
  });
}

void ScriptedAdsSdk::LoadRewarded(
    const std::string& adUnitId, const AdRequest&,
    std::function<void(std::shared_ptr<RewardedAd>, const AdError*)> onLoaded) {
  core_->Record("LoadRewarded " + adUnitId);
  std::weak_ptr<detail::ScriptedCore> weak = core_;
  core_->Load(AdFormat::Rewarded, [weak, adUnitId, onLoaded = std::move(onLoaded)](
                                      const detail::ScriptedCore::Outcome& outcome) {
    auto core = weak.lock();
    if (!core || !onLoaded) return;
    if (outcome) return onLoaded(nullptr, &*outcome);
    auto ad = std::make_shared<ScriptedRewarded>(weak, adUnitId, "Rewarded");
    core->rewardedAds.push_back(ad);
    onLoaded(ad, nullptr);
  });
}

void ScriptedAdsSdk::Poll() {
  auto core = core_;  // a callback may drop the SDK
  ++core->pollCount;
  // Taking the list out first lets callbacks queue more work without disturbing the loop. The
  // clear() is needed because a moved-from vector has no guaranteed contents.
  auto due = std::move(core->queued);
  core->queued.clear();
  for (auto& run : due) run();
}

int ScriptedAdsSdk::InitializeCalls() const { return core_->initCalls; }
const FullScreenAd* ScriptedAdsSdk::ShowingAd() const { return core_->showing; }

const BannerView* ScriptedAdsSdk::VisibleBanner() const {
  // Searches from the newest banner back, so of several visible ones the last created wins.
  for (auto it = core_->banners.rbegin(); it != core_->banners.rend(); ++it) {
    if ((*it)->Visible()) return it->get();
  }
  return nullptr;
}

const std::vector<std::string>& ScriptedAdsSdk::Calls() const { return core_->calls; }
void ScriptedAdsSdk::ClearCalls() { core_->calls.clear(); }

void ScriptedAdsSdk::CompleteInit(std::optional<InitStatus> status) {
  core_->initResults.push_back(std::move(status));
  core_->Match();
}

void ScriptedAdsSdk::QueueFill(AdFormat format) {
  // An empty outcome means a fill here, the reverse of CompleteInit(), where an empty status means
  // failure.
  core_->results[static_cast<int>(format)].push_back(std::nullopt);
  core_->Match();
}

void ScriptedAdsSdk::QueueError(AdFormat format, AdError error) {
  core_->results[static_cast<int>(format)].push_back(std::move(error));
  core_->Match();
}

int ScriptedAdsSdk::WaitingLoads(AdFormat format) const {
  // Counts only loads without a result. One already paired but not yet polled is no longer
  // included.
  return static_cast<int>(core_->waitingLoads[static_cast<int>(format)].size());
}

const std::vector<std::shared_ptr<ScriptedInterstitial>>& ScriptedAdsSdk::Interstitials() const {
  return core_->interstitials;
}
const std::vector<std::shared_ptr<ScriptedRewarded>>& ScriptedAdsSdk::RewardedAds() const {
  return core_->rewardedAds;
}
const std::vector<std::shared_ptr<ScriptedBanner>>& ScriptedAdsSdk::Banners() const {
  return core_->banners;
}
int ScriptedAdsSdk::PollCount() const { return core_->pollCount; }

}  // namespace zv::ads
