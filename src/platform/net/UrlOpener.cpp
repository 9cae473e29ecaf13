#include "platform/net/UrlOpener.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>

extern char** environ;

namespace zv {

namespace {

// 0 when `program` names an executable file, directly (with a '/') or on PATH, else the errno
// posix_spawnp would fail with. posix_spawnp reports a failed exec only where the child shares
// the parent's memory until it execs; under qemu-user or valgrind, which run that vfork as a
// fork, it returns success and the child just exits 127.
int FindExecutable(const std::string& program) {
  auto check = [](const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EACCES;
    return ::access(path.c_str(), X_OK) == 0 ? 0 : errno;
  };
  if (program.find('/') != std::string::npos) return check(program);
  const char* env = std::getenv("PATH");
  std::string_view path = env ? env : "/bin:/usr/bin";
  int err = ENOENT;
  for (size_t start = 0;;) {
    size_t end = path.find(':', start);
    std::string_view dir = path.substr(start, end == std::string_view::npos ? end : end - start);
    int e = check((dir.empty() ? std::string(".") : std::string(dir)) + "/" + program);
    if (e == 0) return 0;
    if (e == EACCES) err = EACCES;  // as execvp: a file found but not runnable says so
    if (end == std::string_view::npos) return err;
    start = end + 1;
  }
}

}  // namespace

UrlOpener::~UrlOpener() = default;

SystemUrlOpener::SystemUrlOpener(Log& log, std::string program)
    : log_(log), program_(std::move(program)) {}

// Children still running are left to finish on their own; a browser launcher must not hold up
// quitting the game.
SystemUrlOpener::~SystemUrlOpener() { Reap(false); }

void SystemUrlOpener::Open(const std::string& url) {
  Reap(false);
  if (url.empty() || url.front() == '-') {
    log_.Info("url: refusing to open \"" + url + "\"");
    return;
  }
  if (int err = FindExecutable(program_)) {
    log_.Info("url: could not start " + program_ + ": " + std::generic_category().message(err));
    return;
  }

  // The game may block signals or ignore SIGPIPE (sockets); ignored signals survive exec, so
  // the opener gets a clean slate.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, reset;
  sigemptyset(&none);
  sigemptyset(&reset);
  for (int sig : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGTERM}) sigaddset(&reset, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &reset);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  char* argv[] = {program_.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  int err = posix_spawnp(&pid, program_.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (err != 0) {
    log_.Info("url: could not start " + program_ + ": " + std::generic_category().message(err));
    return;
  }
  children_.push_back(pid);
}

void SystemUrlOpener::WaitForChildren() { Reap(true); }

void SystemUrlOpener::Reap(bool block) {
  // Only our own children, by pid: other parts of the game may have children too.
  for (auto it = children_.begin(); it != children_.end();) {
    int status = 0;
    pid_t r = ::waitpid(*it, &status, block ? 0 : WNOHANG);
    if (r == 0) {
      ++it;
    } else if (r < 0 && errno == EINTR) {
      continue;
    } else {
      it = children_.erase(it);  // reaped, or not ours to wait for any more
    }
  }
}

}  // namespace zv
