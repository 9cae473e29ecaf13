// The manager on the real web client, against servers on 127.0.0.1.
#include <gtest/gtest.h>

#if __has_include(<httplib.h>)
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "platform/net/CurlHttpClient.h"
#include "platform/ui/Widgets.h"
#include "promotion/CPManager.h"

namespace zv {
namespace {

// Both the Menu and the Game scene are loaded from this text, so the second load brings a second
// CPManager along.
constexpr const char* kScene = R"({"objects": [{"name": "Promo",
    "components": [{"type": "CPManager"}], "children": [{"name": "Panel", "active": false,
    "children": [{"name": "Icon", "components": [{"type": "Image"}]}]}]}]})";

// A 1 x 1 opaque white PNG.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01"
    "\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0b\x49\x44\x41\x54"
    "\x78\x9c\x63\xf8\x0f\x04\x00\x09\xfb\x03\xfd\xfb\x5e\x6b\x2b\x00\x00\x00\x00\x49"
    "\x45\x4e\x44\xae\x42\x60\x82",
    68);

TEST(CPManagerOnTheWebClient, OnlyANetworkUpAtTheFirstStartRunsTheChain) {
  for (bool upAtStart : {true, false}) {
    SCOPED_TRACE(upAtStart ? "network up at start" : "network up only later");
    httplib::Server server;
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(1);
    // Atomic because the handlers count on the server's threads while the test thread reads the
    // total.
    std::atomic<int> hits{0};
    server.Get("/json", [&](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.set_content(R"({"city": "Lyon"})", "application/json");
    });
    server.Post("/cp/cp_manager.php", [&](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.set_content("com.other.game", "text/plain");
    });
    server.Get("/cp/icons/com.other.game.png",
               [&](const httplib::Request&, httplib::Response& res) {
                 ++hits;
                 res.set_content(kPng, "image/png");
               });
    // Binding comes before listening because the chosen port is needed for the URLs below.
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // However the case ends, the server stops before it goes.
    struct Stop {
      httplib::Server& server;
      std::thread& thread;
      // stop() makes the listening call return, so it must come before join(), which would
      // otherwise wait forever. This also runs when an ASSERT leaves early, where destroying a
      // thread not yet joined would end the process. The engine is declared later and so is
      // destroyed before the server stops.
      ~Stop() {
        server.stop();
        thread.join();
      }
    } stop{server, thread};

    // The network as the client sees it: loopback only, then a card that comes up.
    auto up = std::make_shared<std::atomic<bool>>(upAtStart);
    CurlHttpClient::Options options;
    options.disableProxy = true;
    // Captures the shared pointer by value, so every copy of the function sees the flag change
    // made after the first frame.
    options.interfaces = [up] {
      std::vector<NetInterface> list{{"lo", true, true, true}};
      if (*up) list.push_back({"eth0", false, true, true});
      return list;
    };
    EngineConfig cfg;
    cfg.assetDir = ZV_SOURCE_DIR "/assets";
    cfg.web = std::make_unique<CurlHttpClient>(options);
    std::string base = "http://127.0.0.1:" + std::to_string(port);
    cfg.settings.geoLookupUrl = base + "/json";
    cfg.settings.promotionServerBase = base;
    auto made = test::MakeEngine(std::move(cfg));
    Engine& engine = *made;
    ASSERT_TRUE(engine.LoadSceneFromJson("Menu", Json::parse(kScene), "Menu.json"));
    // This frame runs before the flag is set, so in the second case the manager starts while only
    // "lo" is listed.
    engine.RunFrames(1);
    *up = true;

    // Taken while Menu is the only scene loaded, and still used after Game loads, so the checks at
    // the end look at the first manager.
    auto* m = engine.Statics<CPManagerStatics>().instance.Get();
    ASSERT_NE(m, nullptr);
    // Long enough for the whole chain on a loaded machine; then a later scene's copy.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(upAtStart ? 20 : 1);
    // With the network up this ends as soon as the chain is done, 20 seconds being just the
    // ceiling. In the other case it runs the full second, since nothing should become available.
    while (!m->IsCPAvailable() && std::chrono::steady_clock::now() < until) {
      engine.RunFrames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(engine.LoadSceneFromJson("Game", Json::parse(kScene), "Game.json"));
    // Gives the second scene's copy at least 100 ms of frames in which a wrongly started chain
    // would show up as extra hits.
    for (int i = 0; i < 100; ++i) {
      engine.RunFrames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(m->IsCPAvailable(), upAtStart);
    // Three hits are one each for the lookup, the POST and the icon. A repeated chain would push
    // the count above 3, and without a network at the start not even the lookup may go out.
    EXPECT_EQ(hits.load(), upAtStart ? 3 : 0);
  }
}

}  // namespace
}  // namespace zv

#endif  // __has_include(<httplib.h>)
