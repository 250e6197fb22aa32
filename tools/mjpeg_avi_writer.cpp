#include "tools/mjpeg_avi_writer.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace fairtools {

namespace {

class Bytes {
 public:
  void fourcc(std::string_view code) { out_.insert(out_.end(), code.begin(), code.end()); }
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void u16(std::uint16_t v) {
    out_.push_back(static_cast<std::uint8_t>(v));
    out_.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  void raw(const std::vector<std::uint8_t>& data) {
    out_.insert(out_.end(), data.begin(), data.end());
  }
  std::size_t size() const { return out_.size(); }
  // Opens a chunk or list: returns where its size field is, to be patched by close().
  std::size_t open(std::string_view id) {
    fourcc(id);
    u32(0);
    return out_.size() - 4;
  }
  // The size field counts the chunk's data only; the pad byte that keeps chunks at even offsets
  // comes after it and is not counted.
  void close(std::size_t size_at) {
    const auto size = static_cast<std::uint32_t>(out_.size() - size_at - 4);
    for (int i = 0; i < 4; ++i) out_[size_at + i] = static_cast<std::uint8_t>(size >> (8 * i));
    if (out_.size() % 2) out_.push_back(0);
  }
  std::vector<std::uint8_t> take() { return std::move(out_); }

 private:
  std::vector<std::uint8_t> out_;
};

constexpr std::uint32_t kHasIndex = 0x10;  // AVIF_HASINDEX
constexpr std::uint32_t kKeyFrame = 0x10;  // AVIIF_KEYFRAME

}  // namespace

MjpegAviWriter::MjpegAviWriter(int width, int height, int frames_per_second)
    : width_(width), height_(height), fps_(frames_per_second) {
  if (width <= 0 || height <= 0 || frames_per_second <= 0)
    throw std::invalid_argument("video size and rate must be positive");
}

void MjpegAviWriter::add_frame(std::vector<std::uint8_t> jpeg) {
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
    throw std::invalid_argument("a video frame must be a JPEG picture");
  frames_.push_back(std::move(jpeg));
}

std::vector<std::uint8_t> MjpegAviWriter::finish() const {
  if (frames_.empty()) throw std::logic_error("a video needs at least one frame");
  std::size_t largest = 0;
  for (const auto& f : frames_) largest = std::max(largest, f.size());
  const auto frames = static_cast<std::uint32_t>(frames_.size());
  const auto w = static_cast<std::uint32_t>(width_), h = static_cast<std::uint32_t>(height_);

  Bytes b;
  const std::size_t riff = b.open("RIFF");
  b.fourcc("AVI ");

  const std::size_t hdrl = b.open("LIST");
  b.fourcc("hdrl");
  const std::size_t avih = b.open("avih");
  b.u32(1000000u / static_cast<std::uint32_t>(fps_));                             // µs per frame
  b.u32(static_cast<std::uint32_t>(largest) * static_cast<std::uint32_t>(fps_));  // max bytes/s
  b.u32(0);                                                                       // padding
  b.u32(kHasIndex);
  b.u32(frames);
  b.u32(0);  // initial frames
  b.u32(1);  // streams
  b.u32(static_cast<std::uint32_t>(largest));
  b.u32(w);
  b.u32(h);
  for (int i = 0; i < 4; ++i) b.u32(0);
  b.close(avih);

  const std::size_t strl = b.open("LIST");
  b.fourcc("strl");
  const std::size_t strh = b.open("strh");
  b.fourcc("vids");
  b.fourcc("MJPG");
  b.u32(0);                                 // flags
  b.u16(0);                                 // priority
  b.u16(0);                                 // language
  b.u32(0);                                 // initial frames
  b.u32(1);                                 // scale
  b.u32(static_cast<std::uint32_t>(fps_));  // rate: rate / scale = frames per second
  b.u32(0);                                 // start
  b.u32(frames);                            // length
  b.u32(static_cast<std::uint32_t>(largest));
  b.u32(0xFFFFFFFFu);  // quality: default
  b.u32(0);            // sample size: varies
  b.u16(0);
  b.u16(0);
  b.u16(static_cast<std::uint16_t>(w));
  b.u16(static_cast<std::uint16_t>(h));
  b.close(strh);
  const std::size_t strf = b.open("strf");  // BITMAPINFOHEADER
  b.u32(40);
  b.u32(w);
  b.u32(h);
  b.u16(1);   // planes
  b.u16(24);  // bits per pixel
  b.fourcc("MJPG");
  b.u32(w * h * 3);
  b.u32(0);
  b.u32(0);
  b.u32(0);
  b.u32(0);
  b.close(strf);
  b.close(strl);
  b.close(hdrl);

  const std::size_t movi = b.open("LIST");
  const std::size_t movi_type = b.size();
  b.fourcc("movi");
  std::vector<std::uint32_t> offsets;
  for (const auto& f : frames_) {
    offsets.push_back(static_cast<std::uint32_t>(b.size() - movi_type));
    const std::size_t chunk = b.open("00dc");
    b.raw(f);
    b.close(chunk);
  }
  b.close(movi);

  const std::size_t idx1 = b.open("idx1");
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    b.fourcc("00dc");
    b.u32(kKeyFrame);
    b.u32(offsets[i]);  // from the "movi" type field, as the common readers expect
    b.u32(static_cast<std::uint32_t>(frames_[i].size()));
  }
  b.close(idx1);
  b.close(riff);
  return b.take();
}

}  // namespace fairtools
