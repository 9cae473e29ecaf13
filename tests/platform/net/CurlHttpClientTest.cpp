/*
 * Runs the curl client against a real HTTP server on the loopback address, and against ports that
 * refuse or stay silent. The fixture starts the server on its own thread, a test makes requests
 * and then polls the client from the test thread until they are done, so what the handlers share
 * with the tests goes through a mutex or an atomic. The helpers at the top build images and
 * compressed streams byte by byte, because ordinary encoders would not write such false sizes or
 * extreme ratios. Without the httplib header nothing here is compiled.
 */
#include <gtest/gtest.h>

#if __has_include(<httplib.h>)
#include <httplib.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/CurlHttpClient.h"

namespace zv {
namespace {

// A 3 x 2 PNG whose top-left pixel is opaque red, the rest half-transparent blue.
std::string TinyPng() {
  // Four bytes per pixel, 24 in all. The loop makes every pixel half-transparent blue, and then
  // the first is turned red by changing three of its bytes; its green is already 0.
  std::vector<unsigned char> px(3 * 2 * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = 0, px[i + 1] = 0, px[i + 2] = 255, px[i + 3] = 128;
  }
  px[0] = 255, px[2] = 0, px[3] = 255;
  std::string out;
  // The encoder hands over its output piece by piece, and the context pointer carries the string
  // to append to. The last argument is the length of a row in bytes, 3 pixels of 4.
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) {
        static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size);
      },
      &out, 3, 2, 4, px.data(), 3 * 4);
  return out;
}

// A valid PNG of one flat colour, so even 1024 x 1024 pixels pack into a small file. The width is
// widened before multiplying so that the size is not computed in int.
std::string PngOf(int w, int h) {
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4, 200);
  std::string out;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) {
        static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size);
      },
      &out, w, h, 4, px.data(), w * 4);
  return out;
}

// Like PngOf but with three bytes per pixel, as JPEG has no alpha. The first 90 is the grey value
// and the last one the encoder's quality.
std::string JpegOf(int w, int h) {
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 3, 90);
  std::string out;
  stbi_write_jpg_to_func(
      [](void* ctx, void* data, int size) {
        static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size);
      },
      &out, w, h, 3, px.data(), 90);
  return out;
}

// Most significant byte first, as PNG stores its lengths, sizes and checksums: 1024 becomes the
// bytes 0, 0, 4, 0.
std::string Be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// A PNG chunk with its CRC-32 (of the type and the data), as decoders check it.
std::string PngChunk(const std::string& type, const std::string& data) {
  std::uint32_t crc = 0xffffffffu;
  for (unsigned char c : type + data) {
    crc ^= c;
    // One bit per turn: 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so
    // the polynomial is mixed in only when a one is shifted out.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
  }
  // The length covers the data alone, while the checksum covers the type as well. The checksum is
  // inverted at the end, as the standard asks.
  return Be32(static_cast<std::uint32_t>(data.size())) + type + data + Be32(~crc);
}

// Just a PNG signature and an IHDR chunk claiming a size (8-bit RGBA): no pixel data at all.
std::string PngHeaderOnly(std::uint32_t w, std::uint32_t h) {
  // The second string needs its length given, since it holds zero bytes at which a plain C string
  // would end. 4 + 4 + 5 bytes make up the 13 of an IHDR chunk.
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         PngChunk("IHDR", Be32(w) + Be32(h) + std::string("\x08\x06\x00\x00\x00", 5));
}

