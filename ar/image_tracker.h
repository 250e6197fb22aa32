#pragma once
// The AR engine's image tracker. While it is stopped the engine reports no newly found target;
// starting it again resumes detection. Starting a running tracker and stopping a stopped one
// change nothing. It runs from the moment the AR engine exists.
#include "ar/target_finder.h"

namespace ar {

class ImageTracker {
 public:
  explicit ImageTracker(TargetFinder& imageFinder) : finder_(imageFinder) {}
  ImageTracker(const ImageTracker&) = delete;
  ImageTracker& operator=(const ImageTracker&) = delete;

  void start();
  void stop();
  bool isActive() const { return active_; }

  // The same finder as the cloud recognition service's result finder.
  TargetFinder& imageFinder() const { return finder_; }

  // Every call, repeated ones included (for tests).
  int startCalls() const { return startCalls_; }
  int stopCalls() const { return stopCalls_; }

 private:
  TargetFinder& finder_;
  bool active_ = true;
  int startCalls_ = 0;
  int stopCalls_ = 0;
};

}  // namespace ar
