#include "platform/net/CurlHttpClient.h"

#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <stb/stb_image.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace zv {

namespace {

// Replies are outside input: a server must not be able to make the game hold unbounded memory.
constexpr size_t kMaxBodyBytes = 16u << 20;
// Icons are small: a bigger image is refused before it is decoded (a 4096 x 4096 one held the
// main thread for more than half a second and took 280 MB).
constexpr long kMaxImageSide = 1024;

bool IsWebUrl(const std::string& url) {
  auto startsWith = [&](const char* scheme) {
    size_t n = std::strlen(scheme);
    if (url.size() <= n) return false;
    for (size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
  };
  return startsWith("http://") || startsWith("https://");
}

const char* ReasonPhrase(long code) {
  static const struct {
    long code;
    const char* text;
  } kReasons[] = {{400, "Bad Request"},
                  {401, "Unauthorized"},
                  {403, "Forbidden"},
                  {404, "Not Found"},
                  {405, "Method Not Allowed"},
                  {408, "Request Timeout"},
                  {409, "Conflict"},
                  {410, "Gone"},
                  {413, "Payload Too Large"},
                  {429, "Too Many Requests"},
                  {500, "Internal Server Error"},
                  {501, "Not Implemented"},
                  {502, "Bad Gateway"},
                  {503, "Service Unavailable"},
                  {504, "Gateway Timeout"}};
  for (auto& r : kReasons)
    if (r.code == code) return r.text;
  return "";
}

// "HTTP/1.1 404 Not Found" as the server sent it; HTTP/2 has no reason phrase, so one is added.
std::string ProtocolErrorText(const std::string& statusLine, long code) {
  std::string text = statusLine.empty() ? "HTTP " + std::to_string(code) : statusLine;
  size_t spaces = static_cast<size_t>(std::count(text.begin(), text.end(), ' '));
  const char* reason = ReasonPhrase(code);
  if (spaces < 2 && *reason) text += std::string(" ") + reason;
  return text;
}

std::string Trimmed(const char* data, size_t n) {
  while (n > 0 && (data[n - 1] == '\r' || data[n - 1] == '\n' || data[n - 1] == ' ')) --n;
  return std::string(data, n);
}

std::uint32_t Be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}
std::uint32_t Be16(const unsigned char* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }

enum class HeaderRead { NotPngOrJpeg, Broken, Ok };

// The pixel size as a PNG's IHDR chunk or a JPEG's frame header states it; nothing is decoded.
HeaderRead ReadImageSize(const std::string& bytes, long* width, long* height) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (n >= 8 && std::memcmp(b, kPng, 8) == 0) {
    if (n < 24 || std::memcmp(b + 12, "IHDR", 4) != 0) return HeaderRead::Broken;
    *width = static_cast<long>(Be32(b + 16) & 0x7fffffffu);
    *height = static_cast<long>(Be32(b + 20) & 0x7fffffffu);
    return HeaderRead::Ok;
  }
  if (n < 3 || b[0] != 0xff || b[1] != 0xd8 || b[2] != 0xff) return HeaderRead::NotPngOrJpeg;
  // JPEG: walk the marker segments up to the first frame header (SOF0 to SOF15 but DHT, JPG
  // and DAC, which share the range).
  size_t i = 2;
  while (i < n) {
    if (b[i] != 0xff) return HeaderRead::Broken;
    while (i < n && b[i] == 0xff) ++i;  // fill bytes
    if (i >= n) break;
    unsigned marker = b[i++];
    if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) continue;  // no length
    if (marker == 0xd9 || marker == 0xda || i + 2 > n) break;            // no frame before the scan
    std::uint32_t len = Be16(b + i);
    if (len < 2) break;
    bool frame =
        marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frame) {
      if (len < 7 || i + 7 > n) break;
      *height = static_cast<long>(Be16(b + i + 3));
      *width = static_cast<long>(Be16(b + i + 5));
      return HeaderRead::Ok;
    }
    i += len;
  }
  return HeaderRead::Broken;
}

// Runs on the decoder thread: touches nothing but its arguments.
std::shared_ptr<Texture> DecodeImage(const std::string& bytes, const std::string& name,
                                     std::string* error) {
  long w = 0, h = 0;
  switch (ReadImageSize(bytes, &w, &h)) {
    case HeaderRead::NotPngOrJpeg:
      *error = "Cannot decode the image: not a PNG or JPEG image";
      return nullptr;
    case HeaderRead::Broken:
      *error = "Cannot decode the image: broken header";
      return nullptr;
    case HeaderRead::Ok:
      break;
  }
  if (w <= 0 || h <= 0) {
    *error = "Cannot decode the image: broken header";
    return nullptr;
  }
  if (w > kMaxImageSide || h > kMaxImageSide) {
    *error = "Cannot decode the image: too large (" + std::to_string(w) + " x " +
             std::to_string(h) + " pixels, at most " + std::to_string(kMaxImageSide) + " x " +
             std::to_string(kMaxImageSide) + ")";
    return nullptr;
  }
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  int iw = 0, ih = 0, channels = 0;
  stbi_uc* pixels =
      stbi_load_from_memory(data, static_cast<int>(bytes.size()), &iw, &ih, &channels, 4);
  if (!pixels) {
    const char* why = stbi_failure_reason();
    *error = std::string("Cannot decode the image: ") + (why ? why : "unknown fault");
    return nullptr;
  }
  if (iw != w || ih != h) {
    stbi_image_free(pixels);
    *error = "Cannot decode the image: broken header";
    return nullptr;
  }
  auto texture = std::make_shared<Texture>();
  texture->name = name;
  texture->width = iw;
  texture->height = ih;
  texture->rgba.assign(pixels, pixels + static_cast<size_t>(iw) * static_cast<size_t>(ih) * 4);
  stbi_image_free(pixels);
  return texture;
}