// The process's peak resident memory so far, in KB.
long PeakRssKb() {
  // A high-water mark that does not fall when memory is freed. A difference of two readings
  // therefore shows only growth beyond the earlier peak. Linux gives it in KB.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A 1 x 1 PNG whose pixel data deflates from `unpacked` zero bytes: a fixed-Huffman block of
// one literal and then copies of 258 bytes at distance 1, 13 bits each (about 160 to 1).
std::string PngBomb(size_t unpacked) {
  std::string z("\x78\x01", 2);
  std::uint32_t bits = 0;
  int count = 0;
  auto put = [&](std::uint32_t value, int n) {  // deflate packs bits from the low end
    // Fewer than 8 bits are left over after each call, so adding the few bits of the next value
    // cannot overflow the 32.
    bits |= value << count;
    count += n;
    while (count >= 8) {
      z += static_cast<char>(bits & 0xff);
      bits >>= 8;
      count -= 8;
    }
  };
  auto code = [&](std::uint32_t c, int n) {  // Huffman codes go most significant bit first
    for (int i = n - 1; i >= 0; --i) put((c >> i) & 1, 1);
  };
  put(1, 1);      // last block
  put(1, 2);      // fixed Huffman codes
  code(0x30, 8);  // literal 0: the row's filter byte
  // The literal is one byte and each copy adds 258, so the size is rounded down to what whole
  // copies give. For 300 MB that is 1,219,274 copies, 107 bytes short, which is of no matter here.
  size_t copies = (unpacked - 1) / 258;
  for (size_t i = 0; i < copies; ++i) {
    code(0xc5, 8);  // length 258
    // Distance 1 repeats the byte just written, so each copy stretches the run of zeros.
    code(0, 5);     // distance 1
  }
  code(0, 7);  // end of block
  // Fills up the last byte with zero bits, because the checksum after it starts on a whole byte.
  if (count) put(0, 8 - count);
  // Adler-32 without going over the data: for zero bytes the low sum stays at its starting 1, and
  // the high sum grows by 1 per byte, so it is the byte count modulo 65521.
  const std::uint32_t adler = static_cast<std::uint32_t>(((1 + 258 * copies) % 65521) << 16 | 1);
  z += Be32(adler);
  // One RGBA pixel needs a filter byte and four more, five in all; everything the stream unpacks
  // to after that is surplus.
  return PngHeaderOnly(1, 1) + PngChunk("IDAT", z) + PngChunk("IEND", "");
}

// A JPEG start and a baseline frame header claiming w x h.
std::string JpegHeaderOnly(std::uint32_t w, std::uint32_t h) {
  // The literal is split around ab because those letters are hex digits and would otherwise be
  // taken into the escape before them. It contains zero bytes, so its length of 13 is given as
  // well.
  std::string s(
      "\xff\xd8\xff\xe0\x00\x04"
      "ab"
      "\xff\xc0\x00\x11\x08",
      13);
  // A frame header gives the height before the width, in two bytes each, so neither may be above
  // 65535.
  s += static_cast<char>(h >> 8), s += static_cast<char>(h), s += static_cast<char>(w >> 8);
  s += static_cast<char>(w);
  s += std::string(12, '\x01');
  return s;
}

// `n` zero bytes as a gzip stream of fixed-Huffman matches: about 13 bits per 258 bytes.
std::string GzipZeros(std::uint32_t n) {
  // The gzip header has zero bytes in it, so its length of 10 must be given.
  std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  std::uint32_t acc = 0;
  int used = 0;
  // Takes the value's lowest bit first and writes a byte out whenever eight have gathered.
  auto bits = [&](std::uint32_t v, int count) {
    for (int i = 0; i < count; ++i) {
      acc |= ((v >> i) & 1u) << used;
      if (++used == 8) out += static_cast<char>(acc), acc = 0, used = 0;
    }
  };
  auto code = [&](std::uint32_t c, int len) {  // Huffman codes go most significant bit first
    for (int i = len - 1; i >= 0; --i) bits((c >> i) & 1u, 1);
  };
  bits(1, 1);     // final block
  bits(1, 2);     // fixed codes
  code(0x30, 8);  // literal 0
  // The first zero is already out as a literal, so n must be at least 1, or this would wrap round
  // to a huge count.
  std::uint32_t left = n - 1;
  for (; left >= 258; left -= 258) {
    code(0xc5, 8);  // length 258
    code(0, 5);     // distance 1
  }
  // Single literals make up the rest, so the length is exactly n, which the test at the cap
  // depends on. For 16 MB there are 65,027 copies and 249 literals here.
  for (; left > 0; --left) code(0x30, 8);
  code(0, 7);  // end of block
  if (used) out += static_cast<char>(acc);
  // A table that does a whole byte per step, since the checksum runs over 16 or 32 million bytes;
  // the loop in PngChunk takes eight steps for each.
  std::uint32_t table[256];
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  std::uint32_t crc = 0xffffffffu;
  // The data byte is always zero, which is why nothing but the running value picks the table
  // entry.
  for (std::uint32_t i = 0; i < n; ++i) crc = table[(crc ^ 0u) & 0xff] ^ (crc >> 8);
  crc ^= 0xffffffffu;
  // The gzip trailer is the checksum and then the unpacked length, both least significant byte
  // first, the reverse of Be32.
  for (std::uint32_t v : {crc, n})
    for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
  return out;
}

constexpr size_t kCap = 16u << 20;  // the client's body cap

// A port on 127.0.0.1 that takes connections into its backlog and never answers one.
struct SilentListener {
  // The port in the zeroed address is 0, which lets the system choose a free one; getsockname then
  // tells which. No accept follows, yet the system completes up to the backlog's worth of
  // connections by itself, so a client connects and then waits for an answer.
  SilentListener() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd, 8);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  ~SilentListener() { ::close(fd); }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }
  int fd = -1;
  int port = 0;
};

