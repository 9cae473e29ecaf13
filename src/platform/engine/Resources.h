#pragma once
// Assets by resource path ("Audio/Click", "CarTextures/car0/1"), loaded on first use and kept:
// a repeated lookup hands back the loaded item without touching the disk.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zv {

struct AudioClip;

struct Texture {
  std::string name;  // resource path
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;

  // A copy of `w` x `h` pixels of 8-bit RGBA, rows top first.
  static std::shared_ptr<Texture> FromRgba(std::string name, int w, int h,
                                           const unsigned char* pixels) {
    auto t = std::make_shared<Texture>();
    t->name = std::move(name);
    t->width = w;
    t->height = h;
    t->rgba.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    return t;
  }
};

struct Material {
  std::string name;
  std::shared_ptr<Texture> mainTexture;
  float color[4] = {1, 1, 1, 1};
};

class Resources {
 public:
  explicit Resources(std::filesystem::path root) : root_(std::move(root)) {}

  std::shared_ptr<AudioClip> LoadClip(const std::string& path);
  std::shared_ptr<Texture> LoadTexture(const std::string& path);
  // Every texture directly under a folder, in name order.
  std::vector<std::shared_ptr<Texture>> LoadAllTextures(const std::string& folder);
  // Materials are named assets that components share, made on first use: blank, or, when the
  // name is a texture's ("WheelTextures/0"), showing that texture, so scene data alone can give
  // a mesh a textured look.
  std::shared_ptr<Material> LoadMaterial(const std::string& path);

  // The file of a scene-data asset, "<root>/<folder>/<name>.json", checked by name before anything
  // opens it: empty, absolute and climbing ("..") names, and names holding a NUL byte, give an
  // empty path. Names come from scene data, the command line and game code.
  std::filesystem::path DataFile(const std::string& folder, const std::string& name) const;

  const std::filesystem::path& Root() const { return root_; }
  // How often the disk was asked, for tests of the cache.
  int DiskReads() const { return diskReads_; }

 private:
  std::filesystem::path Resolve(const std::string& path, const char* const* exts) const;
  std::filesystem::path root_;
  std::map<std::string, std::shared_ptr<AudioClip>> clips_;
  std::map<std::string, std::shared_ptr<Texture>> textures_;
  std::map<std::string, std::vector<std::shared_ptr<Texture>>> folders_;
  std::map<std::string, std::shared_ptr<Material>> materials_;
  int diskReads_ = 0;
};

}  // namespace zv
