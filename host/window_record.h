#pragma once
// The pictures of a headless run: at every narrated change, the screen as drawn then, written as
// DIR/NNN.png (001, 002, …) when a folder is given, and kept small for a contact sheet: one
// picture beside the other, six to a row, each with the narration's heading and change lines
// under it. Without OpenGL nothing is recorded (the run goes on; one warning says why).
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/texture.h"

namespace host {

class AppSession;

class ScreenRecord {
 public:
  static constexpr int kThumbWidth = 270;
  static constexpr int kThumbHeight = 480;
  static constexpr int kColumns = 6;

  // `folder` and `sheetFile` may each be "" (nothing of that kind written). The folder is made
  // when missing.
  ScreenRecord(AppSession& session, std::string folder, std::string sheetFile);
  ~ScreenRecord();

  // One narrated change: draws the screen and keeps it with its caption.
  void record(const std::string& heading, const std::vector<std::string>& changes);
  // Writes the contact sheet (when asked for and anything was recorded); throws IoError when it
  // cannot be written.
  void writeSheet();
  std::size_t count() const { return shots_.size(); }

 private:
  struct Shot {
    std::shared_ptr<engine::Texture> thumb;
    std::string caption;
  };
  AppSession& session_;
  std::string folder_;
  std::string sheetFile_;
  std::vector<Shot> shots_;
};

// `picture` scaled to `width` × `height` by box averaging (a thumbnail).
std::shared_ptr<engine::Texture> thumbnail(const engine::Texture& picture, int width, int height);

}  // namespace host