// A web server on the loopback address, on its own thread for the length of one test.
class CurlHttpClientTest : public ::testing::Test {
 protected:
  // The handlers are all in place before the server starts listening. They run on the server's
  // threads and not on the test's.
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
    // Each address redirects to the next number, so the chain has no end of its own and the
    // counter tells how far the client followed it.
    server_.Get(R"(/loop/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      ++loopHits_;
      res.set_redirect("/loop/" + std::to_string(std::stoi(req.matches[1]) + 1));
    });
    server_.Get("/to-ftp", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("ftp://127.0.0.1:" + std::to_string(port_) + "/text");
    });
    server_.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("file:///etc/hostname");
    });
    // One byte over the cap, and the length is announced in the header, so it is known before the
    // body comes.
    server_.Get("/big-declared", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(kCap + 1, 'x'), "text/plain");
    });
    server_.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
      // A chunked body announces no length, so its size shows only as it arrives. The provider
      // stops by itself once it is past twice the cap.
      res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
        if (offset > 2 * kCap) return false;
        std::string chunk(1u << 20, 'y');
        return sink.write(chunk.data(), chunk.size());
      });
    });
    server_.Get("/bomb", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Encoding", "gzip");
      // 32 MB of zeros pack into about 211 KB, so the announced length is far below the cap and
      // only the unpacked size goes over it.
      res.set_content(GzipZeros(2 * kCap), "text/plain");
    });
    server_.Get("/just-under", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Encoding", "gzip");
      // Exactly at the cap, the largest body that must still arrive.
      res.set_content(GzipZeros(kCap), "text/plain");
    });
    // Everything is sent as image/png, JPEG files and junk included, so the client has to go by
    // the bytes and not by the stated type.
    server_.Get(R"(/img/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = images_.find(req.matches[1]);
      if (it == images_.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second, "image/png");
    });
    server_.Post("/form", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      postedBody_ = req.body;
      postedType_ = req.get_header_value("Content-Type");
      res.set_content("ok", "text/plain");
    });
    // Binding comes before the thread starts, so the port is known on this thread and connections
    // to it can already queue.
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
    // The thread must be joined before the fixture goes, as the handlers use its members. It was
    // not started if SetUp gave up at the port check, hence the test.
    if (thread_.joinable()) thread_.join();
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  // Polls from this thread, as the engine would once per frame, until the request is done.
  void Finish(WebRequest& r) {
    // The limit is there so that a request which does not end fails its test and does not hang the
    // run.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!r.IsDone() && std::chrono::steady_clock::now() < giveUp) {
      client_.Poll();
      if (!r.IsDone()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // A failed assertion leaves only this method, and the calling test goes on with its next line.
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
  void Serve(const std::string& name, std::string bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    images_[name] = std::move(bytes);
  }

  // Guards the posted form and the images, which the handlers use on server threads while the test
  // reads or fills them.
  std::mutex mutex_;
  std::string postedBody_, postedType_;
  std::map<std::string, std::string> images_;
  std::atomic<int> loopHits_{0};
};

TEST_F(CurlHttpClientTest, GetsTextFollowingRedirects) {
  for (const char* path : {"/text", "/moved"}) {
    auto r = client_.Get(Url(path));
    // A request to a fetchable address cannot be done yet, since results are delivered by polling
    // and no poll has happened.
    EXPECT_FALSE(r->IsDone());
    Finish(*r);
    EXPECT_EQ(r->Result(), WebResult::Success) << path << ": " << r->Error();
    EXPECT_EQ(r->ResponseCode(), 200);
    EXPECT_EQ(r->Text(), "hello, zarvolt");
    EXPECT_EQ(r->Error(), "");
  }
  EXPECT_EQ(client_.ActiveCount(), 0u);
}

// An answer did arrive, so this is a protocol error and not a connection error, and the status
// code is still reported. The error text is the status line as the server sent it.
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
  // The socket stays bound until both requests are over, so that no other program can take the
  // port and answer in the meantime.
  Finish(*get);
  Finish(*post);
  ::close(fd);
  for (auto& r : {get, post}) {
    EXPECT_EQ(r->Result(), WebResult::ConnectionError);
    // Leaves out the first letter, so that the check holds for both Connect and connect in curl's
    // wording.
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
  // A space becomes %20 and not a plus, a real plus becomes %2B, and the letter ã becomes its two
  // UTF-8 bytes. A field without a value keeps its name and equals sign, and z stays ahead of a
  // because nothing is sorted.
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
  // The first two pixels settle the channel order and the alpha: the second keeps its full blue of
  // 255 beside an alpha of 128, so colours are not multiplied by alpha.
  EXPECT_EQ(std::vector<unsigned char>(t.rgba.begin(), t.rgba.begin() + 8),
            (std::vector<unsigned char>{255, 0, 0, 255, 0, 0, 255, 128}));
}

// The first answer has status 200 and claims to be a PNG, so only decoding it can fail. The second
// is a 404, whose status decides the result before its body is looked at as an image.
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
  // Let go while still under way: from here on the request must not turn done, although the client
  // polls on.
  released->Dispose();
  Finish(*kept);
  // Further polls after the other request has finished give a late answer to the released one the
  // chance to show.
  for (int i = 0; i < 20; ++i) client_.Poll();
  EXPECT_FALSE(released->IsDone());
  EXPECT_EQ(client_.ActiveCount(), 0u);
}

