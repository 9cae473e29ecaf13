#pragma once
// Draws one frame of an engine with OpenGL 3.3: the sky, the lit meshes of the active camera's
// view, the particle sparks, then the interface on the 1280 x 720 canvas fitted into the window.
// Needs a current OpenGL 3.3 core context; no GL type shows here.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"

namespace zv {

class Renderer {
 public:
  // Null with a reason when the shaders do not build. A missing font only leaves text out, with
  // one error in the log.
  static std::unique_ptr<Renderer> Create(const std::filesystem::path& fontFile, Log& log,
                                          std::string* error);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // `width` x `height` is the window's drawable size in pixels.
  void Draw(Engine& engine, int width, int height);
  // The pixels drawn last (before the buffers swap), RGB, top row first.
  std::vector<unsigned char> ReadPixels(int width, int height) const;

 private:
  Renderer();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zv
