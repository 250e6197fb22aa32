#include "host/window.h"

#include <EGL/egl.h>
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <map>
#include <optional>

#include "ar/search_result.h"
#include "ar/tracking_status.h"
#include "engine/assets/image_encoding.h"
#include "engine/core/frame_pacer.h"
#include "engine/core/log.h"
#include "engine/core/ref.h"
#include "engine/device/desktop_device_services.h"
#include "engine/render/gl_context.h"
#include "engine/render/gl_renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/ui_layout.h"
#include "host/app_session.h"
#include "host/narrator.h"
#include "host/scenario_runner.h"
#include "host/scenario_script.h"
#include "host/window_video.h"

namespace host {

namespace {

constexpr int kUsage = 2;

// The demo fair's logos (tools/fair-demo-content), recognised in turn by the N key.
struct DemoLogo {
  const char* id;
  const char* name;
};
constexpr std::array<DemoLogo, 5> kDemoLogos{{
    {"4cf1102c092d20672c611a6332a81495", "olmuhle_logo"},
    {"173ec5c485868ca2d144ae6344b1a996", "panaderia_logo"},
    {"3966aab6bd86d34c1a2012f6093ced40", "queseria_logo"},
    {"c55b1ccabd141d7f41f56b569d44157d", "conservas_logo"},
    {"4fbec6fb8b2e86d4ff3fdc61b53426d8", "bodegas_logo"},
}};

// Records what the app asks, as in a headless run, and acts on the desktop too (unless a script
// plays the app: then share, links and vibration are only recorded, as in a headless run); videos
// play in the window (told through the listener).
class WindowDevice : public engine::RecordingDeviceServices {
 public:
  explicit WindowDevice(bool desktop) : desktop(desktop) {}
  const bool desktop;
  std::function<void(const std::string& path)> onPlay;
  std::function<void()> onStop;
  void playVideo(const std::string& path) override {
    RecordingDeviceServices::playVideo(path);
    if (onPlay) onPlay(path);
  }
  void stopVideo() override {
    RecordingDeviceServices::stopVideo();
    if (onStop) onStop();
  }
  void shareFile(const std::string& path, const std::string& subject,
                 const std::string& text) override {
    RecordingDeviceServices::shareFile(path, subject, text);
    if (desktop) desktop_.shareFile(path, subject, text);
  }
  void vibrate() override {
    RecordingDeviceServices::vibrate();
    if (desktop) desktop_.vibrate();
  }

 protected:
  bool launchUrl(const std::string& url) override {
    const bool recorded = RecordingDeviceServices::launchUrl(url);
    return desktop ? desktop_.openUrl(url) : recorded;
  }

 private:
  engine::DesktopDeviceServices desktop_;
};

int fail(const std::string& message) {
  std::cerr << "fairapp window: " << message << std::endl;
  return kUsage;
}

// A pinch of the wheel: two fingers around the pointer moving apart (zoom in) or together over
// three frames: down, moved, up.
struct Pinch {
  engine::Vec2 centre;
  float from = 0, to = 0;
  int step = 0;
};

// The window closed while a script played.
struct WindowClosed : std::runtime_error {
  WindowClosed() : std::runtime_error("the window was closed") {}
};

class WindowApp {
 public:
  // `scripted`: a script plays the app; the window shows it and takes no input but closing (the
  // close button, Escape), and the app keeps the script's screen size, scaled into the window.
  WindowApp(AppSession& session, SDL_Window* window, SDL_GLContext context,
            engine::GlRenderer& renderer, bool scripted)
      : session_(session),
        window_(window),
        context_(context),
        renderer_(renderer),
        scripted_(scripted) {}

  void run() {
    attach();
    bool open = true;
    while (open && !session_.runtime().device().quitRequested()) {
      const Uint64 start = SDL_GetTicks64();
      open = pump();
      advancePinch();
      advanceVideo();
      session_.runtime().frame();
      draw();
      // The rest of the 60 Hz frame is spent waiting for input, not spinning.
      const Uint64 spent = SDL_GetTicks64() - start;
      if (spent < 16 && SDL_WaitEventTimeout(nullptr, static_cast<int>(16 - spent)) == 1) {
      }
    }
  }