TEST_F(CurlHttpClientTest, BodiesOverTheCapAreRefusedHoweverTheyComeAndAFullOneArrives) {
  // The three ways to be too big: by announced length, by what has arrived, and by what it unpacks
  // to.
  for (const char* path : {"/big-declared", "/big-chunked", "/bomb"}) {
    auto r = client_.Get(Url(path));
    Finish(*r);
    EXPECT_EQ(r->Result(), WebResult::DataProcessingError) << path;
    EXPECT_EQ(r->Error(), "response too large") << path;
    // No part of the body is handed out, not even what came in before the limit was reached.
    EXPECT_EQ(r->Text(), "") << path;
  }
  // Exactly at the cap after decompression: the whole body.
  auto full = client_.Get(Url("/just-under"));
  Finish(*full);
  ASSERT_EQ(full->Result(), WebResult::Success) << full->Error();
  EXPECT_EQ(full->Text(), std::string(kCap, '\0'));
  EXPECT_EQ(client_.ActiveCount(), 0u);
}

TEST_F(CurlHttpClientTest, RedirectsStayOnTheWebAndEndAfterTen) {
  // The first answer comes over HTTP and names another scheme, so the check on the address first
  // asked for is not enough; the redirect target needs one too.
  for (const char* path : {"/to-ftp", "/to-file"}) {
    auto r = client_.Get(Url(path));
    Finish(*r);
    EXPECT_EQ(r->Result(), WebResult::ConnectionError) << path;
    EXPECT_NE(r->Error().find("not supported"), std::string::npos) << path << ": " << r->Error();
    EXPECT_EQ(r->Text(), "");
  }
  auto loop = client_.Get(Url("/loop/0"));
  Finish(*loop);
  EXPECT_EQ(loop->Result(), WebResult::ConnectionError);
  // Matches one word only, since the rest of the message is curl's own wording.
  EXPECT_NE(loop->Error().find("redirects"), std::string::npos) << loop->Error();
  EXPECT_EQ(loopHits_.load(), 11);  // the first request and ten redirects
}

