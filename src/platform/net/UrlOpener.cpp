#include "platform/net/UrlOpener.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace zv {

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
