/*
 * Switches one flag on and off and counts repeated calls too.
 */
#include "ar/image_tracker.h"

namespace ar {

void ImageTracker::start() {
  ++startCalls_;
  active_ = true;
}

void ImageTracker::stop() {
  ++stopCalls_;
  active_ = false;
}

}  // namespace ar
