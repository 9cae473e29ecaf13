#include "platform/prefs/FilePrefStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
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

// mkostemp's template; the six X become letters and digits.
constexpr std::string_view kTempInfix = ".tmp-";
constexpr std::size_t kTempRandom = 6;

bool IsTempSuffix(std::string_view s) {
  if (s.size() != kTempRandom) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// A temporary file a killed flush left beside the store: "prefs.txt.tmp-XXXXXX", or the older
// "prefs.txt.XXXXXX". The older name could also be a player's own copy ("prefs.txt.backup"), so
// only a suffix with a digit or a capital, as the random part almost always has, counts as ours.
bool IsStaleTemporary(std::string_view name) {
  std::string_view base = FilePrefStore::kFileName;
  if (!name.starts_with(base)) return false;
  name.remove_prefix(base.size());
  if (name.starts_with(kTempInfix)) return IsTempSuffix(name.substr(kTempInfix.size()));
  if (!name.starts_with('.') || !IsTempSuffix(name.substr(1))) return false;
  for (char c : name.substr(1))
    if (std::isdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c)))
      return true;
  return false;
}

enum class ReadResult { Ok, Missing, Unreadable };

ReadResult ReadWholeFile(const fs::path& path, std::string& out, std::string& why) {
  // Non-blocking, so a FIFO in the file's place cannot hang the game waiting for a writer; the
  // kind of file is checked before any read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return ReadResult::Missing;
    why = "cannot open: " + ErrnoText(errno);
    return ReadResult::Unreadable;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "not a regular file";
    ::close(fd);
    return ReadResult::Unreadable;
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
      return ReadResult::Unreadable;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ReadResult::Ok;
}

// Renames without replacing anything already at `to`; false with errno set otherwise.
bool RenameNoReplace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the flag: a hard link cannot replace either.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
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

fs::path FilePrefStore::DamagedPath(const fs::path& folder, int n) {
  std::string name = std::string(kFileName) + ".damaged";
  if (n > 1) name += "." + std::to_string(n);
  return folder / name;
}

void FilePrefStore::SyncFolder(const fs::path& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  if (::fsync(fd) == 0) synced_.push_back(dir);
  ::close(fd);
}

void FilePrefStore::RemoveStaleTemporaries() {
  std::error_code ec;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    if (IsStaleTemporary(it->path().filename().string())) ::unlink(it->path().c_str());
  }
}

bool FilePrefStore::KeepDamagedAside(fs::path& keptAs) {
  for (int n = 1; n <= kMaxDamaged; ++n) {
    keptAs = DamagedPath(folder_, n);
    if (RenameNoReplace(FilePath(), keptAs)) {
      SyncFolder(folder_);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

void FilePrefStore::Load() {
  RemoveStaleTemporaries();
  std::string text, why;
  switch (ReadWholeFile(FilePath(), text, why)) {
    case ReadResult::Missing:
      return;
    case ReadResult::Unreadable:
      unreadable_ = why;
      log_.Error("prefs: cannot read " + FilePath().string() + ": " + why +
                 "; it is kept and not saved over in this run");
      return;
    case ReadResult::Ok:
      break;
  }
  if (Decode(text, values_, why)) return;
  fs::path keptAs;
  bool kept = KeepDamagedAside(keptAs);
  int err = errno;
  if (kept) {
    log_.Error("prefs: ignoring " + FilePath().string() + ": " + why + "; kept as " +
               keptAs.string());
    return;
  }
  // Starting empty would let the next flush replace the only copy of what it held.
  unreadable_ = why + ", and it could not be kept aside: " + ErrnoText(err);
  log_.Error("prefs: ignoring " + FilePath().string() + ": " + unreadable_ +
             "; it is kept and not saved over in this run");
}

bool FilePrefStore::CreateFolder(std::string& why) {
  // The missing folders from the outermost in; each new one is synced into its parent so a power
  // cut after the first save cannot lose the folder with the file in it.
  fs::path p = folder_;
  if (p.filename().empty()) p = p.parent_path();  // "dir/" names "dir"
  std::vector<fs::path> missing;
  std::error_code ec;
  while (!p.empty() && !fs::exists(fs::symlink_status(p, ec))) {
    missing.push_back(p);
    if (p.parent_path() == p) break;
    p = p.parent_path();
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0777) != 0 && errno != EEXIST) {
      why = "cannot create folder " + it->string() + ": " + ErrnoText(errno);
      return false;
    }
    SyncFolder(it->parent_path());
  }
  return true;
}

// Temp file in the target's folder, fsync, rename over the target, fsync the folder.
bool FilePrefStore::ReplaceFile(std::string_view data, std::string& why) {
  if (!CreateFolder(why)) return false;
  std::string tmp = FilePath().string() + std::string(kTempInfix) + std::string(kTempRandom, 'X');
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
  if (::rename(tmp.c_str(), FilePath().c_str()) != 0) return fail("rename failed");
  // Makes the rename itself durable. The new file is already in place, and some file systems
  // refuse fsync on a folder, so a failure here is not reported.
  SyncFolder(folder_);
  return true;
}

bool FilePrefStore::Flush() {
  std::string why;
  if (!unreadable_.empty()) {
    log_.Error("prefs: not saving over " + FilePath().string() + ": it could not be read (" +
               unreadable_ + ")");
    return false;
  }
  if (!ReplaceFile(Encode(values_), why)) {
    log_.Error("prefs: could not save " + FilePath().string() + ": " + why);
    return false;
  }
  return true;
}

}  // namespace zv
