#include "promotion/CPManager.h"

#include <memory>
#include <utility>

#include "platform/ui/Widgets.h"
#include "promotion/Country.h"

namespace zv {

namespace {

constexpr size_t kMaxIdentifierLength = 255;
// How much of a refused promotion reply the log shows, in bytes before escaping.
constexpr size_t kReplyShown = 40;
constexpr const char* kListingPath = "/store/apps/details?id=";

const char* PlatformName(CPManager::platform p) {
  return p == CPManager::platform::iOS ? "iOS" : "Android";
}

// Percent-encodes all but the unreserved characters, so a text can never add a path piece, a
// query or a fragment to the address it goes into.
std::string UrlEncode(const std::string& s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// A short, printable prefix of outside text for the log: a reply can neither forge log lines
// nor flood the log.
std::string ShownPrefix(const std::string& s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < s.size() && i < kReplyShown; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x7f) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (s.size() > kReplyShown) out += "...";
  return out;
}

// Lets a request go however its routine ends: done, or cut short with its object.
struct ReleaseOnExit {
  std::shared_ptr<WebRequest> request;
  ~ReleaseOnExit() {
    if (request) request->Dispose();
  }
};

}  // namespace

bool IsPlainIdentifier(const std::string& s) {
  if (s.empty() || s.size() > kMaxIdentifierLength) return false;
  for (unsigned char c : s) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

void CPManager::Describe(TypeBuilder<CPManager>& t) {
  t.Custom("Platform",
           [](CPManager& m, const Json& j, BindContext& ctx) {
             if (j == "Android" || j == 0) {
               m.Platform = platform::Android;
             } else if (j == "iOS" || j == 1) {
               m.Platform = platform::iOS;
             } else {
               return ctx.Fail("expected \"Android\" or \"iOS\"");
             }
             return true;
           })
      .Op("showCp", &CPManager::showCp)
      .Op("HideCp", &CPManager::HideCp)
      .Op("OnCPIconClick", &CPManager::OnCPIconClick);
}

void CPManager::OnCreate() {
  const std::string& base = GetSettings().promotionServerBase;
  cp_url = base + "/cp/cp_manager.php";
  PreIcon_url = base + "/cp/icons/";

  auto& st = Eng().Statics<CPManagerStatics>();
  if (CPManager* first = st.instance.Get(); first && first != this) {
    // A copy brought by a later scene goes at once, before it can start a second lookup chain.
    Eng().DestroyImmediate(&Obj());
    return;
  }
  DontDestroyOnLoad(&Obj());
  st.instance = this;
}

void CPManager::OnStart() {
  DontDestroyOnLoad(&Obj());
  LoadPromotion();
}

void CPManager::OnDestroy() {
  auto& st = Eng().Statics<CPManagerStatics>();
  if (st.instance.Get() == this) st.instance = WeakRef<CPManager>();
}

bool CPManager::Reachable() const {
  return GetWeb().InternetReachability() != Reachability::NotReachable;
}

Object* CPManager::Panel() const { return Obj().Child(0); }

bool CPManager::HasServers() const {
  return !IsPlaceholderUrl(GetSettings().geoLookupUrl) &&
         !IsPlaceholderUrl(GetSettings().promotionServerBase);
}

void CPManager::LoadPromotion() {
  if (!Reachable()) return;
  // A build without real service addresses says so once instead of failing a lookup.
  if (!HasServers()) {
    GetLog().Info("Cross-promotion has no server");
    return;
  }
  StartRoutine(GetLocation(GetSettings().geoLookupUrl));
}

void CPManager::showCp() {
  if (!CPAvailable) return;
  if (Object* panel = Panel()) panel->SetActive(true);
}

void CPManager::HideCp() {
  if (Object* panel = Panel()) panel->SetActive(false);
}

void CPManager::OnCPIconClick() {
  GetLinks().Open(GetSettings().storeListingBase + kListingPath +
                  UrlEncode(SelectedIdentifier.value_or("")));
  if (Reachable() && !IsPlaceholderUrl(GetSettings().promotionServerBase))
    StartRoutine(UpdateClick());
}

Routine CPManager::GetLocation(std::string uri) {
  auto r = GetWeb().Get(uri);
  ReleaseOnExit release{r};
  // The wait is built before the co_await: g++ 12 destroys a lambda written inside the co_await
  // operand twice, which drops the request's count once too often (so too in the routines below).
  auto done = WaitUntil([r] { return r->IsDone(); });
  co_await std::move(done);

  std::string prefix = uri.substr(uri.rfind('/') + 1);
  switch (r->Result()) {
    case WebResult::Success: {
      // A reply that is not a JSON object ends the chain here, like a failed lookup.
      std::optional<Country> c = Country::FromJson(r->Text());
      if (!c) co_return;
      user_continent = c->continent;
      user_country = c->country;
      user_city = c->city;
      user_lon = c->lon;
      user_lat = c->lat;
      StartRoutine(UploadCPRequest());
      break;
    }
    case WebResult::ProtocolError:
      GetLog().Error(prefix + ": HTTP Error: " + r->Error());
      break;
    default:
      GetLog().Error(prefix + ": Error: " + r->Error());
      break;
  }
}

Routine CPManager::UploadCPRequest() {
  FormFields form{{"request", "NewRequest"},  {"identifier", GetSettings().packageId},
                  {"city", user_city},        {"country", user_country},
                  {"region", user_continent}, {"platform", PlatformName(Platform)},
                  {"Lon", user_lon},          {"Lat", user_lat}};
  auto r = GetWeb().PostForm(cp_url, form);
  ReleaseOnExit release{r};
  auto done = WaitUntil([r] { return r->IsDone(); });
  co_await std::move(done);

  if (r->Result() != WebResult::Success) {
    GetLog().Info(r->Error());
    co_return;
  }
  const std::string& body = r->Text();
  if (body == "No") co_return;
  if (!IsPlainIdentifier(body)) {
    // Only a plain identifier may go into an icon address or a store link.
    GetLog().Info("Promotion reply refused: not a package identifier: \"" + ShownPrefix(body) +
                  "\"");
    co_return;
  }
  SelectedIdentifier = body;
  StartRoutine(GetIcon());
}

Routine CPManager::GetIcon() {
  // Not released: the icon's texture stays on the panel for the rest of the run.
  auto r = GetWeb().GetTexture(PreIcon_url + UrlEncode(SelectedIdentifier.value_or("")) + ".png");
  auto done = WaitUntil([r] { return r->IsDone(); });
  co_await std::move(done);

  if (r->Result() != WebResult::Success) {
    GetLog().Info(r->Error());
    co_return;
  }
  Object* panel = Panel();
  Object* icon = panel ? panel->Child(0) : nullptr;
  Image* image = icon ? icon->GetComponent<Image>() : nullptr;
  if (!image || !r->GetTexture()) co_return;
  image->SetSprite(r->GetTexture());
  CPAvailable = true;
}

Routine CPManager::UpdateClick() {
  auto r = GetWeb().PostForm(cp_url,
                             {{"request", "ClickUpdate"}, {"identifier", GetSettings().packageId}});
  ReleaseOnExit release{r};
  auto done = WaitUntil([r] { return r->IsDone(); });
  co_await std::move(done);

  if (r->Result() == WebResult::Success)
    GetLog().Info("Done");
  else
    GetLog().Info(r->Error());
}

}  // namespace zv
