/*
 * Runs SystemUrlOpener against a throwaway shell script instead of a real opener. The fixture
 * gives each test its own temporary folder, holding the script and the file it appends its
 * arguments to. The tests start child processes through Open and then compare that file, the
 * opener's list of children and the captured log lines with what they expect. Reading the file is
 * only meaningful once the children have finished.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/net/UrlOpener.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

class SystemUrlOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this has to be a writable array rather than a
    // pointer to a literal.
    char tmpl[] = "/tmp/zv_url_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // Stands in for xdg-open: writes its argument count and arguments, NUL-separated.
    opener_ = dir_ / "fake-open";
    // The temporary stream closes at the end of this statement, so the script is complete and no
    // longer open for writing when it is run.
    std::ofstream(opener_) << "#!/bin/sh\n"
                              "out=\"$(dirname \"$0\")/args\"\n"
                              "printf '%s\\0' \"$#\" \"$@\" >> \"$out\"\n";
    fs::permissions(opener_, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Splits on the NUL that ends each field: "1\0u\0" gives {"1", "u"}. A missing file gives an
  // empty list, and bytes after the last NUL are dropped.
  std::vector<std::string> RecordedArgs() const {
    std::ifstream in(dir_ / "args", std::ios::binary);
    std::string all{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::string> args;
    for (std::size_t start = 0, end; (end = all.find('\0', start)) != std::string::npos;
         start = end + 1) {
      args.push_back(all.substr(start, end - start));
    }
    return args;
  }

  fs::path dir_, opener_;
  Log log_;
};

TEST_F(SystemUrlOpenerTest, PassesEachUrlAsOneUntouchedArgumentWithoutAShell) {
  // This file would appear only if a shell interpreted one of the URLs below.
  const std::string pwned = (dir_ / "pwned").string();
  const std::vector<std::string> urls = {
      "https://play.example.com/store/apps/details?id=com.zarvolt&hl=en",
      "https://example.com/a b\t'single' \"double\" ; touch " + pwned + " | true",
      "https://example.com/$(touch " + pwned + ")`touch " + pwned + "`$HOME*",
      "https://example.com/new\nline",
  };
  SystemUrlOpener opener(log_, opener_.string());
  for (const auto& url : urls) {
    opener.Open(url);
    opener.WaitForChildren();  // one at a time, so the file keeps the order
  }
  EXPECT_TRUE(opener.Children().empty());

  std::vector<std::string> expected;
  for (const auto& url : urls) {
    expected.push_back("1");
    expected.push_back(url);
  }
  EXPECT_EQ(RecordedArgs(), expected);
  EXPECT_FALSE(fs::exists(pwned));
  EXPECT_TRUE(log_.Captured().empty());
}

TEST_F(SystemUrlOpenerTest, ReapsFinishedOpenersOnTheNextCall) {
  SystemUrlOpener opener(log_, opener_.string());
  opener.Open("https://example.com/1");
  ASSERT_EQ(opener.Children().size(), 1u);
  const pid_t child = opener.Children()[0];
  // Wait for the opener to exit but leave it for the opener object to collect.
  siginfo_t info{};
  // Blocks until the child exits; WNOWAIT keeps it waitable, so the next Open has something to
  // reap.
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  opener.Open("");  // refused, but still collects
  EXPECT_TRUE(opener.Children().empty());
  EXPECT_EQ(waitpid(child, nullptr, WNOHANG), -1);  // no zombie left behind
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(SystemUrlOpenerTest, LogsOneInfoLineWhenItCannotOpen) {
  struct Case {
    std::string program, url;
  };
  const fs::path notRunnable = dir_ / "not-runnable";
  std::ofstream(notRunnable) << "#!/bin/sh\n";
  const Case cases[] = {
      {(dir_ / "missing-opener").string(), "https://example.com"},
      {notRunnable.string(), "https://example.com"},
      {dir_.string(), "https://example.com"},  // a folder
      {"zv-no-such-opener-on-path", "https://example.com"},
      {opener_.string(), "--help"},  // would be read as an option
      {opener_.string(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " " + c.url);
    // The log is shared by all cases, so clearing it makes the count below apply to this case
    // alone.
    log_.ClearCaptured();
    SystemUrlOpener opener(log_, c.program);
    opener.Open(c.url);
    EXPECT_TRUE(opener.Children().empty());
    ASSERT_EQ(log_.Captured().size(), 1u);
    EXPECT_EQ(log_.Captured()[0].level, LogLevel::Info);
  }
  EXPECT_FALSE(fs::exists(dir_ / "args"));
}

}  // namespace
}  // namespace zv
