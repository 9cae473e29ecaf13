#pragma once
// The cross-promotion manager: one per run, kept across scene loads with its panel. At its first
// start, when the network is reachable, it looks up the player's rough location, asks the
// promotion server which app to promote and puts that app's icon on the panel; a tap on the icon
// opens the app's store listing and reports the click.
#include <optional>
#include <string>

#include "platform/engine/Engine.h"

namespace zv {

class CPManager;

// The per-engine "static" of the manager: the first live one, cleared when it is destroyed.
struct CPManagerStatics {
  WeakRef<CPManager> instance;
};

class CPManager : public Component {
 public:
  enum class platform { Android = 0, iOS = 1 };

  static void Describe(TypeBuilder<CPManager>& t);
  CPManager() = default;
  CPManager(const CPManager&) = default;

  void OnCreate() override;
  void OnStart() override;
  void OnDestroy() override;

  // Button operations.
  void showCp();
  void HideCp();
  void OnCPIconClick();

  // Read-outs for tools and tests.
  bool IsCPAvailable() const { return CPAvailable; }
  const std::optional<std::string>& GetSelectedIdentifier() const { return SelectedIdentifier; }
  platform GetPlatform() const { return Platform; }

 private:
  void LoadPromotion();
  Routine GetLocation(std::string uri);
  Routine UploadCPRequest();
  Routine GetIcon();
  Routine UpdateClick();
  bool Reachable() const;
  bool HasServers() const;
  Object* Panel() const;

  std::string user_continent;
  std::string user_country;
  std::string user_city;
  std::string user_lon;
  std::string user_lat;
  std::string cp_url;
  std::string PreIcon_url;
  std::optional<std::string> SelectedIdentifier;

 public:
  platform Platform = platform::Android;

 private:
  bool CPAvailable = false;
};

// The promotion server's reply is outside input: only a plain package identifier (letters,
// digits, dots and underscores) may go into an icon address or a store link.
bool IsPlainIdentifier(const std::string& s);

}  // namespace zv
