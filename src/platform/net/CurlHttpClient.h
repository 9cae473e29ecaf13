#pragma once
// Web requests over libcurl's multi interface: every transfer moves on inside Poll(), which
// never blocks, so the game's main thread stays the only thread the game itself runs. Only the
// decoding of downloaded images runs on a thread of the client's own.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/HttpClient.h"

namespace zv {

// One network interface as the reachability query sees it.
struct NetInterface {
  std::string name;
  bool loopback = false;
  bool up = false;          // up and running
  bool hasAddress = false;  // an IPv4 or IPv6 address
};

// Reachable by local network when any interface other than loopback is up with an address; with
// `loopbackIsNetwork` the loopback interface counts too.
Reachability ReachabilityOf(const std::vector<NetInterface>& interfaces, bool loopbackIsNetwork);

class CurlHttpClient : public HttpClient {
 public:
  struct Options {
    // Ignore http_proxy and friends (tests talk to a server on the loopback address).
    bool disableProxy = false;
    // For a game whose servers run on this machine: the loopback interface counts as a network.
    bool loopbackIsNetwork = false;
    // Where the interface list comes from; empty: the system's (getifaddrs).
    std::function<std::vector<NetInterface>()> interfaces;
  };

  CurlHttpClient();
  explicit CurlHttpClient(Options options);
  // Ends every transfer still under way (its request fails with "Request aborted") and waits for
  // an icon being decoded, at most one image of 1024 x 1024.
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  // Only http:// and https:// addresses are fetched; any other finishes at once with a
  // connection error "unsupported URL". Redirects are followed to http and https only, at most
  // 10 of them. A reply body of more than 16 MiB (declared, sent or decompressed) is a
  // data-processing error "response too large".
  std::shared_ptr<WebRequest> Get(const std::string& url) override;
  // Only PNG and JPEG images of at most 1024 x 1024 pixels; the size is read from the header
  // before anything is decoded, and decoding runs on a worker thread of this client, so a frame
  // never waits for it. The request still finishes inside Poll(), on the polling thread.
  std::shared_ptr<WebRequest> GetTexture(const std::string& url) override;
  std::shared_ptr<WebRequest> PostForm(const std::string& url, const FormFields& fields) override;
  Reachability InternetReachability() const override;
  void Poll() override;

  // Transfers and decodes not finished yet.
  size_t ActiveCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zv
