/*
 * Runs the file-backed preference store against real folders under /tmp and checks what reaches
 * the disk, what is logged and what survives each kind of trouble. The fixture gives each test its
 * own root, a log to count errors in, and a store folder path that does not exist yet. Tests
 * typically fill one store, flush it, then open a second store on the same folder, because only a
 * new instance shows what was really saved. Faults are made with real system means: odd file
 * types, a file size limit, a killed child process. Opening a store is itself under test, since
 * that is when damaged files are moved aside and stale temporaries removed.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>

#include "platform/prefs/FilePrefStore.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so comparing with non-empty bytes also
// proves that the file exists.
std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the whole content but creates no folders, so the parent must exist already; a failed
// open or write goes unreported here.
void WriteBytes(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int ErrorLines(const Log& log) {
  return static_cast<int>(
      std::count_if(log.Captured().begin(), log.Captured().end(),
                    [](const LogEntry& e) { return e.level == LogLevel::Error; }));
}

// Directory iteration has no defined order, so the names are sorted to let tests compare the full
// list exactly. An unexpected temporary or moved file then fails the comparison.
std::vector<std::string> FolderContents(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class FilePrefStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/zv_prefs_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // Only the path is set here. Tests that need the folder beforehand create it themselves; the
    // others leave that to the store's flush.
    dir_ = root_ / "zarvolt";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_, dir_;
  Log log_;
};

TEST_F(FilePrefStoreTest, RoundTripsAnyKeysAndValuesIntoANewInstance) {
  std::string allBytes;
  // 7 shares no factor with 256, so every run of 256 bytes holds each byte value once: 0, 7, 14,
  // up to 252, then 259 % 256 = 3 and so on. The value is 4 MiB long.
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
    // The key is flushed once before it is deleted, so the second flush has to take it out of a
    // file that already holds it.
    s.SetInt("gone", 1);
    ASSERT_TRUE(s.Flush());
    s.DeleteKey("gone");
    ASSERT_TRUE(s.Flush());
  }
  // The first store is gone by now, so everything read below comes from the file.
  FilePrefStore again(dir_, log_);
  for (const auto& [k, v] : texts) {
    EXPECT_TRUE(again.HasKey(k)) << k;
    // Neither fallback, "?" here or 42 below, is among the stored values, so a lost entry cannot
    // pass as a correct one.
    EXPECT_EQ(again.GetString(k, "?"), v) << k;
  }
  for (const auto& [k, v] : ints) EXPECT_EQ(again.GetInt(k, 42), v) << k;
  EXPECT_FALSE(again.HasKey("gone"));
  EXPECT_TRUE(log_.Captured().empty());
}

TEST_F(FilePrefStoreTest, OnlyFlushReachesTheDisk) {
  // Two folder levels are missing here, so the flush has to create both.
  fs::path nested = dir_ / "deeper";
  FilePrefStore s(nested, log_);
  EXPECT_EQ(s.FilePath(), nested / FilePrefStore::kFileName);
  s.SetInt("coins", 10);
  EXPECT_FALSE(fs::exists(dir_));  // nothing created before the first flush
  EXPECT_FALSE(FilePrefStore(nested, log_).HasKey("coins"));

  ASSERT_TRUE(s.Flush());
  // These changes come after the flush and exist only in the memory of s; the other store must
  // still see 10.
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
  // Returns the folder to hand to the store, not the preference file itself. The lambdas below
  // capture nothing, which is what lets them convert to a plain function pointer.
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
    // The root is wiped at the start of a round, not at its end, so the last case's tree is still
    // there for the check after the loop. The directory case must therefore stay last.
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
    // The default action of SIGXFSZ ends the process; with the signal ignored, the write call
    // returns an error that the store can handle.
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old_;
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor may raise
    // the soft one again without privileges.
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    // The limit is lifted before the old handler returns, so the default action is never in force
    // together with the low limit.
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
  // 256 KiB against a limit of 4096 bytes means the write is bound to run into the limit.
  s.SetString("replay", std::string(256 * 1024, 'r'));  // like a disk filling up mid-write
  bool flushed;
  {
    // The limit covers every regular file the process writes, possibly including redirected test
    // output, so the scope holds just the flush and the checks wait until it has ended.
    FileSizeLimit limit(4096);
    flushed = s.Flush();
  }
  EXPECT_FALSE(flushed);
  EXPECT_EQ(ErrorLines(log_), 1);
  EXPECT_EQ(ReadBytes(s.FilePath()), before);
  EXPECT_EQ(FolderContents(dir_), std::vector<std::string>{FilePrefStore::kFileName});

  // Nothing is set again before this retry: the failed flush must have kept the pending 99 in
  // memory.
  ASSERT_TRUE(s.Flush());
  EXPECT_EQ(FilePrefStore(dir_, log_).GetInt("coins"), 99);
}

TEST_F(FilePrefStoreTest, DamagedFileIsKeptAsideThenReadsAsEmpty) {
  PrefMap sample;
  sample.Set("coins", 1234);
  sample.Set("name", std::string("ace\npilot"));
  const std::string good = FilePrefStore::Encode(sample);

  std::vector<std::pair<std::string, std::string>> damaged;
  // Starting at 0 makes an existing file with no bytes count as damaged, whereas a missing file is
  // normal. The loop stops short of the full length, which would be the valid file.
  for (std::size_t n = 0; n < good.size(); ++n) {
    damaged.emplace_back("cut to " + std::to_string(n) + " bytes", good.substr(0, n));
  }
  for (std::size_t i = 0; i < good.size(); ++i) {
    std::string flipped = good;
    // Flipping the lowest bit can leave text that still looks well formed, for example '1' (0x31)
    // becoming '0' (0x30), so the store must notice more than broken syntax.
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
  const fs::path kept = FilePrefStore::DamagedPath(dir_, 1);
  for (const auto& [name, bytes] : damaged) {
    SCOPED_TRACE(name);
    WriteBytes(file, bytes);
    log_.ClearCaptured();
    FilePrefStore s(dir_, log_);
    // Neither key may appear even when the damage lies behind an intact entry: a file is taken
    // whole or not at all.
    EXPECT_FALSE(s.HasKey("coins"));
    EXPECT_FALSE(s.HasKey("name"));
    EXPECT_EQ(ErrorLines(log_), 1);
    ASSERT_FALSE(log_.Captured().empty());
    EXPECT_NE(log_.Captured().back().text.find(kept.string()), std::string::npos)
        << log_.Captured().back().text;  // the error says where the bytes went
    EXPECT_EQ(ReadBytes(kept), bytes);
    // The damaged file is moved, not copied, which leaves its place free for the flush below.
    EXPECT_FALSE(fs::exists(file));

    s.SetInt("fresh", 1);
    ASSERT_TRUE(s.Flush());
    FilePrefStore reread(dir_, log_);
    EXPECT_EQ(reread.GetInt("fresh"), 1);
    EXPECT_EQ(ErrorLines(log_), 1);
    // Frees number 1, so the next round's damaged file lands at the same path again, and the
    // numbering after the loop also starts there.
    fs::remove(kept);
  }

  // A second damaged file does not overwrite the first one kept.
  WriteBytes(file, "first");
  // Constructing the store is enough to move the file aside; the temporary is gone at the end of
  // the statement.
  FilePrefStore{dir_, log_};
  WriteBytes(file, "second");
  FilePrefStore{dir_, log_};
  WriteBytes(file, "third");
  FilePrefStore{dir_, log_};
  EXPECT_EQ(ReadBytes(kept), "first");
  EXPECT_EQ(ReadBytes(FilePrefStore::DamagedPath(dir_, 2)), "second");
  EXPECT_EQ(ReadBytes(FilePrefStore::DamagedPath(dir_, 3)), "third");

  // The untouched file really is readable, so the cases above failed for the damage alone.
  WriteBytes(file, good);
  FilePrefStore intact(dir_, log_);
  EXPECT_EQ(intact.GetInt("coins"), 1234);
  EXPECT_EQ(intact.GetString("name"), "ace\npilot");
}

// Something in the file's place that exists but cannot be read as a file.
struct Unreadable {
  const char* name;
  void (*prepare)(const fs::path& file);
};

// Unlike a damaged file, one that cannot be read is not moved aside. The store starts empty and
// refuses to flush, since saving would replace content it never saw.
TEST_F(FilePrefStoreTest, FileThatCannotBeReadIsNeverSavedOver) {
  std::vector<Unreadable> cases = {
      {"symlink loop (open fails)", [](const fs::path& f) { fs::create_symlink(f, f); }},
      {"read fails with EIO", [](const fs::path& f) { fs::create_symlink("/proc/self/mem", f); }},
      {"directory", [](const fs::path& f) { fs::create_directory(f); }},
      {"fifo", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); }},
  };
  if (geteuid() != 0) {  // root reads whatever the permissions say
    cases.push_back({"no read permission", [](const fs::path& f) {
                       WriteBytes(f, "zarvolt-prefs 1\n");
                       fs::permissions(f, fs::perms::none);
                     }});
  }
  const fs::path file = dir_ / FilePrefStore::kFileName;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    c.prepare(file);
    // symlink_status looks at the link itself; following it would fail on the loop and report the
    // target's type for the other link.
    const auto before = fs::symlink_status(file).type();
    log_.ClearCaptured();

    // Opening a fifo must not wait for a writer; if it does, one is supplied so the test ends.
    auto made =
        std::async(std::launch::async, [&] { return std::make_unique<FilePrefStore>(dir_, log_); });
    if (made.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
      ADD_FAILURE() << "opening the store blocked";
      // Opening the write end releases a reader stuck in open, and closing it gives that reader
      // end of file. O_NONBLOCK makes this return at once if no reader is waiting.
      int fd = open(file.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) close(fd);
    }
    auto s = made.get();
    EXPECT_EQ(ErrorLines(log_), 1);
    EXPECT_FALSE(s->HasKey("coins"));

    s->SetInt("coins", 5000);  // like the menu's first-start save of the defaults
    EXPECT_FALSE(s->Flush());
    // The refusal has to last: a first failed flush must not clear the way for a second one.
    EXPECT_FALSE(s->Flush());
    EXPECT_EQ(ErrorLines(log_), 3);  // one per flush
    EXPECT_EQ(fs::symlink_status(file).type(), before);
    EXPECT_EQ(FolderContents(dir_), std::vector<std::string>{FilePrefStore::kFileName});
  }
}

TEST_F(FilePrefStoreTest, OpeningRemovesTemporariesLeftByAKilledFlush) {
  {
    FilePrefStore s(dir_, log_);
    s.SetInt("coins", 10);
    ASSERT_TRUE(s.Flush());
  }
  // A child killed in the middle of writing (by the file size limit's signal) leaves its
  // temporary file behind, as a kill -9 during a flush does.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Log quiet;
    FilePrefStore s(dir_, quiet);
    s.SetString("replay", std::string(1 << 20, 'r'));
    rlimit limit{4096, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The default action is needed here, because an ignored signal would only make the write fail
    // and let the store clean up.
    signal(SIGXFSZ, SIG_DFL);
    s.Flush();
    // Reached only if the signal did not kill the child. _exit keeps the child from running the
    // rest of the test program, and the parent then fails on WIFSIGNALED.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(FolderContents(dir_).size(), 2u);  // the store and the half-written temporary

  const std::vector<std::string> stale = {"prefs.txt.Xy12ab", "prefs.txt.ABCDEF"};  // older names
  // Near misses that must survive: another base name, endings of three and seven characters after
  // "tmp-", and one with a dot in it. "backup" is six characters long like the stale endings, so
  // length alone cannot decide.
  const std::vector<std::string> others = {"other.txt.tmp-abc123",  "prefs.txt.backup",
                                           "prefs.txt.damaged",     "prefs.txt.tmp-abc",
                                           "prefs.txt.tmp-abc1234", "prefs.txt.tmp-ab.123"};
  for (const auto& n : stale) WriteBytes(dir_ / n, "zarvolt-prefs 1\n");
  for (const auto& n : others) WriteBytes(dir_ / n, "mine");

  // The removal happens on opening, with no flush involved, and must take the child's half-written
  // file as well as the two stale ones.
  FilePrefStore s(dir_, log_);
  EXPECT_EQ(s.GetInt("coins"), 10);
  std::vector<std::string> expected = others;
  expected.push_back(FilePrefStore::kFileName);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FolderContents(dir_), expected);
  EXPECT_TRUE(log_.Captured().empty());
}

TEST_F(FilePrefStoreTest, NewFoldersAreSyncedIntoTheirParents) {
  const fs::path folder = dir_ / "deeper";
  FilePrefStore s(folder, log_);
  ASSERT_TRUE(s.Flush());
  // root_ gets zarvolt, zarvolt gets deeper, deeper gets the renamed file.
  EXPECT_EQ(s.SyncedFolders(), (std::vector<fs::path>{root_, dir_, folder}));
  // All folders exist now, so this flush adds only the one holding the file. The list grows across
  // flushes: 3 + 1 = 4.
  ASSERT_TRUE(s.Flush());
  EXPECT_EQ(s.SyncedFolders().back(), folder);
  EXPECT_EQ(s.SyncedFolders().size(), 4u);
}

class EnvVar {
 public:
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied into a string at once, because changing the variable may invalidate the pointer that
    // getenv returned.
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
  // Only the pointer is kept, so the name must outlive the object; the string literals used below
  // do.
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
    // Destroyed at the end of each round, so every case starts from the surrounding value, while
    // HOME stays fixed for the whole loop.
    EnvVar xdg("XDG_DATA_HOME", c.xdg);
    EXPECT_EQ(FilePrefStore::DefaultFolder(), fs::path(c.expected));
  }
}

}  // namespace
}  // namespace zv
