/*
 * Sorts web addresses by host: UrlHost cuts the host out of the text, and the two checks compare
 * it, so both answer false for an address without "://".
 */
#include "platform/net/HttpClient.h"

#include <cctype>

namespace zv {

std::string UrlHost(const std::string& url) {
  size_t start = url.find("://");
  if (start == std::string::npos) return {};
  start += 3;
  size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? end : end - start);
  if (size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  std::string host;
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string::npos) return {};
    host = authority.substr(1, close - 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // "example.invalid." names the same host as "example.invalid".
  if (!host.empty() && host.back() == '.') host.pop_back();
  return host;
}

bool IsPlaceholderUrl(const std::string& url) {
  std::string host = UrlHost(url);
  const std::string tld = ".invalid";
  return host == "invalid" ||
         (host.size() > tld.size() && host.compare(host.size() - tld.size(), tld.size(), tld) == 0);
}

bool IsLoopbackUrl(const std::string& url) {
  std::string host = UrlHost(url);
  if (host == "localhost" || host == "::1") return true;
  if (host.rfind("127.", 0) != 0) return false;
  // A name such as "127.example.com" also starts with "127." but is no loopback address, so
  // letters rule it out.
  for (char c : host)
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.') return false;
  return true;
}

}  // namespace zv
