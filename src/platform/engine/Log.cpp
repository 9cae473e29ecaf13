/*
 * Stamps each message with the current frame, passes it to the sinks in the order added, then
 * keeps it for counting while capture is on.
 */
#include "platform/engine/Log.h"

#include <algorithm>

namespace zv {

void Log::Write(LogLevel level, std::string_view text) {
  LogEntry e{frame_, level, std::string(text)};
  for (auto& [id, sink] : sinks_) sink(e);
  // The entry is moved only here, after the sinks have read it.
  if (capture_) captured_.push_back(std::move(e));
}

int Log::AddSink(Sink sink) {
  sinks_.emplace_back(nextId_, std::move(sink));
  return nextId_++;
}

void Log::RemoveSink(int id) {
  sinks_.erase(std::remove_if(sinks_.begin(), sinks_.end(), [&](auto& p) { return p.first == id; }),
               sinks_.end());
}

bool Log::Contains(std::string_view text) const { return Count(text) > 0; }

int Log::Count(std::string_view text) const {
  // The whole text must match: "load" does not count an entry "load failed".
  return static_cast<int>(std::count_if(captured_.begin(), captured_.end(),
                                        [&](const LogEntry& e) { return e.text == text; }));
}

std::string Log::Format(const LogEntry& e) {
  return "[" + std::to_string(e.frame) + "] " + (e.level == LogLevel::Info ? "info" : "error") +
         ": " + e.text;
}

}  // namespace zv
