#include <gtest/gtest.h>

#include <climits>

#include "TestSupport.h"
#include "level/GameManager.h"
#include "services/InstanceManager.h"

namespace zv {
namespace {

TEST(TimeText, TwoDecimalsWithoutALeadingZero) {
  struct Case {
    float seconds;
    const char* text;
  } cases[] = {{35, "35.00"},     {7.25f, "7.25"},  {0.5f, ".50"},   {0, ".00"},
               {59.99f, "59.99"}, {65.2f, "65.20"}, {125, "125.00"}, {28.4f, "28.40"}};
  for (auto& c : cases) EXPECT_EQ(FormatTime(c.seconds), c.text) << c.seconds;
}

// A bare level manager with just the win panel parts the rating touches, and `coins` coins.
std::string RatingScene(int coins) {
  std::string coinObjects;
  for (int i = 0; i < coins; ++i)
    coinObjects += R"(, {"name": "C)" + std::to_string(i) + R"(", "tag": "Coin"})";
  return R"({"objects": [
    {"prefab": "ProgressStore", "name": "Store"},
    {"name": "Win", "children": [
      {"name": "Stars", "children": [{"name": "E1"}, {"name": "E2"}, {"name": "E3"}, {"name": "S1"}, {"name": "S2"}, {"name": "S3"}]},
      {"name": "CoinTick", "components": [{"type": "Image"}]}, {"name": "CoinCross", "components": [{"type": "Image"}]},
      {"name": "TimeTick", "components": [{"type": "Image"}]}, {"name": "TimeCross", "components": [{"type": "Image"}]},
      {"name": "Time", "components": [{"type": "Label"}]}]},
    {"name": "Manager", "components": [{"type": "GameManager", "Stars": "/Win/Stars",
      "CollectCoinTick": "/Win/CoinTick", "CollectCoinCross": "/Win/CoinCross",
      "TimeTick": "/Win/TimeTick", "TimeCross": "/Win/TimeCross", "ShowWinTimer": "/Win/Time"}]})" +
         coinObjects + "]}";
}

struct Rated {
  int stars = 0;
  bool coinTick = false, coinCross = false, timeTick = false, timeCross = false;
  std::string timeText;
  int stored = 0;
};

Rated RateRun(int collected, int total, int level = 0, float runSeconds = 10, int storedBest = 0) {
  test::TestEngine e;
  EXPECT_TRUE(e.Load("Game", RatingScene(total)));
  auto* store = InstanceManager::Instance(*e);
  store->CurrentLevel = level;
  store->levelsList[static_cast<size_t>(level)].Stars = storedBest;
  e.Frames(1);
  auto* gm = e->FindObjectOfType<GameManager>();
  for (int i = 0; i < collected; ++i) gm->CoinCollected();
  gm->StartStopTimer = true;
  // Quarter-second frames add up exactly, so the counted time is the run's.
  e->RunFrames(static_cast<int>(runSeconds * 4), 0.25f);
  gm->StartStopTimer = false;
  gm->GameMenu("win");
  Rated r;
  Object* stars = e->Find("Stars");
  for (int i = 3; i < 6; ++i) r.stars += stars->Child(i)->ActiveSelf() ? 1 : 0;
  auto img = [&](const char* n) { return e->Find(n)->GetComponent<Image>()->Enabled(); };
  r.coinTick = img("CoinTick");
  r.coinCross = img("CoinCross");
  r.timeTick = img("TimeTick");
  r.timeCross = img("TimeCross");
  r.timeText = e->Find("Time")->GetComponent<Label>()->Text();
  r.stored = store->levelsList[static_cast<size_t>(level)].Stars;
  return r;
}

TEST(WinRating, StarBandsByShareOfCoins) {
  struct Case {
    int collected, total, stars;
  } cases[] = {{12, 12, 3}, {11, 12, 2}, {8, 12, 2}, {7, 12, 1}, {4, 12, 1},   {3, 12, 1},
               {2, 3, 2},   {1, 3, 1},   {0, 3, 1},  {0, 0, 3},  {99, 100, 3}, {98, 100, 2}};
  for (auto& c : cases) {
    Rated r = RateRun(c.collected, c.total);
    EXPECT_EQ(r.stars, c.stars) << c.collected << " of " << c.total;
    EXPECT_EQ(r.coinTick, c.stars == 3) << c.collected << " of " << c.total;
    EXPECT_EQ(r.coinCross, c.stars != 3) << c.collected << " of " << c.total;
    EXPECT_EQ(r.stored, c.stars);
  }
  EXPECT_EQ(RateRun(1, 3, 0, 10, 3).stored, 3);  // a best of 3 stays
  EXPECT_EQ(RateRun(2, 3, 0, 10, 1).stored, 2);
}

TEST(WinRating, TimeIsTheWholeRunJudgedAgainstTheGoal) {
  struct Case {
    int level;
    float seconds;
    bool met;
    const char* text;
  } cases[] = {{0, 28.25f, true, "28.25S / <color=green>35.00 S</color>"},
               {0, 35, true, "35.00S / <color=green>35.00 S</color>"},
               {0, 35.25f, false, "35.25S / <color=green>35.00 S</color>"},
               {20, 70, false, "70.00S / <color=green>63.00 S</color>"},
               {15, 65.25f, false, "65.25S / <color=green>60.00 S</color>"},
               {15, 59.75f, true, "59.75S / <color=green>60.00 S</color>"}};
  for (auto& c : cases) {
    Rated r = RateRun(0, 0, c.level, c.seconds);
    EXPECT_EQ(r.timeText, c.text);
    EXPECT_EQ(r.timeTick, c.met) << c.text;
    EXPECT_EQ(r.timeCross, !c.met) << c.text;
  }
}

TEST(WinReward, TheBalanceStopsAtTheLargestIntInsteadOfWrapping) {
  struct Case {
    int balance, coins, after;
  } cases[] = {{40, 7, 175},
               {-500, 0, -400},
               {INT_MAX - 135, 7, INT_MAX},
               {INT_MAX - 100, 7, INT_MAX},
               {INT_MAX - 1, 0, INT_MAX},
               {INT_MAX, 12, INT_MAX}};
  for (auto& c : cases) {
    test::TestEngine e;
    ASSERT_TRUE(e.Load("Game", RatingScene(12)));
    auto* store = InstanceManager::Instance(*e);
    store->Coins = c.balance;
    e.Frames(1);
    auto* gm = e->FindObjectOfType<GameManager>();
    for (int i = 0; i < c.coins; ++i) gm->CoinCollected();
    gm->GameMenu("win");
    EXPECT_EQ(store->Coins, c.after) << c.balance << " + " << c.coins << " coins";
    EXPECT_EQ(e.prefs->FlushedInt("Coins"), c.after) << c.balance << " + " << c.coins << " coins";
  }
}

}  // namespace
}  // namespace zv
