// The behaviour every PrefStore must share, run against each implementation, plus what the
// memory store adds for tests elsewhere.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/engine/Log.h"
#include "platform/prefs/FilePrefStore.h"
#include "platform/prefs/MemoryPrefStore.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

struct StoreKind {
  const char* name;
  // Returns the base type, so the contract tests can reach nothing but the shared interface.
  std::function<std::unique_ptr<PrefStore>(const fs::path& dir, Log& log)> make;
};

class PrefStoreContract : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zv_prefs_contract_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // Needs the folder path from the line before. The store is declared after the log, so it is
    // destroyed before the log it was given.
    store_ = GetParam().make(dir_, log_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  Log log_;
  std::unique_ptr<PrefStore> store_;
};

TEST_P(PrefStoreContract, TypesFallbacksAndDeletion) {
  PrefStore& s = *store_;
  EXPECT_FALSE(s.HasKey("coins"));
  EXPECT_EQ(s.GetInt("coins"), 0);
  EXPECT_EQ(s.GetInt("coins", 7), 7);
  EXPECT_EQ(s.GetString("name", "none"), "none");

  s.SetInt("coins", INT_MIN);
  s.SetString("name", "");
  EXPECT_TRUE(s.HasKey("coins"));
  EXPECT_EQ(s.GetInt("coins", 7), INT_MIN);
  EXPECT_TRUE(s.HasKey("name"));  // an empty text value is still a value
  EXPECT_EQ(s.GetString("name", "none"), "");

  // Reading the other type gives the fallback, never a conversion.
  s.SetString("level", "12");
  // The text is all digits on purpose: a store that converted would return 12 instead of the
  // fallback -1.
  EXPECT_EQ(s.GetInt("level", -1), -1);
  EXPECT_EQ(s.GetString("coins", "x"), "x");

  // Setting replaces the type as well as the value.
  s.SetInt("level", 12);
  EXPECT_EQ(s.GetInt("level", -1), 12);
  EXPECT_EQ(s.GetString("level", "x"), "x");

  s.DeleteKey("coins");
  // Deleting an unknown key is allowed and must not spoil the flush below.
  s.DeleteKey("never-set");
  EXPECT_FALSE(s.HasKey("coins"));
  EXPECT_EQ(s.GetInt("coins", 3), 3);
  EXPECT_TRUE(s.Flush());
}

// The last argument turns each kind's name into the test suffix, such as "File", so names must be
// unique and hold only characters valid in a test name.
INSTANTIATE_TEST_SUITE_P(
    Stores, PrefStoreContract,
    ::testing::Values(StoreKind{"Memory",
                                [](const fs::path&, Log&) -> std::unique_ptr<PrefStore> {
                                  // The memory store takes neither folder nor log; the parameters
                                  // exist only so both makers share one signature.
                                  return std::make_unique<MemoryPrefStore>();
                                }},
                      StoreKind{"File",
                                [](const fs::path& dir, Log& log) -> std::unique_ptr<PrefStore> {
                                  return std::make_unique<FilePrefStore>(dir, log);
                                }}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(MemoryPrefStore, FlushedCopyOnlyChangesOnSuccessfulFlush) {
  MemoryPrefStore s;
  s.SetInt("coins", 5);
  EXPECT_EQ(s.GetInt("coins"), 5);
  EXPECT_FALSE(s.FlushedHasKey("coins"));

  EXPECT_TRUE(s.Flush());
  s.SetInt("coins", 6);
  s.SetString("name", "ace");
  EXPECT_EQ(s.FlushedInt("coins"), 5);
  EXPECT_FALSE(s.FlushedHasKey("name"));

  s.SetFlushFails(true);
  EXPECT_FALSE(s.Flush());
  // The live value is already 6, but the failed flush must leave the flushed copy at 5.
  EXPECT_EQ(s.FlushedInt("coins"), 5);

  s.SetFlushFails(false);
  s.DeleteKey("coins");
  EXPECT_TRUE(s.Flush());
  EXPECT_FALSE(s.FlushedHasKey("coins"));
  // The name was set before the failed flush, so that change had to stay pending until this
  // successful one.
  EXPECT_EQ(s.FlushedString("name"), "ace");
  // Two successes and one failure make 3: the counter counts attempts.
  EXPECT_EQ(s.FlushCount(), 3);
}

}  // namespace
}  // namespace zv