  // Plays the script at real speed: a frame every 1/60 s on the display's beat, each drawn. The
  // app's clock moves on by the session's step a frame, as in a headless run, so the script's
  // timings and expectations mean the same; the narration goes to stdout.
  RunOutcome play(const std::vector<ScriptCommand>& commands) {
    attach();
    Narrator narrator(session_, std::cout);
    ScenarioRunner runner(session_, &narrator);
    engine::FramePacer pacer(60);
    std::uint64_t frames = 0;
    runner.onFrame([&] {
      ++frames;
      if (!pump() || session_.runtime().device().quitRequested()) throw WindowClosed();
      advanceVideo();
      draw();
      pacer.waitForNextFrame();
    });
    pacer.waitForNextFrame();
    RunOutcome outcome = runner.run(commands);
    if (pacer.lateFrames() > 0)
      std::cerr << "fairapp window: " << pacer.lateFrames() << " of " << frames
                << " frames came late (more than 1/60 s after the one before)" << std::endl;
    return outcome;
  }

 private:
  // The window's drawing, its capture for the app, and its video player.
  void attach() {
    auto& runtime = session_.runtime();
    runtime.device().setScreenSource([this] {
      renderer_.render(session_.runtime());
      return renderer_.readFrame();
    });
    renderer_.setOverlaySource([this] { return video_ ? videoPicture_ : nullptr; });
    renderer_.setBackgroundSource(session_.cameraBackground().source());
    if (auto* device = dynamic_cast<WindowDevice*>(&runtime.device())) {
      device->onPlay = [this](const std::string& path) { startVideo(path); };
      device->onStop = [this] { video_.reset(); };
    }
    resize();
  }

  // The events since the last frame; false once the window is closed.
  bool pump() {
    bool open = true;
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (!handle(e)) open = false;
    return open;
  }

  // Drawn only when the frame differs from the one on screen: an idle screen costs no
  // rasterising, only the frame's own work.
  void draw() {
    // A headless capture of the script draws on an offscreen context of its own: the window's
    // context comes back first (SDL skips a switch to the context it believes current).
    if (eglGetCurrentContext() != static_cast<EGLContext>(context_)) {
      SDL_GL_MakeCurrent(window_, nullptr);
      SDL_GL_MakeCurrent(window_, context_);
      exposed_ = true;
    }
    const std::uint64_t now = renderer_.signature(session_.runtime());
    if (!shown_ || *shown_ != now || exposed_) {
      renderer_.render(session_.runtime());
      renderer_.present(drawableWidth_, drawableHeight_);
      SDL_GL_SwapWindow(window_);
      shown_ = now;
      exposed_ = false;
    }
  }

  // --- the full-screen video: a click pauses and plays on, Escape closes, the end closes ---
  void startVideo(const std::string& path) {
    auto decoder = std::make_unique<VideoDecoder>(path);
    if (!decoder->isOpen()) {
      engine::Log::error("Video not played: " + path + ": " + decoder->error());
      session_.runtime().device().stopVideo();
      return;
    }
    video_ = std::move(decoder);
    videoTime_ = 0;
    videoPaused_ = false;
    lastVideoTick_ = SDL_GetTicks64();
    videoPicture_ = video_->pictureAt(0);
    session_.runtime().touchInput().cancelAll();
  }
  void advanceVideo() {
    if (!video_) return;
    const Uint64 now = SDL_GetTicks64();
    if (!videoPaused_) videoTime_ += static_cast<double>(now - lastVideoTick_) / 1000;
    lastVideoTick_ = now;
    videoPicture_ = video_->pictureAt(videoTime_);
    if (video_->ended()) session_.runtime().device().stopVideo();
  }
  // Input while a video plays goes to the player, not to the app underneath.
  bool videoInput(const SDL_Event& e) {
    if (!video_) return false;
    if (e.type == SDL_MOUSEBUTTONDOWN || (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_SPACE))
      videoPaused_ = !videoPaused_;
    else if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE)
      session_.runtime().device().stopVideo();
    return e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP ||
           e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEWHEEL || e.type == SDL_KEYDOWN ||
           e.type == SDL_FINGERDOWN || e.type == SDL_FINGERUP || e.type == SDL_FINGERMOTION;
  }