// The size limit is tried from both sides and in both directions: 1024 x 1024 passes, while 1025 x
// 1 and 1 x 1025 are refused though they have few pixels. The rest are broken or false files, each
// with its own reason.
TEST_F(CurlHttpClientTest, IconsArePngOrJpegOfAtMost1024SquareCheckedBeforeDecoding) {
  struct Case {
    const char* name;
    std::string bytes;
    int width;          // 0: refused
    const char* error;  // when refused
  };
  const std::string tooLarge = "Cannot decode the image: too large (";
  const Case cases[] = {
      {"max.png", PngOf(1024, 1024), 1024, ""},
      {"small.jpg", JpegOf(8, 5), 8, ""},
      {"wide.png", PngOf(1025, 1), 0,
       "Cannot decode the image: too large (1025 x 1 pixels, at most 1024 x 1024)"},
      {"tall.jpg", JpegOf(1, 1025), 0,
       "Cannot decode the image: too large (1 x 1025 pixels, at most 1024 x 1024)"},
      // Headers alone: refused by their stated size, nothing allocated for the pixels.
      {"huge.png", PngHeaderOnly(20000, 20000), 0,
       "Cannot decode the image: too large (20000 x 20000 pixels, at most 1024 x 1024)"},
      {"huge-jpeg.png", JpegHeaderOnly(60000, 60000), 0,
       "Cannot decode the image: too large (60000 x 60000 pixels, at most 1024 x 1024)"},
      {"hdr.png", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 4096 +X 4096\n" + std::string(64, 'x'),
       0, "Cannot decode the image: not a PNG or JPEG image"},
      {"gif.png", "GIF89a\x01\x00\x01\x00\x00\x00\x00;", 0,
       "Cannot decode the image: not a PNG or JPEG image"},
      {"zero.png", PngHeaderOnly(0, 16), 0, "Cannot decode the image: broken header"},
      {"cut.png", PngOf(64, 64).substr(0, 40), 0, nullptr},  // stb's own reason
      // 2 MB that unpack to 300 MB past the one row: the pixel is read, the rest never held.
      {"bomb.png", PngBomb(300u << 20), 1, ""},
      // A Huffman table of more than 256 codes: it wrote past stb's tables (found by fuzz_image).
      {"huffman.jpg",
       [] {
         std::ifstream in(ZV_SOURCE_DIR "/fuzz/corpus/image/dht-overflow.jpg", std::ios::binary);
         return std::string(std::istreambuf_iterator<char>(in), {});
       }(),
       0, "Cannot decode the image: Bogus Huffman table definition"},
      {"crc.png",
       [] {
         std::string png = PngOf(4, 4);
         // 8 bytes of signature, 4 of length, 4 of type and 13 of data come before it, so byte 29
         // is the first of the checksum.
         png[29] ^= 1;  // the IHDR chunk's CRC
         return png;
       }(),
       0, "Cannot decode the image: IHDR: CRC error"},
      {"empty.png", "", 0, "Cannot decode the image: not a PNG or JPEG image"},
  };
  for (const Case& c : cases) Serve(c.name, c.bytes);
  // Read after the test files have been built and stored, so that the memory used to make them
  // does not count as the client's.
  const long peakBefore = PeakRssKb();
  std::vector<std::shared_ptr<WebRequest>> requests;
  // All are started before the first is waited for, so they are under way together, and polling
  // for one moves the others along too.
  for (const Case& c : cases) requests.push_back(client_.GetTexture(Url("/img/") + c.name));
  for (size_t i = 0; i < requests.size(); ++i) {
    const Case& c = cases[i];
    WebRequest& r = *requests[i];
    Finish(r);
    if (c.width) {
      ASSERT_EQ(r.Result(), WebResult::Success) << c.name << ": " << r.Error();
      ASSERT_NE(r.GetTexture(), nullptr);
      EXPECT_EQ(r.GetTexture()->width, c.width) << c.name;
      // Four bytes per pixel even for the JPEG, which has three channels in the file: 8 x 5 pixels
      // must give 160 bytes.
      EXPECT_EQ(r.GetTexture()->rgba.size(),
                static_cast<size_t>(r.GetTexture()->width) * r.GetTexture()->height * 4);
      continue;
    }
    EXPECT_EQ(r.Result(), WebResult::DataProcessingError) << c.name;
    EXPECT_EQ(r.GetTexture(), nullptr) << c.name;
    // A row without an exact text checks only how the message begins.
    if (c.error)
      EXPECT_EQ(r.Error(), c.error) << c.name;
    else
      EXPECT_EQ(r.Error().rfind("Cannot decode the image: ", 0), 0u) << c.name << ": " << r.Error();
  }
  EXPECT_EQ(client_.ActiveCount(), 0u);
  // The bomb alone once took 512 MB; every decode here together needs a few.
  EXPECT_LT(PeakRssKb() - peakBefore, 128 * 1024);
}

