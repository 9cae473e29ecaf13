#pragma once
// The geolocation service's reply, member by member. Everything stays text as the service sent
// it; only continent, country, city, lon and lat go on to the promotion server.
#include <optional>
#include <string>
#include <string_view>

namespace zv {

struct Country {
  std::string businessName;
  std::string businessWebsite;
  std::string city;
  std::string continent;
  std::string country;
  std::string countryCode;
  std::string ipName;
  std::string ipType;
  std::string isp;
  std::string lat;
  std::string lon;
  std::string org;
  std::string query;
  std::string region;
  std::string status;

  // Members are matched by name; a missing one stays empty, and a number or true/false is kept
  // as its JSON text. Nothing when the reply is not a JSON object at all.
  static std::optional<Country> FromJson(std::string_view text);
};

}  // namespace zv