  void resize() {
    SDL_GL_GetDrawableSize(window_, &drawableWidth_, &drawableHeight_);
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    pixelScale_ = w > 0 ? static_cast<float>(drawableWidth_) / w : 1.0f;
    if (!scripted_) session_.runtime().setScreen({drawableWidth_, drawableHeight_});
  }

  // Window coordinates (top left, y down) to screen pixels (bottom left, y up).
  engine::Vec2 toScreen(int x, int y) const {
    return {x * pixelScale_, drawableHeight_ - 1 - y * pixelScale_};
  }

  engine::Button* buttonAt(engine::Vec2 p) const {
    const engine::Scene* scene = session_.runtime().scene();
    if (!scene) return nullptr;
    return engine::UiLayout(session_.runtime().screen()).buttonAt(*scene, p);
  }

  // A tap: down and up on the same button presses it in the next frame's events phase.
  void pointerDown(engine::Vec2 p) {
    session_.runtime().touchInput().fingerDown(0, p);
    pressed_ = buttonAt(p);
  }
  void pointerUp(engine::Vec2 p) {
    auto& runtime = session_.runtime();
    runtime.touchInput().fingerUp(0);
    engine::Button* released = buttonAt(p);
    if (released && released == pressed_.get()) {
      engine::Ref<engine::Button> button = pressed_;
      runtime.post(
          [button] {
            if (button) button->press();
          },
          "tap " + released->gameObject().name());
    }
    pressed_ = nullptr;
  }

