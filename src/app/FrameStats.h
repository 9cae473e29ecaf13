#pragma once
// Frame times of a run, summed up at its end as the fastest, the median and the 95th percentile
// frame, so a player or tester can see whether the game holds 60 frames a second (16.67 ms).
#include <string>
#include <vector>

namespace zv {

class FrameStats {
 public:
  // One frame's wall time in seconds.
  void Add(double seconds) { frames_.push_back(seconds); }
  int Count() const { return static_cast<int>(frames_.size()); }

  struct Summary {
    double minMs = 0, medianMs = 0, p95Ms = 0;
  };
  // All zero without frames. The median of an even count is the mean of the middle two; the
  // 95th percentile is the nearest rank (the frame that 95 % of frames are no slower than).
  Summary Summarize() const;
  // "frame time over N frames: min A ms, median B ms, 95th percentile C ms"
  std::string Line() const;

 private:
  std::vector<double> frames_;  // 8 bytes a frame: 10 hours at 60 fps is 17 MB
};

}  // namespace zv
