#pragma once
// A video player component: plays the file at its source path through the device's video player
// (engine/device/device_services.h) and tells whether that file is what plays now.
#include <string>

#include "engine/core/component.h"

namespace engine {

class VideoPlayer : public Component {
 public:
  // The file to play: a full path.
  std::string url;

  void Play();
  // Stops the device's player when it plays this player's file.
  void Stop();
  bool isPlaying() const;

  std::string typeName() const override { return "VideoPlayer"; }
};

}  // namespace engine
