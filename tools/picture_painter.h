#pragma once
#include <cstdint>
#include <string>

#include "tools/canvas.h"
#include "tools/font_set.h"

namespace fairtools {

// Paints the fair's other pictures: product photos, article packs, the 2D image shown on a logo,
// the virtual stand and the frames of a short video. The same arguments give the same picture.
class PicturePainter {
 public:
  enum class Item { kBottle, kJar, kBox, kLoaf, kWheel, kTin };

  explicit PicturePainter(const FontSet& fonts) : fonts_(fonts) {}

  Canvas product(const std::string& name, Item item, Rgb accent, std::uint64_t seed) const;
  Canvas article(const std::string& name, const std::string& brand, Item item, Rgb accent) const;
  Canvas poster(const std::string& headline, const std::string& line, Rgb accent,
                std::uint64_t seed) const;
  Canvas stand(const std::string& exhibitor, const std::string& stand_code, Rgb accent) const;
  Canvas video_frame(const std::string& title, int frame, int frames, Rgb accent) const;

 private:
  void draw_item(Canvas& c, Item item, double cx, double cy, double scale, Rgb accent,
                 const std::string& label) const;

  const FontSet& fonts_;
};

}  // namespace fairtools
