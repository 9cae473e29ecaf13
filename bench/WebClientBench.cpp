// What an icon from the promotion server costs the frame that receives it, next to what
// decoding the same image on the frame would cost.
#if __has_include(<httplib.h>)
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "app/Registration.h"
#include "platform/adsdk/StandInAdsSdk.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/engine/Engine.h"
#include "platform/net/CurlHttpClient.h"
#include "platform/net/UrlOpener.h"
#include "platform/prefs/MemoryPrefStore.h"
#include "promotion/CPManager.h"

namespace zv {
namespace {

// The largest icon accepted, 1024 x 1024, of noise so that it compresses (and decodes) badly.
std::string NoisePng() {
  std::vector<unsigned char> px(1024 * 1024 * 4);
  std::uint32_t x = 12345;
  for (auto& p : px) {
    x = x * 1664525u + 1013904223u;
    p = static_cast<unsigned char>(x >> 24);
  }
  std::string out;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) {
        static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size);
      },
      &out, 1024, 1024, 4, px.data(), 1024 * 4);
  return out;
}

double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

const std::string& Icon() {
  static const std::string png = NoisePng();
  return png;
}

void BM_DecodeLargestIconOnItsOwn(benchmark::State& state) {
  const auto* data = reinterpret_cast<const stbi_uc*>(Icon().data());
  for (auto _ : state) {
    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load_from_memory(data, static_cast<int>(Icon().size()), &w, &h, &n, 4);
    benchmark::DoNotOptimize(px);
    stbi_image_free(px);
  }
}
BENCHMARK(BM_DecodeLargestIconOnItsOwn)->Unit(benchmark::kMillisecond);

// The whole promotion chain against servers on 127.0.0.1, frame by frame; reports the longest
// frame (max_frame_ms) and the frame that put the icon on the panel (icon_frame_ms), in main-thread
// CPU time.
void BM_PromotionChainLongestFrame(benchmark::State& state) {
  httplib::Server server;
  server.set_tcp_nodelay(true);
  server.Get("/json", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"city": "Lyon"})", "application/json");
  });
  server.Post("/cp/cp_manager.php", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("com.other.game", "text/plain");
  });
  server.Get("/cp/icons/com.other.game.png", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(Icon(), "image/png");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  const Json scene = Json::parse(R"({"objects": [{"name": "Promo",
      "components": [{"type": "CPManager"}], "children": [{"name": "Panel", "active": false,
      "children": [{"name": "Icon", "components": [{"type": "Image"}]}]}]}]})");

  double longest = 0, iconFrame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    EngineConfig cfg;
    cfg.assetDir = ZV_ASSET_DIR;
    CurlHttpClient::Options options;
    options.disableProxy = true;
    options.loopbackIsNetwork = true;
    cfg.web = std::make_unique<CurlHttpClient>(options);
    cfg.settings.geoLookupUrl = base + "/json";
    cfg.settings.promotionServerBase = base;
    cfg.prefs = std::make_unique<MemoryPrefStore>();
    cfg.audio = std::make_unique<NullAudioDevice>();
    cfg.ads = std::make_unique<ads::StandInAdsSdk>();
    cfg.links = std::make_unique<RecordingUrlOpener>();
    Engine engine(DefaultRegistry(), std::move(cfg));
    engine.GetLog().SetCapture(false);
    engine.LoadSceneFromJson("Menu", scene, "Menu.json");
    state.ResumeTiming();
    CPManager* m = nullptr;
    for (int i = 0; i < 20000 && !(m && m->IsCPAvailable()); ++i) {
      // Thread CPU time: on a busy machine wall time also counts the frames spent descheduled.
      double t0 = ThreadMs();
      engine.Frame(1.0f / 60.0f);
      double ms = ThreadMs() - t0;
      longest = std::max(longest, ms);
      m = engine.Statics<CPManagerStatics>().instance.Get();
      if (m && m->IsCPAvailable()) iconFrame = std::max(iconFrame, ms);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!m || !m->IsCPAvailable()) state.SkipWithError("the icon never arrived");
  }
  state.counters["max_frame_ms"] = longest;
  state.counters["icon_frame_ms"] = iconFrame;
  server.stop();
  thread.join();
}
BENCHMARK(BM_PromotionChainLongestFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace zv
#endif  // __has_include(<httplib.h>)