// The requests are held outside the inner block and the client inside it, so that what becomes of
// them when the client is destroyed can be seen afterwards.
TEST_F(CurlHttpClientTest, HungServerLeavesTheRequestWaitingUntilTheClientGoes) {
  SilentListener silent;
  std::shared_ptr<WebRequest> text, icon, form;
  {
    CurlHttpClient client(CurlHttpClient::Options{true});
    text = client.Get(silent.Url("/json"));
    icon = client.GetTexture(silent.Url("/icon.png"));
    form = client.PostForm(silent.Url("/cp/cp_manager.php"), {{"request", "NewRequest"}});
    // Every poll comes back while the server keeps silent: a poll never waits for it.
    for (int i = 0; i < 200; ++i) {
      client.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A silent server brings no result and no timeout in this span: all three are still counted as
    // active.
    EXPECT_EQ(client.ActiveCount(), 3u);
    for (auto& r : {text, icon, form}) EXPECT_FALSE(r->IsDone());
    // Other requests meanwhile go their own way.
    auto other = client.Get(Url("/text"));
    // The other server must be served by the same client within about ten seconds while three
    // connections hang.
    for (int i = 0; i < 10000 && !other->IsDone(); ++i) {
      client.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(other->Result(), WebResult::Success);
    text->Dispose();  // let go: it reports nothing, not even the abort
  }
  EXPECT_FALSE(text->IsDone());
  // Those not let go are told of the end: destroying the client finishes them as connection
  // errors, so nobody waits on them for good.
  for (auto& r : {icon, form}) {
    EXPECT_EQ(r->Result(), WebResult::ConnectionError);
    EXPECT_EQ(r->Error(), "Request aborted");
  }
}

TEST(CurlHttpClientReachability, AnyInterfaceUpWithAnAddressButLoopbackCounts) {
  struct Case {
    std::vector<NetInterface> interfaces;
    bool loopbackIsNetwork;
    Reachability expected;
  };
  // After the name come three flags: whether it is loopback, whether it is up, and whether it has
  // an address. The four samples differ in these alone, and only eth counts under the ordinary
  // rule.
  const NetInterface lo{"lo", true, true, true};
  const NetInterface eth{"eth0", false, true, true};
  const NetInterface down{"eth1", false, false, true};
  const NetInterface bare{"wlan0", false, true, false};  // up, but no IP address yet
  // The last row has loopback allowed but down, so the permission lifts only the rule about
  // loopback and not the need to be up.
  const Case cases[] = {
      {{}, false, Reachability::NotReachable},
      {{lo}, false, Reachability::NotReachable},
      {{lo, down, bare}, false, Reachability::NotReachable},
      {{lo, down, eth}, false, Reachability::ReachableViaLocalAreaNetwork},
      {{lo}, true, Reachability::ReachableViaLocalAreaNetwork},
      {{NetInterface{"lo", true, false, true}}, true, Reachability::NotReachable},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReachabilityOf(c.interfaces, c.loopbackIsNetwork), c.expected)
        << c.interfaces.size() << " interfaces, loopback counts: " << c.loopbackIsNetwork;
  }
  // The client asks its interface source every time: the answer follows the network.
  std::vector<NetInterface> now{lo};
  CurlHttpClient::Options options;
  options.interfaces = [&] { return now; };
  CurlHttpClient client(options);
  EXPECT_EQ(client.InternetReachability(), Reachability::NotReachable);
  // Changing the list without touching the client is the point: an answer remembered from the
  // first call would now be wrong.
  now.push_back(eth);
  EXPECT_EQ(client.InternetReachability(), Reachability::ReachableViaLocalAreaNetwork);
}

}  // namespace
}  // namespace zv

#endif  // __has_include(<httplib.h>)
