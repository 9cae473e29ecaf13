#pragma once
// A store that never touches the disk. Keeps a copy of what the last successful flush saw, so a
// test can tell a value that was set from one that would have survived a restart.
#include "platform/prefs/PrefMap.h"
#include "platform/prefs/PrefStore.h"

namespace zv {

class MemoryPrefStore : public PrefStore {
 public:
  bool HasKey(const std::string& key) const override { return live_.Has(key); }
  int GetInt(const std::string& key, int fallback = 0) const override {
    return live_.GetInt(key, fallback);
  }
  std::string GetString(const std::string& key, const std::string& fallback = "") const override {
    return live_.GetString(key, fallback);
  }
  void SetInt(const std::string& key, int value) override { live_.Set(key, value); }
  void SetString(const std::string& key, const std::string& value) override {
    live_.Set(key, value);
  }
  void DeleteKey(const std::string& key) override { live_.Delete(key); }
  bool Flush() override;

  // Every call to Flush, failed ones included.
  int FlushCount() const { return flushCount_; }
  // While set, Flush returns false and the flushed copy stays as it was.
  void SetFlushFails(bool fails) { flushFails_ = fails; }

  // The state as of the last successful flush.
  bool FlushedHasKey(const std::string& key) const { return flushed_.Has(key); }
  int FlushedInt(const std::string& key, int fallback = 0) const {
    return flushed_.GetInt(key, fallback);
  }
  std::string FlushedString(const std::string& key, const std::string& fallback = "") const {
    return flushed_.GetString(key, fallback);
  }
  const PrefMap& Flushed() const { return flushed_; }

 private:
  PrefMap live_;
  PrefMap flushed_;
  int flushCount_ = 0;
  bool flushFails_ = false;
};

}  // namespace zv
