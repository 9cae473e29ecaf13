/*
 * Turns the geolocation reply into a record by parsing it once and copying each expected member
 * out by name.
 */
#include "promotion/Country.h"

#include <nlohmann/json.hpp>

namespace zv {

namespace {
void Take(const nlohmann::json& j, const char* name, std::string& out) {
  auto it = j.find(name);
  if (it == j.end()) return;
  // A null, an array or a nested object matches neither test and leaves the field empty.
  if (it->is_string())
    out = it->get<std::string>();
  else if (it->is_number() || it->is_boolean())
    out = it->dump();
}
}  // namespace

std::optional<Country> Country::FromJson(std::string_view text) {
  // Malformed text gives a discarded value instead of an exception, and that fails the object
  // check too.
  auto j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return std::nullopt;
  Country c;
  Take(j, "businessName", c.businessName);
  Take(j, "businessWebsite", c.businessWebsite);
  Take(j, "city", c.city);
  Take(j, "continent", c.continent);
  Take(j, "country", c.country);
  Take(j, "countryCode", c.countryCode);
  Take(j, "ipName", c.ipName);
  Take(j, "ipType", c.ipType);
  Take(j, "isp", c.isp);
  Take(j, "lat", c.lat);
  Take(j, "lon", c.lon);
  Take(j, "org", c.org);
  Take(j, "query", c.query);
  Take(j, "region", c.region);
  Take(j, "status", c.status);
  return c;
}

}  // namespace zv
