#pragma once
// An engine on the headless backends for the fuzz targets: in-memory preferences, no sound, the
// stand-in ads network, a recording link opener, no network, the game's own assets.
#include <memory>

#include "app/Registration.h"
#include "platform/adsdk/StandInAdsSdk.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/engine/Engine.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlOpener.h"
#include "platform/prefs/MemoryPrefStore.h"

namespace zv::fuzz {

inline std::unique_ptr<Engine> MakeEngine(MemoryPrefStore** prefs = nullptr) {
  EngineConfig cfg;
  cfg.assetDir = ZV_ASSET_DIR;
  auto p = std::make_unique<MemoryPrefStore>();
  if (prefs) *prefs = p.get();
  cfg.prefs = std::move(p);
  cfg.audio = std::make_unique<NullAudioDevice>();
  cfg.ads = std::make_unique<ads::StandInAdsSdk>();
  cfg.links = std::make_unique<RecordingUrlOpener>();
  cfg.web = std::make_unique<OfflineHttpClient>();
  auto engine = std::make_unique<Engine>(DefaultRegistry(), std::move(cfg));
  engine->GetLog().SetCapture(false);  // a long run would keep every line otherwise
  return engine;
}

}  // namespace zv::fuzz