  bool handle(const SDL_Event& e) {
    if (scripted_) return scriptedInput(e);
    if (videoInput(e)) return true;
    auto& touches = session_.runtime().touchInput();
    switch (e.type) {
      case SDL_QUIT:
        return false;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) resize();
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) exposed_ = true;
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) touches.cancelAll();
        return true;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID) return true;
        if (SDL_GetModState() & KMOD_CTRL) {
          ctrlDragFrom_ = toScreen(e.button.x, e.button.y);
          startTwoFingers(*ctrlDragFrom_, 120);
        } else {
          pointerDown(toScreen(e.button.x, e.button.y));
        }
        return true;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID || !(e.motion.state & SDL_BUTTON_LMASK))
          return true;
        if (ctrlDragFrom_) {
          // Dragging up spreads the fingers, down brings them together.
          const engine::Vec2 p = toScreen(e.motion.x, e.motion.y);
          moveTwoFingers(*ctrlDragFrom_, std::max(10.0f, 120 + (p.y - ctrlDragFrom_->y)));
        } else {
          touches.fingerMove(0, toScreen(e.motion.x, e.motion.y));
        }
        return true;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID) return true;
        if (ctrlDragFrom_) {
          touches.fingerUp(0);
          touches.fingerUp(1);
          ctrlDragFrom_.reset();
        } else {
          pointerUp(toScreen(e.button.x, e.button.y));
        }
        return true;
      case SDL_MOUSEWHEEL: {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        if (!pinch_) pinch_ = Pinch{toScreen(x, y), 150, e.wheel.y > 0 ? 180.0f : 125.0f, 0};
        return true;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP:
        touch(e.tfinger);
        return true;
      case SDL_KEYDOWN:
        key(e.key.keysym.sym);
        return true;
      default:
        return true;
    }
  }

  // While a script plays: the window's own events, and closing it.
  bool scriptedInput(const SDL_Event& e) {
    if (e.type == SDL_QUIT) return false;
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE) return false;
    if (e.type == SDL_WINDOWEVENT) {
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) resize();
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) exposed_ = true;
    }
    return true;
  }

  // Real touches: fingers 1, 2, … in the order they went down (finger 0 stays the mouse).
  void touch(const SDL_TouchFingerEvent& f) {
    auto& touches = session_.runtime().touchInput();
    const engine::Vec2 p{f.x * drawableWidth_, (1 - f.y) * drawableHeight_};
    if (f.type == SDL_FINGERDOWN) {
      int id = 1;
      while (
          std::any_of(fingers_.begin(), fingers_.end(), [id](auto& kv) { return kv.second == id; }))
        ++id;
      fingers_[f.fingerId] = id;
      touches.fingerDown(id, p);
      return;
    }
    const auto it = fingers_.find(f.fingerId);
    if (it == fingers_.end()) return;
    if (f.type == SDL_FINGERMOTION) {
      touches.fingerMove(it->second, p);
    } else {
      touches.fingerUp(it->second);
      fingers_.erase(it);
    }
  }

  void startTwoFingers(engine::Vec2 centre, float spread) {
    auto& touches = session_.runtime().touchInput();
    touches.fingerDown(0, {centre.x - spread / 2, centre.y});
    touches.fingerDown(1, {centre.x + spread / 2, centre.y});
  }
  void moveTwoFingers(engine::Vec2 centre, float spread) {
    auto& touches = session_.runtime().touchInput();
    touches.fingerMove(0, {centre.x - spread / 2, centre.y});
    touches.fingerMove(1, {centre.x + spread / 2, centre.y});
  }

  void advancePinch() {
    if (!pinch_) return;
    auto& touches = session_.runtime().touchInput();
    switch (pinch_->step++) {
      case 0:
        startTwoFingers(pinch_->centre, pinch_->from);
        break;
      case 1:
        moveTwoFingers(pinch_->centre, pinch_->to);
        break;
      default:
        touches.fingerUp(0);
        touches.fingerUp(1);
        pinch_.reset();
    }
  }

  void key(SDL_Keycode key) {
    auto& backend = session_.backend();
    switch (key) {
      case SDLK_ESCAPE:
        // The phone's back button: the scan screen has no screen to go back to, so it leaves.
        session_.runtime().device().quit();
        break;
      case SDLK_n: {
        const DemoLogo& logo = kDemoLogos[nextLogo_++ % kDemoLogos.size()];
        engine::Log::info(std::string("Keyboard: the camera recognises ") + logo.name);
        ar::SearchResult result;
        result.targetName = logo.name;
        result.uniqueTargetId = logo.id;
        result.trackingRating = 3;
        result.nativeHandle = "keyboard";
        backend.pushSearchResult(std::move(result));
        backend.setStatus("CloudTarget", ar::TrackingStatus::Tracked);
        break;
      }
      case SDLK_l:
        backend.setStatus("CloudTarget", ar::TrackingStatus::NoPose);
        break;
      case SDLK_t:
        backend.setStatus("CloudTarget", ar::TrackingStatus::Tracked);
        break;
      case SDLK_F12:
        session_.runtime().device().captureScreen("window-capture.png");
        break;
      default:
        break;
    }
  }

  AppSession& session_;
  SDL_Window* window_;
  SDL_GLContext context_;
  engine::GlRenderer& renderer_;
  const bool scripted_;
  std::optional<std::uint64_t> shown_;
  int drawableWidth_ = 0, drawableHeight_ = 0;
  float pixelScale_ = 1;
  bool exposed_ = true;
  engine::Ref<engine::Button> pressed_;
  std::optional<engine::Vec2> ctrlDragFrom_;
  std::optional<Pinch> pinch_;
  std::map<SDL_FingerID, int> fingers_;
  std::size_t nextLogo_ = 0;
  std::unique_ptr<VideoDecoder> video_;
  std::shared_ptr<engine::Texture> videoPicture_;
  double videoTime_ = 0;
  bool videoPaused_ = false;
  Uint64 lastVideoTick_ = 0;
};

// SDL's video and the window's OpenGL context, released in the right order.
struct SdlWindow {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  ~SdlWindow() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }
};

// The screen a script plays on, as `fairapp run`'s default.
constexpr engine::ScreenSize kScriptScreen{1080, 1920};