// One image to decode. The request rides along so the polling thread can finish it; the decoder
// thread never touches it.
struct DecodeJob {
  std::shared_ptr<WebRequest> request;
  long status = 0;
  std::string bytes;
  std::string name;
  std::shared_ptr<Texture> texture;
  std::string error;
};

// A worker thread started with the first image, so a client that fetches none has no thread.
class Decoder {
 public:
  ~Decoder() { Stop(); }

  // Waits for the image being decoded, if any; the rest stay queued.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

  void Submit(std::unique_ptr<DecodeJob> job) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) return;
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    queue_.push_back(std::move(job));
    wake_.notify_one();
  }

  std::vector<std::unique_ptr<DecodeJob>> TakeDone() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(done_, {});
  }

  // Jobs not handed back yet, decoded or not; only once the thread is gone.
  std::vector<std::unique_ptr<DecodeJob>> TakeAllAfterStop() {
    std::vector<std::unique_ptr<DecodeJob>> all = std::exchange(done_, {});
    for (auto& j : queue_) all.push_back(std::move(j));
    queue_.clear();
    return all;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      std::unique_ptr<DecodeJob> job = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      job->texture = DecodeImage(job->bytes, job->name, &job->error);
      job->bytes = std::string();
      lock.lock();
      done_.push_back(std::move(job));
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::deque<std::unique_ptr<DecodeJob>> queue_;
  std::vector<std::unique_ptr<DecodeJob>> done_;
  std::thread thread_;
};

std::vector<NetInterface> SystemInterfaces() {
  std::vector<NetInterface> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    NetInterface n;
    n.name = i->ifa_name ? i->ifa_name : "";
    n.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
    n.up = (i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING);
    int family = i->ifa_addr ? i->ifa_addr->sa_family : AF_UNSPEC;
    n.hasAddress = family == AF_INET || family == AF_INET6;
    out.push_back(std::move(n));
  }
  freeifaddrs(list);
  return out;
}

}  // namespace

