#pragma once
// Preferences kept in one file in a per-user folder. The file is read once, when the store is
// made; Flush() replaces it atomically, so a crash or a full disk never leaves a half-written file.
//
// No byte a player had is thrown away:
// - a file that exists but cannot be read (permissions, I/O error, not a regular file) is never
//   replaced while this store lives: every Flush() logs one error and returns false;
// - a file that reads but is damaged is renamed to prefs.txt.damaged (then .damaged.2, ...)
//   beside it before the store starts empty.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/prefs/PrefMap.h"
#include "platform/prefs/PrefStore.h"

namespace zv {

class FilePrefStore : public PrefStore {
 public:
  // A missing file starts empty; an unreadable or damaged one is logged and starts empty too.
  // Also removes temporary files that an earlier flush left behind when it was killed.
  FilePrefStore(std::filesystem::path folder, Log& log);

  // $XDG_DATA_HOME/zarvolt, else $HOME/.local/share/zarvolt.
  static std::filesystem::path DefaultFolder();
  std::filesystem::path FilePath() const { return folder_ / kFileName; }

  bool HasKey(const std::string& key) const override { return values_.Has(key); }
  int GetInt(const std::string& key, int fallback = 0) const override {
    return values_.GetInt(key, fallback);
  }
  std::string GetString(const std::string& key, const std::string& fallback = "") const override {
    return values_.GetString(key, fallback);
  }
  void SetInt(const std::string& key, int value) override { values_.Set(key, value); }
  void SetString(const std::string& key, const std::string& value) override {
    values_.Set(key, value);
  }
  void DeleteKey(const std::string& key) override { values_.Delete(key); }
  // Creates the folder if needed. On failure logs one error line and keeps the old file.
  bool Flush() override;

  static constexpr const char* kFileName = "prefs.txt";
  // Where a damaged file is kept: the first of these names that is free, up to kMaxDamaged.
  static std::filesystem::path DamagedPath(const std::filesystem::path& folder, int n);
  static constexpr int kMaxDamaged = 100;

  // Every folder this store has fsynced, oldest first, so tests can check that new folders are
  // made durable in their parents.
  const std::vector<std::filesystem::path>& SyncedFolders() const { return synced_; }

  // The file format, exposed so tests can build damaged files from good ones.
  static std::string Encode(const PrefMap& values);
  // False (and `why` filled in) if the text is not a complete, intact file.
  static bool Decode(std::string_view text, PrefMap& out, std::string& why);

 private:
  void Load();
  void RemoveStaleTemporaries();
  bool KeepDamagedAside(std::filesystem::path& keptAs);
  bool ReplaceFile(std::string_view data, std::string& why);
  bool CreateFolder(std::string& why);
  void SyncFolder(const std::filesystem::path& dir);

  std::filesystem::path folder_;
  Log& log_;
  PrefMap values_;
  // Set when the file exists but could not be read: why, for the error each flush logs.
  std::string unreadable_;
  std::vector<std::filesystem::path> synced_;
};

}  // namespace zv
