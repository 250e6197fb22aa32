#pragma once
// The final state of a run as JSON, for people and tools that check a run afterwards:
//   scene, exit code and failure, frames and virtual time;
//   objects: every scene object with its path, own shown flag, activity in the scene, label
//     text, image sprite size and renderer texture size (where it has them);
//   files: every file of the data folder with its size, and the text of small text files;
//   settings: the app's keys (AwType, LostModel, loader) with their values (null when unset);
//   opened and refused addresses; log lines with their level.
#include <cstddef>
#include <string>

namespace host {

class AppSession;

class RunReport {
 public:
  // Files up to this size whose bytes are UTF-8 text are reported with their text.
  static constexpr std::size_t kTextLimit = 4096;

  // `failure` is "" when every expectation held.
  static std::string build(AppSession& session, int exitCode, const std::string& failure);
  // Writes the report to `path` atomically; throws engine::IoError when it cannot.
  static void write(const std::string& path, AppSession& session, int exitCode,
                    const std::string& failure);
};

}  // namespace host
