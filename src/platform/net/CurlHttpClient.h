#pragma once
// Web requests over libcurl's multi interface: every transfer moves on inside Poll(), which
// never blocks, so the game's main thread stays the only thread the game itself runs.
#include <memory>
#include <string>

#include "platform/net/HttpClient.h"

namespace zv {

class CurlHttpClient : public HttpClient {
 public:
  struct Options {
    // Ignore http_proxy and friends (tests talk to a server on the loopback address).
    bool disableProxy = false;
  };

  CurlHttpClient();
  explicit CurlHttpClient(Options options);
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  // Only http:// and https:// addresses are fetched; any other finishes at once with a
  // connection error "unsupported URL".
  std::shared_ptr<WebRequest> Get(const std::string& url) override;
  std::shared_ptr<WebRequest> GetTexture(const std::string& url) override;
  std::shared_ptr<WebRequest> PostForm(const std::string& url, const FormFields& fields) override;
  // Reachable by local network when any interface other than loopback is up with an address.
  Reachability InternetReachability() const override;
  void Poll() override;

  // Transfers not finished yet.
  size_t ActiveCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zv
