#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "platform/prefs/FilePrefStore.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int ErrorLines(const Log& log) {
  return static_cast<int>(
      std::count_if(log.Captured().begin(), log.Captured().end(),
                    [](const LogEntry& e) { return e.level == LogLevel::Error; }));
}

std::vector<std::string> FolderContents(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class FilePrefStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zv_prefs_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    dir_ = root_ / "zarvolt";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_, dir_;
  Log log_;
};

TEST_F(FilePrefStoreTest, RoundTripsAnyKeysAndValuesIntoANewInstance) {
  std::string allBytes;
  for (int i = 0; i < 4 * 1024 * 1024; ++i) allBytes += static_cast<char>(i * 7 % 256);
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"", "empty key"},
      {"plain", ""},
      {"multi\nline key", "multi\nline\nvalue\n"},
      {std::string("nul\0inside", 10), std::string("\0\0", 2)},
      {"\xff\xfe not utf-8", "\xc3\x28"},
      {"\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87", "\xe2\x9c\x93"},
      {"s 3 3", "end 0000000000000000\n"},  // looks like the file's own framing
      {"big", allBytes},
  };
  const std::vector<std::pair<std::string, int>> ints = {
      {"min", INT_MIN}, {"max", INT_MAX}, {"zero", 0}, {"i 4", -1}};
  {
    FilePrefStore s(dir_, log_);
    for (const auto& [k, v] : texts) s.SetString(k, v);
    for (const auto& [k, v] : ints) s.SetInt(k, v);
    s.SetInt("gone", 1);
    ASSERT_TRUE(s.Flush());
    s.DeleteKey("gone");
    ASSERT_TRUE(s.Flush());
  }
  FilePrefStore again(dir_, log_);
  for (const auto& [k, v] : texts) {
    EXPECT_TRUE(again.HasKey(k)) << k;
    EXPECT_EQ(again.GetString(k, "?"), v) << k;
  }
  for (const auto& [k, v] : ints) EXPECT_EQ(again.GetInt(k, 42), v) << k;
  EXPECT_FALSE(again.HasKey("gone"));
  EXPECT_TRUE(log_.Captured().empty());
}

TEST_F(FilePrefStoreTest, OnlyFlushReachesTheDisk) {
  fs::path nested = dir_ / "deeper";
  FilePrefStore s(nested, log_);
  EXPECT_EQ(s.FilePath(), nested / FilePrefStore::kFileName);
  s.SetInt("coins", 10);
  EXPECT_FALSE(fs::exists(dir_));  // nothing created before the first flush
  EXPECT_FALSE(FilePrefStore(nested, log_).HasKey("coins"));

  ASSERT_TRUE(s.Flush());
  s.SetInt("coins", 20);
  s.SetString("unsaved", "x");
  FilePrefStore other(nested, log_);
  EXPECT_EQ(other.GetInt("coins"), 10);
  EXPECT_FALSE(other.HasKey("unsaved"));
  EXPECT_EQ(FolderContents(nested), std::vector<std::string>{FilePrefStore::kFileName});
  EXPECT_TRUE(log_.Captured().empty());  // a missing file is normal, not an error
}

// Sets up a store whose flush must fail; returns the store's folder.
struct FlushFault {
  const char* name;
  fs::path (*prepare)(const fs::path& root);
};

TEST_F(FilePrefStoreTest, FlushFailsCleanlyWhenThePathIsUnusable) {
  const FlushFault faults[] = {
      {"folder is a regular file",
       [](const fs::path& root) {
         WriteBytes(root / "file", "not a folder");
         return root / "file";
       }},
      {"folder sits under a regular file",
       [](const fs::path& root) {
         WriteBytes(root / "file", "not a folder");
         return root / "file" / "zarvolt";
       }},
      {"target is a directory",
       [](const fs::path& root) {
         fs::create_directories(root / "z" / FilePrefStore::kFileName / "inner");
         return root / "z";
       }},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.name);
    fs::remove_all(root_);
    fs::create_directories(root_);
    fs::path folder = fault.prepare(root_);
    FilePrefStore s(folder, log_);
    log_.ClearCaptured();  // reading may complain too; only the flush is under test here
    s.SetString("name", "ace");
    EXPECT_FALSE(s.Flush());
    EXPECT_EQ(ErrorLines(log_), 1);
    EXPECT_EQ(s.GetString("name"), "ace");  // still in memory for a later attempt
  }
  // The ones that had something in place left it alone.
  EXPECT_TRUE(fs::is_directory(root_ / "z" / FilePrefStore::kFileName / "inner"));
}

