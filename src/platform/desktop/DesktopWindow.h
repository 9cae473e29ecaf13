#pragma once
// The game's desktop window: an SDL window with an OpenGL 3.3 core context, its events turned
// into the engine's input and button presses, and the renderer drawing each frame into it.
#include <memory>
#include <string>

#include "platform/engine/Engine.h"

namespace zv {

// Multisampled edges: 4 samples a pixel on a hardware driver, none on a software one (it would
// multiply the rasterizer's work). ZARVOLT_MSAA=0 turns them off, 2 / 4 / 8 / 16 ask for that
// many wherever the driver offers them; anything else counts as unset.
struct MsaaChoice {
  int samples = 4;
  bool asked = false;  // set by the player: kept on a software driver too
};
MsaaChoice ChooseMsaa(const char* setting);

class DesktopWindow {
 public:
  // Null with a one-line reason when no window can be had (no display, no OpenGL 3.3). SDL's
  // off-screen driver counts as a display only when SDL_VIDEODRIVER asks for it.
  static std::unique_ptr<DesktopWindow> Open(Engine& engine, std::string* error);
  ~DesktopWindow();
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  // Window events since the last call: keys, mouse and touch to the game; closing the window
  // asks the engine to quit.
  void HandleEvents();
  // Draws the engine as it stands into the back buffer.
  void Draw();
  // Shows what Draw made.
  void Present();
  // Waits until the GPU has finished every drawing asked of it (for frame timing).
  void Finish();
  // Writes the back buffer (drawn, not yet shown) as a PNG.
  bool SaveScreenshot(const std::string& file, std::string* error);
  // A steady clock in seconds, for frame times.
  double Seconds() const;

 private:
  DesktopWindow();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zv
