/*
 * Runs web requests through one libcurl multi handle that moves on in Poll, with image decoding
 * handed to a worker thread. Start checks the address, builds a transfer and attaches it; Poll
 * drives curl, and Complete turns each finished transfer into a request result or a decode job. A
 * decoded image comes back through the decoder's done list and is finished by a later Poll, so
 * results are set on the polling thread. The mutex in the decoder guards its two lists and stop
 * flag; the transfer list and the decoding count have no lock and belong to the thread that calls
 * the client.
 */
#include "platform/net/CurlHttpClient.h"

#include "platform/net/WebImage.h"

#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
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

// Returns an empty string, not null, for a code outside the table, so the caller can test the
// first character.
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
  // Two spaces mean the line already carries a phrase. "HTTP/2 404" has one and becomes "HTTP/2
  // 404 Not Found"; "HTTP/1.1 404 Not Found" has three and stays. An empty status line starts as
  // "HTTP 404" and gains the phrase the same way.
  size_t spaces = static_cast<size_t>(std::count(text.begin(), text.end(), ' '));
  const char* reason = ReasonPhrase(code);
  if (spaces < 2 && *reason) text += std::string(" ") + reason;
  return text;
}

// Takes a length because curl's header data is not null-terminated. Dropping the trailing space
// matters too: "HTTP/1.1 404 " would otherwise count as two spaces and get no phrase.
std::string Trimmed(const char* data, size_t n) {
  while (n > 0 && (data[n - 1] == '\r' || data[n - 1] == '\n' || data[n - 1] == ' ')) --n;
  return std::string(data, n);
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
    // The join happens outside the lock, since the worker needs the mutex to store its last image
    // and see the flag. The joinable test covers a thread never started and a second Stop, such as
    // the one from the destructor.
    if (thread_.joinable()) thread_.join();
  }

  void Submit(std::unique_ptr<DecodeJob> job) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) return;
    // Started under the lock, so the new thread waits in Run until this job is queued.
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    queue_.push_back(std::move(job));
    wake_.notify_one();
  }

  // Swaps the list out under the lock and returns at once, with an empty vector when nothing is
  // ready.
  std::vector<std::unique_ptr<DecodeJob>> TakeDone() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(done_, {});
  }

  // Jobs not handed back yet, decoded or not; only once the thread is gone.
  std::vector<std::unique_ptr<DecodeJob>> TakeAllAfterStop() {
    // No lock is taken here: after the join no other thread touches the lists.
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
      // The flag is tested before the queue, so stopping leaves waiting jobs for TakeAllAfterStop
      // instead of decoding them.
      if (stop_) return;
      std::unique_ptr<DecodeJob> job = std::move(queue_.front());
      queue_.pop_front();
      // Decoding runs unlocked, so Submit and TakeDone on the polling thread do not wait for an
      // image. The job is owned by this thread alone until it enters the done list.
      lock.unlock();
      job->texture = DecodeWebImage(job->bytes, job->name, &job->error);
      // Frees the downloaded bytes now, rather than holding them until the job is collected.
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

// getifaddrs gives one entry per address, so a name can appear several times, and entries of other
// families have no usable address. If the call fails the list is empty, which reads as not
// reachable.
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

// Each transfer sits in its own heap block, because curl keeps raw pointers to it and to its
// buffers while the vector of owners grows and shrinks.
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
      // The easy handle goes first, as it still refers to the header list.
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
    // The static makes the global setup run once per process, however many clients exist. If it
    // fails, the multi handle stays null and Start fails each web request at once.
    static const bool globalReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (globalReady) multi = curl_multi_init();
  }

  ~Impl() {
    // The worker is stopped first, so its jobs can be taken without a lock. Callers may still hold
    // the requests, so unfinished ones get a result and nobody waits on them forever.
    decoder.Stop();
    for (auto& job : decoder.TakeAllAfterStop()) Abort(*job->request);
    for (auto& t : transfers) {
      // Easy handles are detached and then freed by the clear below, before the multi handle
      // itself is cleaned up.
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
    // Checked before appending, so the body never grows past the cap: exactly 16777216 bytes pass,
    // one more ends the transfer.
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

  // Returns a request in every case; one that cannot start comes back already finished with an
  // error. A null form means GET, while a form with no fields is still a POST with an empty body.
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
    // IsWebUrl sees just the first address; these limits make curl hold redirects to the same
    // schemes.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    // Keeps curl from using signals, which act on the whole process and do not mix well with
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBodyBytes));
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Zarvolt");
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    // Lets Poll find the transfer again from the bare handle in a curl message.
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
#if LIBCURL_VERSION_NUM >= 0x075700
    // Quitting must not wait for a name lookup still under way.
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
#endif
    if (options.disableProxy) curl_easy_setopt(e, CURLOPT_NOPROXY, "*");

    if (form) {
      for (auto& [name, value] : *form) {
        // Each pair adds at least "=", so the text is empty only before the first one. The fields
        // q = "a b&c" and n = "" give "q=a%20b%26c&n=".
        if (!t->postData.empty()) t->postData += '&';
        t->postData += Escape(e, name) + "=" + Escape(e, value);
      }
      t->headers = curl_slist_append(t->headers, "Content-Type: application/x-www-form-urlencoded");
      // No waiting for "100 Continue" before the body goes out.
      t->headers = curl_slist_append(t->headers, "Expect:");
      curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->postData.size()));
      // Set once the text is complete, since a further append could move the buffer curl points
      // into.
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->postData.c_str());
    }

    // On failure the local owner frees the handle and headers. Only attached transfers enter the
    // list, which Drop and the destructor rely on when they detach them.
    if (curl_multi_add_handle(multi, e) != CURLM_OK) {
      request->Finish(WebResult::ConnectionError, 0, {}, "could not start the transfer");
      return request;
    }
    transfers.push_back(std::move(t));
    return request;
  }

  // The result belongs to curl, so it is copied and released with curl_free.
  static std::string Escape(CURL* e, const std::string& s) {
    if (s.empty()) return {};
    if (s.size() > static_cast<size_t>(INT_MAX)) return {};
    char* out = curl_easy_escape(e, s.data(), static_cast<int>(s.size()));
    if (!out) return {};
    std::string r(out);
    curl_free(out);
    return r;
  }

  // Must run before Drop, which destroys the transfer. Each path finishes the request except a
  // good image reply, which stays in progress until CollectDecoded.
  void Complete(Transfer& t, CURLcode code) {
    WebRequest& r = *t.request;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK) {
      // A body over the cap, whether its declared length (curl's file-size limit) or the bytes
      // written (sent or decompressed) gave it away.
      bool tooLarge = t.tooLarge || code == CURLE_FILESIZE_EXCEEDED;
      // The cap comes first because curl itself would report just a write error. Next comes curl's
      // detailed text, then the general text for the code.
      std::string error = tooLarge           ? std::string("response too large")
                          : t.errorBuffer[0] ? std::string(t.errorBuffer)
                                             : std::string(curl_easy_strerror(code));
      bool dataFault = tooLarge || code == CURLE_BAD_CONTENT_ENCODING || code == CURLE_WRITE_ERROR;
      r.Finish(dataFault ? WebResult::DataProcessingError : WebResult::ConnectionError, status, {},
               std::move(error));
      return;
    }
    if (status >= 400) {
      // The body of an error reply is kept, so the caller can read what the server said.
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
      // The count has already gone down, so a released request drops its image without leaving the
      // total wrong.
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

  // Decoded images are collected first, so an image downloaded in this call finishes in a later
  // one at the earliest.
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

// A single entry must meet all the conditions; an interface that is up and another that has an
// address do not add up.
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

// An image moves from the first count to the second when its download ends. Released requests
// still count until Poll lets them go.
size_t CurlHttpClient::ActiveCount() const { return impl_->transfers.size() + impl_->decoding; }

}  // namespace zv
