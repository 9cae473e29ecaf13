#pragma once
// Web requests as the game sees them: started at once, polled by the engine once per frame, and
// finished with a result code; a routine waits on one with WaitUntil(request->IsDone()).
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Resources.h"

namespace zv {

enum class WebResult { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };
enum class Reachability {
  NotReachable,
  ReachableViaCarrierDataNetwork,
  ReachableViaLocalAreaNetwork
};

using FormFields = std::vector<std::pair<std::string, std::string>>;  // sent in this order

class WebRequest {
 public:
  const std::string& Url() const { return url_; }
  bool IsDone() const { return result_ != WebResult::InProgress; }
  WebResult Result() const { return result_; }
  // On failure, what went wrong, as text.
  const std::string& Error() const { return error_; }
  long ResponseCode() const { return responseCode_; }
  const std::string& Text() const { return body_; }
  // For texture requests: the decoded image, or null.
  const std::shared_ptr<Texture>& GetTexture() const { return texture_; }
  // Lets the transfer go; a released request reports nothing more.
  void Dispose() { disposed_ = true; }
  bool Disposed() const { return disposed_; }

  // Filled in by the client backends.
  void Finish(WebResult r, long code, std::string body, std::string error = {}) {
    result_ = r;
    responseCode_ = code;
    body_ = std::move(body);
    error_ = std::move(error);
  }
  void SetTexture(std::shared_ptr<Texture> t) { texture_ = std::move(t); }
  explicit WebRequest(std::string url) : url_(std::move(url)) {}

 private:
  std::string url_;
  WebResult result_ = WebResult::InProgress;
  std::string error_;
  long responseCode_ = 0;
  std::string body_;
  std::shared_ptr<Texture> texture_;
  bool disposed_ = false;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual std::shared_ptr<WebRequest> Get(const std::string& url) = 0;
  // GET of an image, decoded into a texture when it arrives.
  virtual std::shared_ptr<WebRequest> GetTexture(const std::string& url) = 0;
  // POST as application/x-www-form-urlencoded, fields in the order given.
  virtual std::shared_ptr<WebRequest> PostForm(const std::string& url,
                                               const FormFields& fields) = 0;
  virtual Reachability InternetReachability() const = 0;
  // Once per frame: moves transfers on and finishes the requests that are done.
  virtual void Poll() = 0;
};

// The host of a web address, lower case, without user, port or brackets ("" when there is none).
std::string UrlHost(const std::string& url);
// Hosts under ".invalid" never resolve: an address there is a placeholder for a server not set.
bool IsPlaceholderUrl(const std::string& url);
// "localhost", 127.0.0.0/8 or ::1: a server on this machine.
bool IsLoopbackUrl(const std::string& url);

// For a machine with no network and for tests that do not care: every request fails at the next
// poll with a connection error, and the network reads as not reachable.
class OfflineHttpClient : public HttpClient {
 public:
  std::shared_ptr<WebRequest> Get(const std::string& url) override { return Queue(url); }
  std::shared_ptr<WebRequest> GetTexture(const std::string& url) override { return Queue(url); }
  std::shared_ptr<WebRequest> PostForm(const std::string& url, const FormFields&) override {
    return Queue(url);
  }
  Reachability InternetReachability() const override { return Reachability::NotReachable; }
  void Poll() override {
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& r : pending)
      r->Finish(WebResult::ConnectionError, 0, {}, "Cannot resolve destination host");
  }

 private:
  std::shared_ptr<WebRequest> Queue(const std::string& url) {
    auto r = std::make_shared<WebRequest>(url);
    pending_.push_back(r);
    return r;
  }
  std::vector<std::shared_ptr<WebRequest>> pending_;
};

}  // namespace zv
