/*
 * Turns resource paths into files under the asset root and keeps what was loaded in maps keyed by
 * the path as given. Clips and textures are looked up without an extension, which Resolve finds by
 * trying a fixed list. Failed lookups are stored as null or as an empty list, so a file added
 * later is not noticed by the same Resources object. Materials and folder listings share the
 * texture map with LoadTexture.
 */
#include "platform/engine/Resources.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <system_error>

#include "platform/audio/AudioClip.h"

namespace zv {

namespace {
const char* const kClipExts[] = {".wav", nullptr};
// The order is the priority: if both a .png and a .jpg exist for a path, Resolve picks the .png.
// The null ends the loop there.
const char* const kTextureExts[] = {".png", ".jpg", ".tga", nullptr};

// Resource paths come from scene data and game code; never let one climb out of the asset root.
bool SafeRelative(const std::string& path) {
  // A NUL would cut the name short where the system reads it.
  if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos) return false;
  std::filesystem::path p(path);
  // Whole path parts are compared, so "a..b" passes while "a/../b" is refused.
  for (auto& part : p)
    if (part == "..") return false;
  return true;
}
}  // namespace

std::filesystem::path Resources::Resolve(const std::string& path, const char* const* exts) const {
  if (!SafeRelative(path)) return {};
  std::error_code ec;
  for (auto e = exts; *e; ++e) {
    // The extension is appended, not swapped, so "car.v2" becomes "car.v2.png".
    auto candidate = root_ / (path + *e);
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return {};
}

std::filesystem::path Resources::DataFile(const std::string& folder,
                                          const std::string& name) const {
  if (!SafeRelative(name)) return {};
  return root_ / folder / (name + ".json");
}

std::shared_ptr<AudioClip> Resources::LoadClip(const std::string& path) {
  auto it = clips_.find(path);
  if (it != clips_.end()) return it->second;
  ++diskReads_;
  std::shared_ptr<AudioClip> clip;
  auto file = Resolve(path, kClipExts);
  if (!file.empty()) {
    clip = LoadWav(file.string());
    if (clip) clip->name = path;
  }
  clips_[path] = clip;  // a missing clip is remembered too, so it is not searched every step
  return clip;
}

static std::shared_ptr<Texture> ReadTexture(const std::filesystem::path& file,
                                            const std::string& name) {
  int w = 0, h = 0, n = 0;
  // The final 4 asks for RGBA whatever the file holds, which matches the w * h * 4 bytes FromRgba
  // copies; n receives the file's own channel count and is not used.
  unsigned char* data = stbi_load(file.string().c_str(), &w, &h, &n, 4);
  if (!data) return nullptr;
  auto t = Texture::FromRgba(name, w, h, data);
  stbi_image_free(data);
  return t;
}

std::shared_ptr<Texture> Resources::LoadTexture(const std::string& path) {
  auto it = textures_.find(path);
  if (it != textures_.end()) return it->second;
  ++diskReads_;
  std::shared_ptr<Texture> tex;
  auto file = Resolve(path, kTextureExts);
  if (!file.empty()) tex = ReadTexture(file, path);
  textures_[path] = tex;
  return tex;
}

std::vector<std::shared_ptr<Texture>> Resources::LoadAllTextures(const std::string& folder) {
  auto it = folders_.find(folder);
  if (it != folders_.end()) return it->second;
  // Counts one per uncached request, not per file: a folder of ten images adds 1.
  ++diskReads_;
  std::vector<std::shared_ptr<Texture>> out;
  std::error_code ec;
  if (SafeRelative(folder) && std::filesystem::is_directory(root_ / folder, ec)) {
    std::vector<std::filesystem::path> files;
    for (auto& entry : std::filesystem::directory_iterator(root_ / folder, ec))
      if (entry.is_regular_file(ec)) files.push_back(entry.path());
    // Natural order, so "10" sorts after "9": option indexes follow the file names.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
      auto sa = a.stem().string(), sb = b.stem().string();
      if (sa.size() != sb.size()) return sa.size() < sb.size();
      return sa < sb;
    });
    for (auto& f : files) {
      auto ext = f.extension().string();
      if (ext != ".png" && ext != ".jpg" && ext != ".tga") continue;
      std::string name = folder + "/" + f.stem().string();
      auto cached = textures_.find(name);
      // An image already loaded by path is reused, so both ways of loading give the same Texture
      // object.
      auto tex = cached != textures_.end() ? cached->second : ReadTexture(f, name);
      if (!tex) continue;
      textures_[name] = tex;
      out.push_back(tex);
    }
  }
  folders_[folder] = out;
  return out;
}

std::shared_ptr<Material> Resources::LoadMaterial(const std::string& path) {
  // The reference stays good during LoadTexture, which changes only textures_. If no texture has
  // this name, mainTexture stays null and the material is blank.
  auto& m = materials_[path];
  if (!m) {
    m = std::make_shared<Material>();
    m->name = path;
    m->mainTexture = LoadTexture(path);
  }
  return m;
}

}  // namespace zv
