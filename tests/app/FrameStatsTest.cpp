/*
 * Feeds frame times in seconds to FrameStats and checks the minimum, median and 95th percentile it
 * reports in milliseconds, as numbers and as a line of text.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/FrameStats.h"

namespace zv {
namespace {

TEST(FrameStats, MinMedianAndNinetyFifthPercentile) {
  struct Case {
    std::vector<double> ms;
    double min, median, p95;
  };
  std::vector<double> hundred;  // 1..100 ms shuffled: the 95th slowest-but-five is 95 ms
  // 37 and 100 share no factor, so each value from 1 to 100 turns up once: 1, 38, 75, 12 and so
  // on.
  for (int i = 0; i < 100; ++i) hundred.push_back((i * 37) % 100 + 1);
  // In the stall row, 95% of 20 frames is 19, and the 19th smallest is still 4.
  const Case cases[] = {
      {{}, 0, 0, 0},
      {{7}, 7, 7, 7},
      {{9, 3}, 3, 6, 9},     // even count: the middle two's mean
      {{5, 1, 3}, 1, 3, 5},  // unsorted input
      {{4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 250}, 4, 4, 4},  // one stall in 20
      {hundred, 1, 50.5, 95},
  };
  for (const Case& c : cases) {
    FrameStats s;
    for (double ms : c.ms) s.Add(ms / 1000);
    auto sum = s.Summarize();
    EXPECT_DOUBLE_EQ(sum.minMs, c.min) << c.ms.size() << " frames";
    EXPECT_DOUBLE_EQ(sum.medianMs, c.median) << c.ms.size() << " frames";
    EXPECT_DOUBLE_EQ(sum.p95Ms, c.p95) << c.ms.size() << " frames";
  }
  FrameStats two;
  two.Add(0.0105);
  two.Add(0.0205);
  EXPECT_EQ(two.Line(),
            "frame time over 2 frames: min 10.50 ms, median 15.50 ms, 95th percentile 20.50 ms");
}

}  // namespace
}  // namespace zv
