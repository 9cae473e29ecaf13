/*
 * Holds each key with exactly one int or text value, and answers a read of a missing key or of the
 * other type with the caller's fallback.
 */
#pragma once
// The in-memory table both stores keep; ordered so saved files come out the same every time.
#include <map>
#include <string>
#include <variant>

namespace zv {

class PrefMap {
 public:
  using Value = std::variant<int, std::string>;
  using Map = std::map<std::string, Value, std::less<>>;

  bool Has(const std::string& key) const { return values_.contains(key); }

  int GetInt(const std::string& key, int fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const int* v = std::get_if<int>(&it->second);
    return v ? *v : fallback;
  }

  std::string GetString(const std::string& key, const std::string& fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const std::string* v = std::get_if<std::string>(&it->second);
    return v ? *v : fallback;
  }

  // Overwrites the old value together with its type: after Set("a", 3) and then Set("a", "x"),
  // GetInt("a", 7) finds text and returns 7.
  void Set(const std::string& key, Value value) { values_.insert_or_assign(key, std::move(value)); }
  void Delete(const std::string& key) { values_.erase(key); }
  void Clear() { values_.clear(); }

  const Map& Entries() const { return values_; }

 private:
  Map values_;
};

}  // namespace zv
