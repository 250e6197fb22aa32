/*
 * Turns the screens of a headless run into numbered PNG files and one contact sheet. record()
 * draws the session's screen, writes it out at full size and keeps only a thumbnail with its
 * caption, so memory grows by small pictures. writeSheet() composes what was kept until then into
 * a grid; a shot recorded later is missing from the sheet unless it is written again.
 */
#include "host/window_record.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "engine/assets/image_encoding.h"
#include "engine/render/gl_text.h"
#include "engine/storage/file_store.h"
#include "host/app_session.h"

namespace host {

namespace {

constexpr int kCaptionHeight = 150;
constexpr int kGap = 12;
constexpr std::array<std::uint8_t, 4> kSheetBackground{236, 236, 232, 255};
constexpr std::array<std::uint8_t, 3> kInk{30, 32, 36};

// Lays `ink` (white text with alpha) over `sheet` at (x, y) in kInk, clipped to `maxHeight`.
void blendText(engine::Texture& sheet, const engine::Texture& ink, int x, int y, int maxHeight) {
  auto& out = sheet.pixels();
  const auto& in = ink.pixels();
  for (int row = 0; row < std::min(ink.height(), maxHeight); ++row) {
    const int sy = y + row;
    if (sy < 0 || sy >= sheet.height()) continue;
    for (int col = 0; col < ink.width(); ++col) {
      const int sx = x + col;
      if (sx < 0 || sx >= sheet.width()) continue;
      // Only the ink's alpha, byte 3 of each RGBA pixel, is used; its colour is replaced by kInk.
      // For red, 30 over a background of 236: alpha 255 gives 30, alpha 0 leaves 236, and alpha
      // 128 gives (30 * 128 + 236 * 127) / 255 = 132.
      const unsigned a = in[(static_cast<std::size_t>(row) * ink.width() + col) * 4 + 3];
      std::uint8_t* p = &out[(static_cast<std::size_t>(sy) * sheet.width() + sx) * 4];
      for (int c = 0; c < 3; ++c)
        p[c] = static_cast<std::uint8_t>((kInk[c] * a + p[c] * (255 - a)) / 255);
    }
  }
}

// Copies whole RGBA rows with neither clipping nor blending, so the picture must lie fully inside
// the sheet; writeSheet() sizes the sheet for that.
void copyInto(engine::Texture& sheet, const engine::Texture& picture, int x, int y) {
  auto& out = sheet.pixels();
  const auto& in = picture.pixels();
  for (int row = 0; row < picture.height(); ++row)
    std::copy_n(&in[static_cast<std::size_t>(row) * picture.width() * 4], picture.width() * 4,
                &out[(static_cast<std::size_t>(y + row) * sheet.width() + x) * 4]);
}

}  // namespace

std::shared_ptr<engine::Texture> thumbnail(const engine::Texture& picture, int width, int height) {
  auto thumb = engine::Texture::create(width, height);
  auto& out = thumb->pixels();
  const auto& in = picture.pixels();
  for (int y = 0; y < height; ++y) {
    const int y0 = y * picture.height() / height;
    // One output row averages the source rows from y0 up to, not including, y1. From 1920 rows to
    // 480, y = 1 takes rows 4 to 7. When enlarging, both ends can fall on the same row; the max
    // then keeps one row in the box, so the divisor n is never zero.
    const int y1 = std::max(y0 + 1, (y + 1) * picture.height() / height);
    for (int x = 0; x < width; ++x) {
      const int x0 = x * picture.width() / width;
      const int x1 = std::max(x0 + 1, (x + 1) * picture.width() / width);
      unsigned sum[4] = {0, 0, 0, 0};
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx)
          for (int c = 0; c < 4; ++c)
            sum[c] += in[(static_cast<std::size_t>(sy) * picture.width() + sx) * 4 + c];
      const unsigned n = static_cast<unsigned>((y1 - y0) * (x1 - x0));
      for (int c = 0; c < 4; ++c)
        out[(static_cast<std::size_t>(y) * width + x) * 4 + c] =
            static_cast<std::uint8_t>(sum[c] / n);
    }
  }
  return thumb;
}

ScreenRecord::ScreenRecord(AppSession& session, std::string folder, std::string sheetFile)
    : session_(session), folder_(std::move(folder)), sheetFile_(std::move(sheetFile)) {
  if (!folder_.empty()) engine::FileStore::createFolder(folder_);
}

ScreenRecord::~ScreenRecord() = default;

void ScreenRecord::record(const std::string& heading, const std::vector<std::string>& changes) {
  const std::shared_ptr<engine::Texture> screen = session_.drawScreen();
  // A screen that could not be drawn leaves no shot, so the numbering has no holes.
  if (!screen) return;
  if (!folder_.empty()) {
    char name[32];
    // The shot is appended further down, hence size + 1: the first file is 001.png, the same
    // number writeSheet() puts before its caption. Shot 1000 simply gets four digits.
    std::snprintf(name, sizeof name, "/%03zu.png", shots_.size() + 1);
    engine::FileStore::writeAllBytes(folder_ + name, engine::encodePng(*screen));
  }
  std::string caption = heading;
  for (const std::string& change : changes) caption += (caption.empty() ? "" : "\n") + change;
  shots_.push_back({thumbnail(*screen, kThumbWidth, kThumbHeight), std::move(caption)});
}

void ScreenRecord::writeSheet() {
  if (sheetFile_.empty() || shots_.empty()) return;
  const int columns = std::min<int>(kColumns, static_cast<int>(shots_.size()));
  // Rounds up to whole rows: seven shots give 6 columns and (7 + 5) / 6 = 2 rows. Fewer than six
  // shots narrow the sheet instead.
  const int rows = static_cast<int>((shots_.size() + kColumns - 1) / kColumns);
  const int cellW = kThumbWidth + kGap, cellH = kThumbHeight + kCaptionHeight + kGap;
  // Each cell includes the gap on its right and below it; the extra kGap is the left and top
  // margin. Six columns are 6 * 282 + 12 = 1704 pixels wide, two rows 2 * 642 + 12 = 1296 high.
  auto sheet = engine::Texture::create(columns * cellW + kGap, rows * cellH + kGap);
  sheet->fill(kSheetBackground);
  engine::TextRasterizer text;
  for (std::size_t i = 0; i < shots_.size(); ++i) {
    const int x = kGap + static_cast<int>(i % kColumns) * cellW;
    const int y = kGap + static_cast<int>(i / kColumns) * cellH;
    copyInto(*sheet, *shots_[i].thumb, x, y);
    const std::string caption = std::to_string(i + 1) + ". " + shots_[i].caption;
    // The caption starts 6 pixels under the thumbnail and is cut after 142 rows, so it ends within
    // the 150 reserved and a long one cannot run into the shots below.
    if (auto ink =
            text.render(caption, 15, kThumbWidth, engine::TextRasterizer::Align::Left, false))
      blendText(*sheet, *ink, x, y + kThumbHeight + 6, kCaptionHeight - 8);
  }
  engine::FileStore::writeAllBytes(sheetFile_, engine::encodePng(*sheet));
}

}  // namespace host
