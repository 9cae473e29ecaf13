/*
 * Checks which command lines and input scripts are refused, first in process through ParseArgs and
 * InputScript::LoadFile, then by running the binary and reading its exit code and error output.
 * Tables pair an input with its expected outcome, and the files that rows refer to are made in a
 * temporary folder before the table is built. A refused command line gives code 64 both in process
 * and from the binary.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>

#include "TestSupport.h"
#include "app/InputScript.h"
#include "app/Runner.h"

namespace zv {
namespace {

std::optional<RunOptions> Parse(std::vector<std::string> args, std::string* message, int* code) {
  std::vector<char*> argv{const_cast<char*>("zarvolt")};
  // Iterating by reference makes the pointers lead into args itself, which lives until ParseArgs
  // has returned.
  for (auto& a : args) argv.push_back(a.data());
  return ParseArgs(static_cast<int>(argv.size()), argv.data(), message, code);
}

TEST(CommandLine, OutOfRangeFramesAndADataFolderThatIsAFileAreRefused) {
  test::TempDir dir;
  dir.Write("file", "x");
  const std::string file = (dir.Path() / "file").string();
  // The first row has 20 digits, too many for a 64-bit integer, while the second is one past the
  // limit. The signed, space-led and suffixed rows need a strict digit check, since strtoll would
  // read a number from each. The last row asks for a folder beneath a regular file, which cannot
  // be created.
  const std::vector<std::vector<std::string>> refused = {
      {"--frames", "99999999999999999999"},
      {"--frames", std::to_string(kMaxFrames + 1)},
      {"--frames", ""},
      {"--frames", "-1"},
      {"--frames", "+5"},
      {"--frames", " 5"},
      {"--frames", "5x"},
      {"--data", file},
      {"--data", file + "/under"},
  };
  for (const auto& args : refused) {
    SCOPED_TRACE(args[0] + " \"" + args[1] + "\"");
    std::string message;
    int code = 0;
    EXPECT_FALSE(Parse(args, &message, &code));
    EXPECT_EQ(code, 64);
    EXPECT_NE(message.find("usage: zarvolt"), std::string::npos) << message;
  }

  struct Accepted {
    std::vector<std::string> args;
    long long frames;
  };
  // Rows with only --data expect 600, the frame count used when --frames is not given.
  const Accepted accepted[] = {
      {{"--frames", "0"}, 0},
      {{"--frames", std::to_string(kMaxFrames)}, kMaxFrames},
      {{"--frames", "007"}, 7},
      {{"--data", (dir.Path() / "new" / "deeper").string()}, 600},  // made at the first save
      {{"--data", dir.Path().string()}, 600},
  };
  for (const auto& a : accepted) {
    SCOPED_TRACE(a.args[0] + " \"" + a.args[1] + "\"");
    std::string message;
    int code = -1;
    auto o = Parse(a.args, &message, &code);
    ASSERT_TRUE(o) << message;
    EXPECT_EQ(o->frames, a.frames);
  }
}

TEST(CommandLine, InputScriptMustBeARegularFileWithinTheCap) {
  test::TempDir dir;
  const auto p = [&](const char* name) { return (dir.Path() / name).string(); };
  // Opening a FIFO for reading normally blocks until a writer appears, so the loader has to refuse
  // it without waiting.
  ASSERT_EQ(mkfifo(p("fifo").c_str(), 0600), 0);
  {
    // Exactly the cap, all comments: accepted; one byte more is not.
    std::string line(63, '#');
    line += '\n';
    std::string text;
    while (text.size() < InputScript::kMaxBytes) text += line;
    // Cutting to one byte under the cap leaves room for the final newline: cap.txt is then
    // kMaxBytes long, and over.txt, with two newlines, is kMaxBytes + 1.
    text.resize(InputScript::kMaxBytes - 1);
    std::ofstream(p("cap.txt"), std::ios::binary) << text << '\n';
    std::ofstream(p("over.txt"), std::ios::binary) << text << "\n\n";
  }
  struct Case {
    std::string file;
    const char* error;  // empty: loads
  };
  const Case cases[] = {
      {p("cap.txt"), ""},
      {p("over.txt"), "larger than 16 MiB"},
      {"/dev/zero", "not a regular file"},
      {dir.Path().string(), "not a regular file"},
      {p("fifo"), "not a regular file"},
      {p("missing"), "cannot read it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    InputScript script;
    std::string error;
    // An empty error text stands for success, so the expected result is derived from it.
    EXPECT_EQ(script.LoadFile(c.file, &error), !*c.error);
    if (*c.error) {
      EXPECT_EQ(error, "input script \"" + c.file + "\": " + c.error);
    }
  }
}

TEST(Binary, RefusedCommandLinesExitWithCode64BeforeTheGameStarts) {
  test::TempDir dir;
  dir.Write("file", "x");
  const std::string cases[] = {
      "--headless --input /dev/zero",
      "--headless --input " + dir.Path().string(),
      "--headless --frames ''",
      "--headless --frames 99999999999999999999",
      "--headless --data " + (dir.Path() / "file").string(),
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args);
    test::RunResult r = test::RunBinary(args);
    EXPECT_EQ(r.code, 64) << r.err;
    EXPECT_EQ(r.err.find("info:"), std::string::npos) << r.err;  // no engine ran
  }
}

}  // namespace
}  // namespace zv