// Makes writes past `bytes` fail with EFBIG instead of killing the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  sighandler_t oldHandler_;
};

TEST_F(FilePrefStoreTest, FailedWriteKeepsThePreviousFile) {
  FilePrefStore s(dir_, log_);
  s.SetInt("coins", 10);
  ASSERT_TRUE(s.Flush());
  const std::string before = ReadBytes(s.FilePath());

  s.SetInt("coins", 99);
  s.SetString("replay", std::string(256 * 1024, 'r'));  // like a disk filling up mid-write
  bool flushed;
  {
    FileSizeLimit limit(4096);
    flushed = s.Flush();
  }
  EXPECT_FALSE(flushed);
  EXPECT_EQ(ErrorLines(log_), 1);
  EXPECT_EQ(ReadBytes(s.FilePath()), before);
  EXPECT_EQ(FolderContents(dir_), std::vector<std::string>{FilePrefStore::kFileName});

  ASSERT_TRUE(s.Flush());
  EXPECT_EQ(FilePrefStore(dir_, log_).GetInt("coins"), 99);
}

TEST_F(FilePrefStoreTest, DamagedFileReadsAsEmptyAndIsReplacedByTheNextFlush) {
  PrefMap sample;
  sample.Set("coins", 1234);
  sample.Set("name", std::string("ace\npilot"));
  const std::string good = FilePrefStore::Encode(sample);

  std::vector<std::pair<std::string, std::string>> damaged;
  for (std::size_t n = 0; n < good.size(); ++n) {
    damaged.emplace_back("cut to " + std::to_string(n) + " bytes", good.substr(0, n));
  }
  for (std::size_t i = 0; i < good.size(); ++i) {
    std::string flipped = good;
    flipped[i] ^= 0x01;
    damaged.emplace_back("bit flip at " + std::to_string(i), flipped);
  }
  damaged.emplace_back("trailing bytes", good + "x");
  damaged.emplace_back("two files glued", good + good);
  damaged.emplace_back("json", R"({"coins": 5})");
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 131 + 17) % 256);
  damaged.emplace_back("binary", binary);

  fs::create_directories(dir_);
  const fs::path file = dir_ / FilePrefStore::kFileName;
  for (const auto& [name, bytes] : damaged) {
    SCOPED_TRACE(name);
    WriteBytes(file, bytes);
    log_.ClearCaptured();
    FilePrefStore s(dir_, log_);
    EXPECT_FALSE(s.HasKey("coins"));
    EXPECT_FALSE(s.HasKey("name"));
    EXPECT_EQ(ErrorLines(log_), 1);

    s.SetInt("fresh", 1);
    ASSERT_TRUE(s.Flush());
    FilePrefStore reread(dir_, log_);
    EXPECT_EQ(reread.GetInt("fresh"), 1);
    EXPECT_EQ(ErrorLines(log_), 1);
  }

  // The untouched file really is readable, so the cases above failed for the damage alone.
  WriteBytes(file, good);
  FilePrefStore intact(dir_, log_);
  EXPECT_EQ(intact.GetInt("coins"), 1234);
  EXPECT_EQ(intact.GetString("name"), "ace\npilot");
}

class EnvVar {
 public:
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* v = getenv(name)) old_ = v;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvVar() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(FilePrefStoreDefaultFolder, FollowsXdgDataHomeThenHome) {
  struct Case {
    std::optional<std::string> xdg;
    std::string expected;
  };
  const Case cases[] = {
      {"/data/xdg", "/data/xdg/zarvolt"},
      {std::nullopt, "/home/pilot/.local/share/zarvolt"},
      {"", "/home/pilot/.local/share/zarvolt"},
      {"relative/dir", "/home/pilot/.local/share/zarvolt"},  // not allowed by XDG, ignored
  };
  EnvVar home("HOME", "/home/pilot");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xdg.value_or("(unset)"));
    EnvVar xdg("XDG_DATA_HOME", c.xdg);
    EXPECT_EQ(FilePrefStore::DefaultFolder(), fs::path(c.expected));
  }
}

}  // namespace
}  // namespace zv
