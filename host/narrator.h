#pragma once
// Tells people, line by line, what a visitor would see change on the screen: after every frame it
// compares a few watched widgets (message panel, 2D image, stand panel, products panel, download
// progress, spinner, scan hint, recognition info) and the addresses the browser was asked to open
// with what they were, and prints one line per change. Script inputs and headings come through
// input() and say().
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace host {

class AppSession;

class Narrator {
 public:
  Narrator(AppSession& session, std::ostream& out);

  // Compares the watched widgets with the last look and prints what changed. The first call
  // prints what is on screen at all.
  void observe();
  // "> tap ClickOnScreenToScan": what the visitor (or the camera) did.
  void input(const std::string& what);
  // A heading of the script, set off by an empty line.
  void say(const std::string& text);
  // A remark that is no change on the screen ("(…)").
  void note(const std::string& text);
  // The fingers of a gesture have been lifted: tells how the gesture left the 3D model (its
  // rotation and scale are not told frame by frame while fingers move it).
  void gestureEnded();

  // Told after every look that printed changes: the last heading and the change lines.
  using ChangeListener =
      std::function<void(const std::string& heading, const std::vector<std::string>& changes)>;
  void onChange(ChangeListener listener) { listener_ = std::move(listener); }

 private:
  struct Watch {
    // The line describing what is on screen now; "" when nothing of it is.
    std::function<std::string()> describe;
    // Printed when it goes from something (the last line) to nothing; "" prints nothing.
    std::function<std::string(const std::string& last)> gone;
    std::string last;
    // Told only when no finger is on the screen, or when a gesture ends.
    bool betweenGestures = false;
  };
  void observe(Watch& watch);
  void addModelWatches();
  void line(const std::string& text);
  void addWatches();
  // The shell's screens: the scene, the start screen, the walkthrough, the menu layer, the scan
  // modes, cache clearing and the sections menu.
  void addShellWatches();
  // A watch that reads `shown` while the object at `path` is on screen.
  void watchPanel(const char* path, std::string shown, std::string gone);
  // The name of the sprite the image widget at `path` shows ("" when none).
  std::string spriteName(const std::string& path) const;
  // Active in the scene (the object and every parent shown).
  bool visible(const std::string& path) const;
  std::string text(const std::string& path) const;

  AppSession& session_;
  std::ostream& out_;
  std::vector<Watch> watches_;
  std::size_t opened_ = 0;
  std::size_t refused_ = 0;
  std::size_t logLines_ = 0;
  // The scene of the last look, by its first object: a reload of the same scene is a new one even
  // where it reuses the old one's memory.
  std::weak_ptr<const void> sceneMark_;
  std::size_t played_ = 0;
  ChangeListener listener_;
  std::vector<std::string> changes_;
  std::string heading_;
};

}  // namespace host
