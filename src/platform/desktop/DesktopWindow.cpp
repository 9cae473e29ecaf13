#include "platform/desktop/DesktopWindow.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <stb/stb_image_write.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/desktop/Renderer.h"
#include "platform/desktop/UiInput.h"

namespace zv {

namespace {

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 720;

std::optional<Key> KeyFromSdl(SDL_Keycode k) {
  switch (k) {
    case SDLK_a:
      return Key::A;
    case SDLK_d:
      return Key::D;
    case SDLK_w:
      return Key::W;
    case SDLK_s:
      return Key::S;
    case SDLK_LEFT:
      return Key::Left;
    case SDLK_RIGHT:
      return Key::Right;
    case SDLK_UP:
      return Key::Up;
    case SDLK_DOWN:
      return Key::Down;
    case SDLK_SPACE:
      return Key::Space;
    case SDLK_ESCAPE:
      return Key::Escape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Key::Return;
    case SDLK_p:
      return Key::P;
    case SDLK_r:
      return Key::R;
    case SDLK_m:
      return Key::M;
    default:
      return std::nullopt;
  }
}

// SDL falls back to its off-screen driver when there is no display; a player would get an
// invisible window, so that only counts when asked for by name.
bool RealDisplay(const char* driver) {
  if (!driver) return false;
  if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return true;
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  return asked && std::strstr(asked, driver) != nullptr;
}

// Mesa's llvmpipe / softpipe and other CPU rasterizers.
bool SoftwareRenderer() {
  const auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (!r) return false;
  std::string name(r);
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software", "swiftshader"})
    if (name.find(soft) != std::string::npos) return true;
  return false;
}

}  // namespace

MsaaChoice ChooseMsaa(const char* setting) {
  MsaaChoice c;
  if (!setting || !*setting) return c;
  char* end = nullptr;
  long n = std::strtol(setting, &end, 10);
  if (*end || n < 0) return c;  // not a number: as if unset
  c.asked = true;
  c.samples = n <= 1 ? 0 : n <= 2 ? 2 : n <= 4 ? 4 : n <= 8 ? 8 : 16;
  return c;
}

struct DesktopWindow::Impl {
  Engine* engine = nullptr;
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  std::unique_ptr<Renderer> renderer;
  UiInput ui;
  bool sdlStarted = false;
  bool finishOnPresent = false;

  ~Impl() {
    renderer.reset();  // its GL objects go while the context is still there
    Close();
    if (sdlStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  void Close() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    context = nullptr;
    window = nullptr;
  }

  Vec2 ToCanvas(int x, int y) const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    return FitCanvas(w, h).ToCanvas({static_cast<float>(x), static_cast<float>(y)});
  }
};

DesktopWindow::DesktopWindow() : impl_(std::make_unique<Impl>()) {}
DesktopWindow::~DesktopWindow() = default;

std::unique_ptr<DesktopWindow> DesktopWindow::Open(Engine& engine, std::string* error) {
  std::unique_ptr<DesktopWindow> w(new DesktopWindow());
  Impl& im = *w->impl_;
  im.engine = &engine;
  // Sound has its own device; a touch screen's taps come in as mouse clicks.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = std::string("no display to open a window on (") + SDL_GetError() + ")";
    return nullptr;
  }
  im.sdlStarted = true;
  if (!RealDisplay(SDL_GetCurrentVideoDriver())) {
    *error = "no display to open a window on (is DISPLAY or WAYLAND_DISPLAY set?)";
    return nullptr;
  }

