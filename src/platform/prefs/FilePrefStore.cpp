#include "platform/prefs/FilePrefStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace zv {
namespace fs = std::filesystem;

// File layout (text where possible, lengths wherever keys or values may hold any bytes):
//   zarvolt-prefs 1
//   i <key bytes>             then the key, then the value in decimal, each on its own line
//   s <key bytes> <val bytes> then the key, then the value, each followed by a newline
//   end <FNV-1a 64 of everything above, 16 hex digits>
// The trailer catches truncation and stray edits; a damaged file is never half-loaded.
namespace {

constexpr std::string_view kHeader = "zarvolt-prefs 1\n";
constexpr std::string_view kTrailerTag = "end ";
constexpr std::size_t kTrailerSize = kTrailerTag.size() + 16 + 1;

std::uint64_t Fnv1a(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string Hex16(std::uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

template <typename T>
bool ParseWhole(std::string_view text, T& out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

class Reader {
 public:
  explicit Reader(std::string_view text) : rest_(text) {}
  bool AtEnd() const { return rest_.empty(); }

  bool Line(std::string_view& line) {
    std::size_t nl = rest_.find('\n');
    if (nl == std::string_view::npos) return false;
    line = rest_.substr(0, nl);
    rest_.remove_prefix(nl + 1);
    return true;
  }

  // Exactly n bytes, then a newline.
  bool Bytes(std::size_t n, std::string_view& out) {
    if (n >= rest_.size() || rest_[n] != '\n') return false;
    out = rest_.substr(0, n);
    rest_.remove_prefix(n + 1);
    return true;
  }

 private:
  std::string_view rest_;
};

std::string ErrnoText(int err) { return std::generic_category().message(err); }

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Temp file in the target's folder, fsync, rename over the target, fsync the folder.
bool ReplaceFile(const fs::path& folder, const fs::path& target, std::string_view data,
                 std::string& why) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    why = "cannot create folder: " + ec.message();
    return false;
  }
  std::string tmp = target.string() + ".XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) {
    why = "cannot create temporary file: " + ErrnoText(errno);
    return false;
  }
  auto fail = [&](const char* what) {
    why = std::string(what) + ": " + ErrnoText(errno);
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    return false;
  };
  if (!WriteAll(fd, data)) return fail("write failed");
  if (::fsync(fd) != 0) return fail("fsync failed");
  int closeResult = ::close(fd);
  fd = -1;
  if (closeResult != 0) return fail("close failed");
  if (::rename(tmp.c_str(), target.c_str()) != 0) return fail("rename failed");
  // Makes the rename itself durable. The new file is already in place, and some file systems
  // refuse fsync on a folder, so a failure here is not reported.
  int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

// A missing file is flagged through `missing` so the caller can stay quiet about it.
bool ReadWholeFile(const fs::path& path, std::string& out, bool& missing, std::string& why) {
  missing = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    missing = errno == ENOENT;
    why = "cannot open: " + ErrnoText(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "not a regular file";
    ::close(fd);
    return false;
  }
  out.clear();
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      why = "read failed: " + ErrnoText(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace

FilePrefStore::FilePrefStore(fs::path folder, Log& log) : folder_(std::move(folder)), log_(log) {
  Load();
}

fs::path FilePrefStore::DefaultFolder() {
  // Relative XDG paths are invalid and must be ignored.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "zarvolt";
  const char* home = std::getenv("HOME");
  if (home && *home) return fs::path(home) / ".local" / "share" / "zarvolt";
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) {
    return fs::path(pw->pw_dir) / ".local" / "share" / "zarvolt";
  }
  return fs::path("zarvolt");
}

std::string FilePrefStore::Encode(const PrefMap& values) {
  std::string out(kHeader);
  for (const auto& [key, value] : values.Entries()) {
    if (const int* i = std::get_if<int>(&value)) {
      out += "i " + std::to_string(key.size()) + "\n";
      out += key;
      out += "\n" + std::to_string(*i) + "\n";
    } else {
      const std::string& s = std::get<std::string>(value);
      out += "s " + std::to_string(key.size()) + " " + std::to_string(s.size()) + "\n";
      out += key;
      out += '\n';
      out += s;
      out += '\n';
    }
  }
  std::string hash = Hex16(Fnv1a(out));
  out += kTrailerTag;
  out += hash;
  out += '\n';
  return out;
}

bool FilePrefStore::Decode(std::string_view text, PrefMap& out, std::string& why) {
  out.Clear();
  if (!text.starts_with(kHeader)) {
    why = text.empty() ? "empty file" : "not a preferences file";
    return false;
  }
  if (text.size() < kHeader.size() + kTrailerSize) {
    why = "truncated";
    return false;
  }
  std::string_view body = text.substr(0, text.size() - kTrailerSize);
  std::string_view trailer = text.substr(body.size());
  if (!trailer.starts_with(kTrailerTag) || trailer.back() != '\n') {
    why = "truncated";
    return false;
  }
  if (trailer.substr(kTrailerTag.size(), 16) != Hex16(Fnv1a(body))) {
    why = "checksum mismatch";
    return false;
  }

  Reader r(body.substr(kHeader.size()));
  while (!r.AtEnd()) {
    std::string_view head, key, val;
    std::size_t keySize = 0, valSize = 0;
    bool ok = r.Line(head) && head.size() > 2 && head[1] == ' ';
    if (ok && head[0] == 'i') {
      int number = 0;
      ok = ParseWhole(head.substr(2), keySize) && r.Bytes(keySize, key) && r.Line(val) &&
           ParseWhole(val, number);
      if (ok) out.Set(std::string(key), number);
    } else if (ok && head[0] == 's') {
      std::string_view sizes = head.substr(2);
      std::size_t space = sizes.find(' ');
      ok = space != std::string_view::npos && ParseWhole(sizes.substr(0, space), keySize) &&
           ParseWhole(sizes.substr(space + 1), valSize) && r.Bytes(keySize, key) &&
           r.Bytes(valSize, val);
      if (ok) out.Set(std::string(key), std::string(val));
    } else {
      ok = false;
    }
    if (!ok) {
      why = "malformed entry";
      out.Clear();
      return false;
    }
  }
  return true;
}

void FilePrefStore::Load() {
  std::string text, why;
  bool missing = false;
  if (!ReadWholeFile(FilePath(), text, missing, why)) {
    if (!missing) log_.Error("prefs: ignoring " + FilePath().string() + ": " + why);
    return;
  }
  if (!Decode(text, values_, why)) {
    log_.Error("prefs: ignoring " + FilePath().string() + ": " + why);
  }
}

bool FilePrefStore::Flush() {
  std::string why;
  if (!ReplaceFile(folder_, FilePath(), Encode(values_), why)) {
    log_.Error("prefs: could not save " + FilePath().string() + ": " + why);
    return false;
  }
  return true;
}

}  // namespace zv
