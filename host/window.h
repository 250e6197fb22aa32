#pragma once
// `fairapp window`: the app in a desktop window. The same renderer as the offscreen captures
// draws every frame into the window; the mouse is finger 0 (press, drag), real touches are
// further fingers, the wheel or a ctrl+drag is a two-finger pinch, Escape is the phone's back
// button. Without a camera pipeline, recognition comes from the keyboard: N recognises the next
// demo logo (and tracks it), L loses the target, T finds it again. F12 writes the screen to
// "window-capture.png" in the data folder.
#include <optional>
#include <string>

#include "camera/camera_spec.h"
#include "scenes/app_config.h"

namespace host {

struct WindowOptions {
  std::string dataDir;
  scenes::AppConfig config;
  int scene = 0;  // the host sets its default first scene
  int width = 540;
  int height = 960;
  std::optional<camera::CameraSpec> camera;  // --camera
};

// Runs until the window is closed or the app quits. Returns 0, or 2 with a message on stderr
// naming what is missing when there is no display, no OpenGL 3.3 context or a bad option.
int runWindow(const WindowOptions& options);

// "540x960" → width and height (each 64 … 8192); false for anything else.
bool parseScreenSize(const std::string& text, int& width, int& height);

}  // namespace host
