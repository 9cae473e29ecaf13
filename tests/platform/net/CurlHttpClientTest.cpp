#include <gtest/gtest.h>

#if __has_include(<httplib.h>)
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/CurlHttpClient.h"

namespace zv {
namespace {

// A 3 x 2 PNG whose top-left pixel is opaque red, the rest half-transparent blue.
std::string TinyPng() {
  std::vector<unsigned char> px(3 * 2 * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = 0, px[i + 1] = 0, px[i + 2] = 255, px[i + 3] = 128;
  }
  px[0] = 255, px[2] = 0, px[3] = 255;
  std::string out;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) {
        static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size);
      },
      &out, 3, 2, 4, px.data(), 3 * 4);
  return out;
}

// A web server on the loopback address, on its own thread for the length of one test.
class CurlHttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.set_tcp_nodelay(true);
    // One request per connection, so stopping never waits out an idle keep-alive.
    server_.set_keep_alive_max_count(1);
    server_.Get("/text", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello, zarvolt", "text/plain");
    });
    server_.Get("/moved",
                [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/text"); });
    server_.Get("/busy", [](const httplib::Request&, httplib::Response& res) {
      res.status = 503;
      res.set_content("try later", "text/plain");
    });
    server_.Get("/icon.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(TinyPng(), "image/png");
    });
    server_.Get("/fake.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html>not an image</html>", "image/png");
    });
    server_.Post("/form", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      postedBody_ = req.body;
      postedType_ = req.get_header_value("Content-Type");
      res.set_content("ok", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() only reaches a server that has begun listening.
    for (int i = 0; i < 10000 && !server_.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(server_.is_running());
  }

  void TearDown() override {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  // Polls from this thread, as the engine would once per frame, until the request is done.
  void Finish(WebRequest& r) {
    for (int i = 0; i < 10000 && !r.IsDone(); ++i) {
      client_.Poll();
      if (!r.IsDone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(r.IsDone()) << r.Url();
  }

  std::string PostedBody() {
    std::lock_guard<std::mutex> lock(mutex_);
    return postedBody_;
  }
  std::string PostedType() {
    std::lock_guard<std::mutex> lock(mutex_);
    return postedType_;
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  CurlHttpClient client_{CurlHttpClient::Options{true}};
  std::mutex mutex_;
  std::string postedBody_, postedType_;
};

TEST_F(CurlHttpClientTest, GetsTextFollowingRedirects) {
  for (const char* path : {"/text", "/moved"}) {
    auto r = client_.Get(Url(path));
    EXPECT_FALSE(r->IsDone());
    Finish(*r);
    EXPECT_EQ(r->Result(), WebResult::Success) << path << ": " << r->Error();
    EXPECT_EQ(r->ResponseCode(), 200);
    EXPECT_EQ(r->Text(), "hello, zarvolt");
    EXPECT_EQ(r->Error(), "");
  }
  EXPECT_EQ(client_.ActiveCount(), 0u);
}

TEST_F(CurlHttpClientTest, HttpErrorStatusIsAProtocolErrorNamedByItsStatusLine) {
  struct Case {
    const char* path;
    long code;
    const char* error;
  };
  for (const Case& c : {Case{"/nowhere", 404, "HTTP/1.1 404 Not Found"},
                        Case{"/busy", 503, "HTTP/1.1 503 Service Unavailable"}}) {
    auto r = client_.Get(Url(c.path));
    Finish(*r);
    EXPECT_EQ(r->Result(), WebResult::ProtocolError) << c.path;
    EXPECT_EQ(r->ResponseCode(), c.code);
    EXPECT_EQ(r->Error(), c.error);
  }
}

TEST_F(CurlHttpClientTest, RefusedConnectionIsAConnectionError) {
  // A bound socket that never listens: its port is ours and refuses every connection.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";

  auto get = client_.Get(url);
  auto post = client_.PostForm(url, {{"request", "ClickUpdate"}});
  Finish(*get);
  Finish(*post);
  ::close(fd);
  for (auto& r : {get, post}) {
    EXPECT_EQ(r->Result(), WebResult::ConnectionError);
    EXPECT_NE(r->Error().find("onnect"), std::string::npos) << r->Error();
  }
}

TEST_F(CurlHttpClientTest, OnlyWebAddressesAreFetched) {
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://x", "", "http:/x",
                          "javascript:alert(1)"}) {
    auto r = client_.GetTexture(url);
    ASSERT_TRUE(r->IsDone()) << url;  // at once, before any poll
    EXPECT_EQ(r->Result(), WebResult::ConnectionError) << url;
    EXPECT_EQ(r->Error(), "unsupported URL");
  }
  EXPECT_EQ(client_.ActiveCount(), 0u);
}

TEST_F(CurlHttpClientTest, FormGoesOutEncodedInTheGivenOrder) {
  auto r = client_.PostForm(Url("/form"), {{"request", "NewRequest"},
                                           {"city", "São Paulo"},
                                           {"z", "a&b=c"},
                                           {"a", "100%+ok"},
                                           {"Lat", ""},
                                           {"odd name", "x/y?#"}});
  Finish(*r);
  ASSERT_EQ(r->Result(), WebResult::Success) << r->Error();
  EXPECT_EQ(r->Text(), "ok");
  EXPECT_EQ(PostedType(), "application/x-www-form-urlencoded");
  EXPECT_EQ(PostedBody(),
            "request=NewRequest&city=S%C3%A3o%20Paulo&z=a%26b%3Dc&a=100%25%2Bok&Lat=&"
            "odd%20name=x%2Fy%3F%23");
}

TEST_F(CurlHttpClientTest, ImageArrivesAsAnRgbaTexture) {
  auto r = client_.GetTexture(Url("/icon.png"));
  Finish(*r);
  ASSERT_EQ(r->Result(), WebResult::Success) << r->Error();
  ASSERT_NE(r->GetTexture(), nullptr);
  const Texture& t = *r->GetTexture();
  EXPECT_EQ(t.width, 3);
  EXPECT_EQ(t.height, 2);
  ASSERT_EQ(t.rgba.size(), 3u * 2u * 4u);
  EXPECT_EQ(std::vector<unsigned char>(t.rgba.begin(), t.rgba.begin() + 8),
            (std::vector<unsigned char>{255, 0, 0, 255, 0, 0, 255, 128}));
}

TEST_F(CurlHttpClientTest, NonImageIsADataProcessingErrorAndErrorPagesAreNotDecoded) {
  auto fake = client_.GetTexture(Url("/fake.png"));
  auto missing = client_.GetTexture(Url("/missing.png"));
  Finish(*fake);
  Finish(*missing);
  EXPECT_EQ(fake->Result(), WebResult::DataProcessingError);
  EXPECT_FALSE(fake->Error().empty());
  EXPECT_EQ(fake->GetTexture(), nullptr);
  EXPECT_EQ(missing->Result(), WebResult::ProtocolError);
  EXPECT_EQ(missing->Error(), "HTTP/1.1 404 Not Found");
}

TEST_F(CurlHttpClientTest, ReleasedRequestReportsNothingMore) {
  auto released = client_.Get(Url("/text"));
  auto kept = client_.Get(Url("/text"));
  released->Dispose();
  Finish(*kept);
  for (int i = 0; i < 20; ++i) client_.Poll();
  EXPECT_FALSE(released->IsDone());
  EXPECT_EQ(client_.ActiveCount(), 0u);
}

}  // namespace
}  // namespace zv

#endif  // __has_include(<httplib.h>)
