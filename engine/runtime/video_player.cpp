/*
 * Drives the device's video player through the runtime; playback is matched by url alone, so
 * components with the same url share isPlaying().
 */
#include "engine/runtime/video_player.h"

#include "engine/runtime/runtime.h"

namespace engine {

void VideoPlayer::Play() {
  Runtime::of(*this).device().playVideo(url);
}

void VideoPlayer::Stop() {
  if (isPlaying()) Runtime::of(*this).device().stopVideo();
}

bool VideoPlayer::isPlaying() const {
  const DeviceServices& device = Runtime::of(*this).device();
  return device.videoPlaying() && device.playingVideo() == url;
}

}  // namespace engine