  auto attributes = [](int samples) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
  };
  // Hidden until the context is settled, so a second try does not flash a window.
  const Uint32 flags =
      SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  auto open = [&](int samples) {
    attributes(samples);
    im.window = SDL_CreateWindow("Zarvolt", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 kWindowWidth, kWindowHeight, flags);
    if (im.window) im.context = SDL_GL_CreateContext(im.window);
    if (im.context) return true;
    im.Close();
    return false;
  };
  // Smooth edges where the driver offers them, plain ones otherwise. Multisampling multiplies
  // a software rasterizer's work per pixel, so there it is off unless asked for.
  MsaaChoice msaa = ChooseMsaa(std::getenv("ZARVOLT_MSAA"));
  bool opened = false;
  for (int samples : {msaa.samples, 0}) {
    if (!open(samples)) continue;
    if (samples > 0 && !msaa.asked && SoftwareRenderer()) {
      im.Close();
      continue;
    }
    opened = true;
    break;
  }
  if (!opened) {
    *error = std::string("cannot open an OpenGL 3.3 window (") + SDL_GetError() + ")";
    return nullptr;
  }
  SDL_GL_MakeCurrent(im.window, im.context);
  if (epoxy_gl_version() < 33) {
    *error = "the display offers no OpenGL 3.3";
    return nullptr;
  }
  // Off screen the swap shows nothing and waits for nothing, so frames come as fast as the CPU
  // can queue them: unflushed, a frame's commands and buffers piled up (1.4 MB a frame on Mesa),
  // and merely flushed, the buffers of frames the rasterizer had not reached yet still did (up
  // to 120 MB on llvmpipe). Each frame is finished before the next; nobody watches it anyway.
  if (const char* d = SDL_GetCurrentVideoDriver(); d && std::strcmp(d, "offscreen") == 0)
    im.finishOnPresent = true;
  SDL_ShowWindow(im.window);
  SDL_GL_SetSwapInterval(1);

  auto font = engine.GetResources().Root() / "fonts" / "DejaVuSans-Bold.ttf";
  im.renderer = Renderer::Create(font, engine.GetLog(), error);
  if (!im.renderer) return nullptr;
  return w;
}

void DesktopWindow::HandleEvents() {
  Impl& im = *impl_;
  Engine& e = *im.engine;
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    switch (ev.type) {
      case SDL_QUIT:
        e.RequestQuit();
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        if (ev.key.repeat) break;
        auto key = KeyFromSdl(ev.key.keysym.sym);
        if (!key) break;
        if (ev.type == SDL_KEYDOWN)
          im.ui.KeyDown(e, *key);
        else
          im.ui.KeyUp(e, *key);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
        if (ev.button.button == SDL_BUTTON_LEFT)
          im.ui.PointerDown(e, im.ToCanvas(ev.button.x, ev.button.y));
        break;
      case SDL_MOUSEBUTTONUP:
        if (ev.button.button == SDL_BUTTON_LEFT)
          im.ui.PointerUp(e, im.ToCanvas(ev.button.x, ev.button.y));
        break;
      case SDL_MOUSEMOTION:
        im.ui.PointerMove(e, im.ToCanvas(ev.motion.x, ev.motion.y));
        break;
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) im.ui.Cancel(e);
        break;
      default:
        break;
    }
  }
}

void DesktopWindow::Draw() {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(impl_->window, &w, &h);
  impl_->renderer->Draw(*impl_->engine, w, h);
}

void DesktopWindow::Present() {
  if (impl_->finishOnPresent) glFinish();
  SDL_GL_SwapWindow(impl_->window);
}

void DesktopWindow::Finish() { glFinish(); }

bool DesktopWindow::SaveScreenshot(const std::string& file, std::string* error) {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(impl_->window, &w, &h);
  auto pixels = impl_->renderer->ReadPixels(w, h);
  if (!stbi_write_png(file.c_str(), w, h, 3, pixels.data(), w * 3)) {
    *error = "cannot write the screenshot \"" + file + "\"";
    return false;
  }
  return true;
}

double DesktopWindow::Seconds() const {
  return static_cast<double>(SDL_GetPerformanceCounter()) /
         static_cast<double>(SDL_GetPerformanceFrequency());
}

}  // namespace zv
