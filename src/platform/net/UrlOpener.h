#pragma once
// Opens links (store pages, privacy policy) in the user's browser.
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/engine/Log.h"

namespace zv {

class UrlOpener {
 public:
  virtual ~UrlOpener();
  virtual void Open(const std::string& url) = 0;
};

// Runs the desktop's opener with the URL as its only argument, without a shell, and does not
// wait for it: finished openers are reaped on later calls.
class SystemUrlOpener : public UrlOpener {
 public:
  explicit SystemUrlOpener(Log& log, std::string program = "xdg-open");
  ~SystemUrlOpener() override;

  // Logs one info line if the opener cannot be started. A URL that is empty or starts with '-'
  // is refused the same way, so it can never be taken for an option.
  void Open(const std::string& url) override;

  // Blocks until every opener started so far has exited (for tests and orderly shutdown).
  void WaitForChildren();
  // Openers started and not yet collected.
  const std::vector<pid_t>& Children() const { return children_; }

 private:
  void Reap(bool block);

  Log& log_;
  std::string program_;
  std::vector<pid_t> children_;
};

class RecordingUrlOpener : public UrlOpener {
 public:
  void Open(const std::string& url) override { opened.push_back(url); }
  std::vector<std::string> opened;
};

}  // namespace zv
