#pragma once
// JPEG encoding of screen captures with libjpeg-turbo: the frame's RGBA rows go to the encoder as
// they are (no copy, alpha dropped by the encoder), 4:2:0 chroma, quality 90, and the encoder
// writes straight into the bytes returned (sized for a photo-like frame up front, so a capture
// is encoded without a copy of its output).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/texture.h"

namespace engine {

// The JPEG bytes of the picture; throws IoError with libjpeg's message when encoding fails.
std::vector<std::uint8_t> encodeCaptureJpeg(const Texture& picture, int quality = 90);

// Encodes the picture and replaces the file at `path` with it: never a part of a JPEG under that
// name, for any reader and when the program is killed mid-write (the bytes take the name only
// when all are written). Not flushed to the disk before: a capture lives from the shot to its
// preview's closing, nothing reads it after a restart before the next capture replaces it, and
// the wait for the disk (milliseconds to tens of them on a phone's flash) would stall the frame
// that took it. Throws IoError when encoding or writing fails; the old file is then untouched.
void writeCaptureJpeg(const Texture& picture, const std::string& path, int quality = 90);

}  // namespace engine
