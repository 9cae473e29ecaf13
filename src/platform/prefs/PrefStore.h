#pragma once
// Saved settings and progress: a flat key-value store with integer and text values.
// Reads and writes are in memory; nothing is durable until Flush() returns true.
#include <string>

namespace zv {

class PrefStore {
 public:
  virtual ~PrefStore() = default;

  virtual bool HasKey(const std::string& key) const = 0;
  // A key holding the other type reads as the fallback, same as a missing key.
  virtual int GetInt(const std::string& key, int fallback = 0) const = 0;
  virtual std::string GetString(const std::string& key, const std::string& fallback = "") const = 0;
  // Setting a key replaces its value and its type.
  virtual void SetInt(const std::string& key, int value) = 0;
  virtual void SetString(const std::string& key, const std::string& value) = 0;
  virtual void DeleteKey(const std::string& key) = 0;
  // Writes everything to storage; false on failure (the previous saved state is kept).
  virtual bool Flush() = 0;
};

}  // namespace zv
