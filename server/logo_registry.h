#pragma once
// The link between the fair's content and the logo recognition: at import, the features of each
// target's logo picture are computed once and stored; a running server loads them from the
// database (so every instance on one database recognises the same logos) into a recogniser.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/content.h"
#include "server/recognition/logo_recognizer.h"
#include "server/store.h"

namespace fairserver {

class ContentFolder;

// The logos of every target that names one, read from the content folder. A logo that is
// missing or not a picture the recognition reads is left out with a line in `warnings`.
std::vector<StoredLogo> registerLogos(const Content& content, const ContentFolder& folder,
                                      std::vector<std::string>& warnings);

// A recogniser over the stored logos; a stored logo whose features do not read is left out
// with a line in `warnings`.
std::unique_ptr<recognition::LogoRecognizer> loadRecognizer(Store& store,
                                                            std::vector<std::string>& warnings);

// The running server's recogniser, kept in step with the database. It is built on a thread of
// its own, at start and again whenever an import (by `fair-server import` or another instance
// on the same database) changes the content: the thread reads the store's content generation
// every `poll` and, when it moved, loads the logos and builds a new recogniser beside the one in
// use, then swaps it in whole. A request works with the recogniser it found when it came and
// never waits for a build; until the first one is ready, recognition answers 503.
//
// A failed load (the database gone for a moment) keeps the recogniser in use and is tried again
// at the next poll, with a log line.
class LogoRegistry {
 public:
  static constexpr std::chrono::milliseconds kPoll{1000};

  explicit LogoRegistry(Store& store, std::chrono::milliseconds poll = kPoll);
  ~LogoRegistry();
  LogoRegistry(const LogoRegistry&) = delete;
  LogoRegistry& operator=(const LogoRegistry&) = delete;

  // Starts the thread, which builds the first recogniser at once; returns without waiting.
  void start();
  // Stops the thread (a build in progress is finished first).
  void stop();

  // The recogniser in use; null until the first build is done.
  std::shared_ptr<const recognition::LogoRecognizer> current() const;
  // The answer of the recogniser in use, or 503 while there is none yet.
  recognition::RecognitionAnswer recognize(std::string_view pictureBytes) const;

 private:
  void watch();
  // Loads the logos and swaps a new recogniser in; throws what the store throws.
  void rebuild();

  Store& store_;
  const std::chrono::milliseconds poll_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::shared_ptr<const recognition::LogoRecognizer> current_;
  std::thread thread_;
};

}  // namespace fairserver
