/*
 * Sorts a copy of the frame times to pick out the summary values, turning seconds into
 * milliseconds on the way.
 */
#include "app/FrameStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zv {

FrameStats::Summary FrameStats::Summarize() const {
  Summary s;
  if (frames_.empty()) return s;
  std::vector<double> sorted = frames_;
  std::sort(sorted.begin(), sorted.end());
  size_t n = sorted.size();
  s.minMs = sorted.front() * 1000;
  s.medianMs = (n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2) * 1000;
  // With 30 frames, 0.95 * 30 = 28.5 rounds up to rank 29, which is index 28; ranks count from 1,
  // hence the subtraction below.
  auto rank = static_cast<size_t>(std::ceil(0.95 * static_cast<double>(n)));
  s.p95Ms = sorted[std::clamp<size_t>(rank, 1, n) - 1] * 1000;
  return s;
}

std::string FrameStats::Line() const {
  Summary s = Summarize();
  char buf[160];
  std::snprintf(buf, sizeof buf,
                "frame time over %d frames: min %.2f ms, median %.2f ms, 95th percentile %.2f ms",
                Count(), s.minMs, s.medianMs, s.p95Ms);
  return buf;
}

}  // namespace zv