struct CurlHttpClient::Impl {
  struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::shared_ptr<WebRequest> request;
    bool texture = false;
    bool tooLarge = false;
    std::string body;
    std::string statusLine;
    std::string postData;  // curl reads it in place, so it lives as long as the transfer
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer() {
      if (easy) curl_easy_cleanup(easy);
      if (headers) curl_slist_free_all(headers);
    }
  };

  Options options;
  CURLM* multi = nullptr;
  std::vector<std::unique_ptr<Transfer>> transfers;
  Decoder decoder;
  size_t decoding = 0;  // images handed to the decoder and not collected yet

  explicit Impl(Options o) : options(std::move(o)) {
    static const bool globalReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (globalReady) multi = curl_multi_init();
  }

  ~Impl() {
    decoder.Stop();
    for (auto& job : decoder.TakeAllAfterStop()) Abort(*job->request);
    for (auto& t : transfers) {
      if (multi) curl_multi_remove_handle(multi, t->easy);
      Abort(*t->request);
    }
    transfers.clear();
    if (multi) curl_multi_cleanup(multi);
  }

  static void Abort(WebRequest& r) {
    if (!r.IsDone() && !r.Disposed())
      r.Finish(WebResult::ConnectionError, 0, {}, "Request aborted");
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (t->body.size() + n > kMaxBodyBytes) {
      t->tooLarge = true;
      return 0;  // curl ends the transfer with a write error
    }
    t->body.append(data, n);
    return n;
  }

  // Each hop of a redirect brings its own status line; the last one is the answer's.
  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (n >= 5 && std::memcmp(data, "HTTP/", 5) == 0) t->statusLine = Trimmed(data, n);
    return n;
  }

  std::shared_ptr<WebRequest> Start(const std::string& url, bool texture, const FormFields* form) {
    auto request = std::make_shared<WebRequest>(url);
    if (!IsWebUrl(url)) {
      request->Finish(WebResult::ConnectionError, 0, {}, "unsupported URL");
      return request;
    }
    auto t = std::make_unique<Transfer>();
    t->easy = multi ? curl_easy_init() : nullptr;
    if (!t->easy) {
      request->Finish(WebResult::ConnectionError, 0, {}, "could not start the transfer");
      return request;
    }
    t->request = request;
    t->texture = texture;
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBodyBytes));
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Zarvolt");
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
#if LIBCURL_VERSION_NUM >= 0x075700
    // Quitting must not wait for a name lookup still under way.
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
#endif
    if (options.disableProxy) curl_easy_setopt(e, CURLOPT_NOPROXY, "*");

    if (form) {
      for (auto& [name, value] : *form) {
        if (!t->postData.empty()) t->postData += '&';
        t->postData += Escape(e, name) + "=" + Escape(e, value);
      }
      t->headers = curl_slist_append(t->headers, "Content-Type: application/x-www-form-urlencoded");
      // No waiting for "100 Continue" before the body goes out.
      t->headers = curl_slist_append(t->headers, "Expect:");
      curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->postData.size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->postData.c_str());
    }

    if (curl_multi_add_handle(multi, e) != CURLM_OK) {
      request->Finish(WebResult::ConnectionError, 0, {}, "could not start the transfer");
      return request;
    }
    transfers.push_back(std::move(t));
    return request;
  }

  static std::string Escape(CURL* e, const std::string& s) {
    if (s.empty()) return {};
    if (s.size() > static_cast<size_t>(INT_MAX)) return {};
    char* out = curl_easy_escape(e, s.data(), static_cast<int>(s.size()));
    if (!out) return {};
    std::string r(out);
    curl_free(out);
    return r;
  }

  void Complete(Transfer& t, CURLcode code) {
    WebRequest& r = *t.request;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK) {
      // A body over the cap, whether its declared length (curl's file-size limit) or the bytes
      // written (sent or decompressed) gave it away.
      bool tooLarge = t.tooLarge || code == CURLE_FILESIZE_EXCEEDED;
      std::string error = tooLarge           ? std::string("response too large")
                          : t.errorBuffer[0] ? std::string(t.errorBuffer)
                                             : std::string(curl_easy_strerror(code));
      bool dataFault = tooLarge || code == CURLE_BAD_CONTENT_ENCODING || code == CURLE_WRITE_ERROR;
      r.Finish(dataFault ? WebResult::DataProcessingError : WebResult::ConnectionError, status, {},
               std::move(error));
      return;
    }
    if (status >= 400) {
      r.Finish(WebResult::ProtocolError, status, std::move(t.body),
               ProtocolErrorText(t.statusLine, status));
      return;
    }
    if (!t.texture) {
      r.Finish(WebResult::Success, status, std::move(t.body));
      return;
    }
    auto job = std::make_unique<DecodeJob>();
    job->request = t.request;
    job->status = status;
    job->bytes = std::move(t.body);
    job->name = r.Url();
    decoder.Submit(std::move(job));
    ++decoding;
  }

  // Decoded images finish their requests here, on the polling thread.
  void CollectDecoded() {
    for (auto& job : decoder.TakeDone()) {
      --decoding;
      WebRequest& r = *job->request;
      if (r.Disposed()) continue;
      if (job->texture) {
        r.SetTexture(std::move(job->texture));
        r.Finish(WebResult::Success, job->status, {});
      } else {
        r.Finish(WebResult::DataProcessingError, job->status, {}, std::move(job->error));
      }
    }
  }

  void Drop(Transfer* t) {
    curl_multi_remove_handle(multi, t->easy);
    transfers.erase(std::find_if(transfers.begin(), transfers.end(),
                                 [t](const auto& p) { return p.get() == t; }));
  }

  void Poll() {
    if (decoding > 0) CollectDecoded();
    if (!multi) return;
    // Released requests let their transfers go.
    for (size_t i = transfers.size(); i-- > 0;)
      if (transfers[i]->request->Disposed()) Drop(transfers[i].get());
    if (transfers.empty()) return;

    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
      CURLcode code = msg->data.result;  // msg is invalid once the handle is removed
      if (!t) continue;
      Complete(*t, code);
      Drop(t);
    }
  }
};

CurlHttpClient::CurlHttpClient() : CurlHttpClient(Options{}) {}
CurlHttpClient::CurlHttpClient(Options options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}
CurlHttpClient::~CurlHttpClient() = default;

std::shared_ptr<WebRequest> CurlHttpClient::Get(const std::string& url) {
  return impl_->Start(url, false, nullptr);
}

std::shared_ptr<WebRequest> CurlHttpClient::GetTexture(const std::string& url) {
  return impl_->Start(url, true, nullptr);
}

std::shared_ptr<WebRequest> CurlHttpClient::PostForm(const std::string& url,
                                                     const FormFields& fields) {
  return impl_->Start(url, false, &fields);
}

Reachability ReachabilityOf(const std::vector<NetInterface>& interfaces, bool loopbackIsNetwork) {
  for (const NetInterface& i : interfaces)
    if (i.up && i.hasAddress && (!i.loopback || loopbackIsNetwork))
      return Reachability::ReachableViaLocalAreaNetwork;
  return Reachability::NotReachable;
}

Reachability CurlHttpClient::InternetReachability() const {
  const Options& o = impl_->options;
  return ReachabilityOf(o.interfaces ? o.interfaces() : SystemInterfaces(), o.loopbackIsNetwork);
}

void CurlHttpClient::Poll() { impl_->Poll(); }

size_t CurlHttpClient::ActiveCount() const { return impl_->transfers.size() + impl_->decoding; }

}  // namespace zv
