#include "platform/net/CurlHttpClient.h"

#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <stb/stb_image.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <vector>

namespace zv {

namespace {

// Replies are outside input: a server must not be able to make the game hold unbounded memory.
constexpr size_t kMaxBodyBytes = 16u << 20;
constexpr long long kMaxImagePixels = 4096LL * 4096LL;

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

  explicit Impl(Options o) : options(o) {
    static const bool globalReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (globalReady) multi = curl_multi_init();
  }

  ~Impl() {
    for (auto& t : transfers) {
      if (multi) curl_multi_remove_handle(multi, t->easy);
      if (!t->request->IsDone() && !t->request->Disposed())
        t->request->Finish(WebResult::ConnectionError, 0, {}, "Request aborted");
    }
    transfers.clear();
    if (multi) curl_multi_cleanup(multi);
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
      std::string error = t.tooLarge         ? std::string("response too large")
                          : t.errorBuffer[0] ? std::string(t.errorBuffer)
                                             : std::string(curl_easy_strerror(code));
      bool dataFault = t.tooLarge || code == CURLE_BAD_CONTENT_ENCODING ||
                       code == CURLE_WRITE_ERROR || code == CURLE_FILESIZE_EXCEEDED;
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
    std::string error;
    if (auto texture = Decode(t.body, r.Url(), &error)) {
      r.SetTexture(std::move(texture));
      r.Finish(WebResult::Success, status, {});
    } else {
      r.Finish(WebResult::DataProcessingError, status, {}, std::move(error));
    }
  }

  static std::shared_ptr<Texture> Decode(const std::string& bytes, const std::string& name,
                                         std::string* error) {
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    int len = static_cast<int>(bytes.size());
    int w = 0, h = 0, n = 0;
    if (bytes.empty() || !stbi_info_from_memory(data, len, &w, &h, &n)) {
      *error = "Cannot decode the image: not an image";
      return nullptr;
    }
    if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > kMaxImagePixels) {
      *error = "Cannot decode the image: too large";
      return nullptr;
    }
    stbi_uc* pixels = stbi_load_from_memory(data, len, &w, &h, &n, 4);
    if (!pixels) {
      const char* why = stbi_failure_reason();
      *error = std::string("Cannot decode the image: ") + (why ? why : "unknown fault");
      return nullptr;
    }
    auto texture = std::make_shared<Texture>();
    texture->name = name;
    texture->width = w;
    texture->height = h;
    texture->rgba.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    stbi_image_free(pixels);
    return texture;
  }

  void Drop(Transfer* t) {
    curl_multi_remove_handle(multi, t->easy);
    transfers.erase(std::find_if(transfers.begin(), transfers.end(),
                                 [t](const auto& p) { return p.get() == t; }));
  }

  void Poll() {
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
CurlHttpClient::CurlHttpClient(Options options) : impl_(std::make_unique<Impl>(options)) {}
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

Reachability CurlHttpClient::InternetReachability() const {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return Reachability::NotReachable;
  bool up = false;
  for (ifaddrs* i = list; i && !up; i = i->ifa_next) {
    if (!i->ifa_addr || (i->ifa_flags & IFF_LOOPBACK)) continue;
    if (!(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_RUNNING)) continue;
    int family = i->ifa_addr->sa_family;
    up = family == AF_INET || family == AF_INET6;
  }
  freeifaddrs(list);
  return up ? Reachability::ReachableViaLocalAreaNetwork : Reachability::NotReachable;
}

void CurlHttpClient::Poll() { impl_->Poll(); }

size_t CurlHttpClient::ActiveCount() const { return impl_->transfers.size(); }

}  // namespace zv