// As `fairapp run` tells it: 0 when every expectation held, 1 with the failure on stderr.
int reportOutcome(const RunOutcome& outcome) {
  if (outcome.exitCode != 0) {
    std::cout << std::flush;
    std::cerr << "fairapp: " << outcome.failure << std::endl;
    return 1;
  }
  std::cout << "\nfairapp: " << outcome.expectations
            << (outcome.expectations == 1 ? " expectation" : " expectations") << " held"
            << std::endl;
  return 0;
}

}  // namespace

bool parseScreenSize(const std::string& text, int& width, int& height) {
  int w = 0, h = 0;
  char x = 0, extra = 0;
  if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X'))
    return false;
  if (w < 64 || h < 64 || w > 8192 || h > 8192) return false;
  width = w;
  height = h;
  return true;
}

int runWindow(const WindowOptions& o) {
  engine::Log::instance().setEcho(&std::cerr, engine::LogLevel::Warning);
  const bool scripted = !o.scriptFile.empty();
  std::vector<ScriptCommand> commands;
  if (scripted) {
    try {
      commands = readScriptFile(o.scriptFile);
    } catch (const ScriptError& e) {
      return fail(e.line() == 0 ? std::string(e.what()).substr(8) : o.scriptFile + ": " + e.what());
    }
  }
  // Every OpenGL context of the program, the window's too, goes through EGL.
  SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SdlWindow sdl;
  if (SDL_Init(SDL_INIT_VIDEO) != 0)
    return fail(std::string("no display: ") + SDL_GetError() +
                " (set DISPLAY or WAYLAND_DISPLAY, or run under Xvfb)");
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (driver == "offscreen" || driver == "dummy")
    return fail("no display: SDL found only its " + driver +
                " video driver (set DISPLAY or WAYLAND_DISPLAY, or run under Xvfb)");
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  sdl.window = SDL_CreateWindow(
      "Fair app", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height,
      SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!sdl.window) return fail(std::string("no window with OpenGL: ") + SDL_GetError());
  sdl.context = SDL_GL_CreateContext(sdl.window);
  if (!sdl.context)
    return fail(std::string("no OpenGL 3.3 core context: ") + SDL_GetError() +
                " (install libgl1-mesa-dri for Mesa's software rasteriser)");
  SDL_GL_SetSwapInterval(1);  // where the display offers it; the loop paces itself anyway

  std::unique_ptr<engine::GlRenderer> renderer;
  try {
    renderer = std::make_unique<engine::GlRenderer>();
  } catch (const engine::GlUnavailable& e) {
    return fail(std::string("OpenGL cannot draw the app: ") + e.what());
  }

  std::unique_ptr<AppSession> session;
  try {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(sdl.window, &w, &h);
    AppSession::Options options;
    options.installDir = o.dataDir;
    options.config = o.config;
    // A script's coordinates are the headless run's screen; the window shows that screen scaled.
    options.screen = scripted ? kScriptScreen : engine::ScreenSize{w, h};
    options.realClock = !scripted;
    options.camera = o.camera;
    options.makeDevice = [scripted] { return std::make_unique<WindowDevice>(!scripted); };
    session = std::make_unique<AppSession>(std::move(options));
    session->start(o.scene);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  WindowApp app(*session, sdl.window, sdl.context, *renderer, scripted);
  int code = 0;
  if (scripted) {
    std::cout << "fairapp: " << session->sceneName() << " screen (scene " << o.scene
              << "), install folder " << o.dataDir << ", in a window" << std::endl;
    code = reportOutcome(app.play(commands));
  } else {
    std::cout << "fairapp window: " << session->sceneName() << " screen (scene " << o.scene
              << "), install folder " << o.dataDir
              << "; N recognises the next demo logo, L loses it,"
              << " T finds it again, F12 captures, Escape leaves" << std::endl;
    app.run();
  }
  // The scene goes while the renderer's context is still current; the camera picture with it.
  renderer->setBackgroundSource(nullptr);
  session.reset();
  renderer.reset();
  return code;
}

}  // namespace host
