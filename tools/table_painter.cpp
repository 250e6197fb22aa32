/*
 * Checks a table's cell counts, sizes a canvas from its rows and paints it downwards band by band:
 * title, optional header, rows. The column edges are worked out once, and header, cells and
 * vertical lines all use them. `y` holds the top of the next band and moves on after each one. The
 * outer frame comes near the end, as it must cover what was painted into the border.
 */
#include "tools/table_painter.h"

#include <algorithm>
#include <stdexcept>

namespace fairtools {

Canvas TablePainter::paint(const TableSpec& t, int width) const {
  const std::size_t columns = t.column_shares.size();
  if (columns == 0) throw std::invalid_argument("a table needs at least one column");
  if (!t.header.empty() && t.header.size() != columns)
    throw std::invalid_argument("header of table \"" + t.title + "\" has the wrong cell count");
  // A note row needs exactly one cell. Checking all rows before painting lets the loops below
  // index cells by column without further tests.
  for (const auto& r : t.rows)
    if (r.cells.size() != (r.note ? 1 : columns))
      throw std::invalid_argument("a row of table \"" + t.title + "\" has the wrong cell count");

  constexpr int kBorder = 4, kGrid = 2, kTitle = 62, kHeader = 44, kRow = 42, kPad = 12;
  const int rows_height = static_cast<int>(t.rows.size()) * kRow;
  // A header and 3 rows give 8 + 62 + 44 + 126 = 240 pixels.
  const int height = kBorder * 2 + kTitle + (t.header.empty() ? 0 : kHeader) + rows_height;
  const Rgb ink{20, 20, 20}, grid{60, 60, 60}, white{255, 255, 255};
  Canvas c(width, height, white);

  std::vector<int> col_x{kBorder};
  double acc = 0;
  for (std::size_t i = 0; i < columns; ++i) {
    // Rounding the running sum, not each width, keeps errors from adding up: at width 808, shares
    // 0.5, 0.3 and 0.2 give the edges 4, 404, 644 and 804.
    acc += t.column_shares[i];
    col_x.push_back(kBorder + static_cast<int>(acc * (width - 2 * kBorder) + 0.5));
  }
  // Shares that do not add up to exactly 1 would otherwise end the last column short of the border
  // or past it.
  col_x.back() = width - kBorder;

  // Title bar.
  c.fill_rect(0, 0, width, kBorder + kTitle, t.accent);
  const double title_px = fonts_.sans_bold.fit(t.title, 34, width - 2 * kPad - 2 * kBorder);
  fonts_.sans_bold.draw(c, kBorder + kPad, kBorder + kTitle / 2 + title_px * 0.36, t.title,
                        title_px, white);
  int y = kBorder + kTitle;

  auto cell_text = [&](const Font& f, std::size_t col, int top, int h, const std::string& text,
                       double px, bool indented) {
    const int left = col_x[col] + kPad + (indented && col == 0 ? 22 : 0);
    const int room = col_x[col + 1] - left - kPad;
    const double size = f.fit(text, px, room);
    const double baseline = top + h / 2.0 + size * 0.36;
    if (col == 0)
      f.draw(c, left, baseline, text, size, ink);
    else  // figures are right-aligned so their units line up
      f.draw(c, col_x[col + 1] - kPad - f.measure(text, size), baseline, text, size, ink);
  };

  if (!t.header.empty()) {
    // Maps 0..255 to 190..253: pale enough for the dark ink and still within a byte.
    auto soft = [](std::uint8_t v) { return static_cast<std::uint8_t>(v / 4 + 190); };
    const Rgb shade{soft(t.accent.r), soft(t.accent.g), soft(t.accent.b)};
    c.fill_rect(kBorder, y, width - 2 * kBorder, kHeader, shade);
    double header_px = 22;  // one size for the whole header row
    for (std::size_t i = 0; i < columns; ++i)
      header_px = std::min(
          header_px, fonts_.sans_bold.fit(t.header[i], 22, col_x[i + 1] - col_x[i] - 2 * kPad));
    for (std::size_t i = 0; i < columns; ++i)
      cell_text(fonts_.sans_bold, i, y, kHeader, t.header[i], header_px, false);
    y += kHeader;
    c.fill_rect(kBorder, y - kGrid, width - 2 * kBorder, kGrid, grid);
  }
  // Starts at 1, as the outer edges belong to the frame; each line is centred on its column edge.
  auto column_lines = [&](int top, int h) {
    for (std::size_t i = 1; i < columns; ++i)
      c.fill_rect(col_x[i] - kGrid / 2, top, kGrid, h, grid);
  };
  if (!t.header.empty()) column_lines(y - kHeader, kHeader);
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    if (r % 2) c.fill_rect(kBorder, y, width - 2 * kBorder, kRow, {244, 244, 238});
    const auto& row = t.rows[r];
    if (row.note) {  // one cell across the whole table
      const double px = fonts_.sans.fit(row.cells[0], 19, width - 2 * kBorder - 2 * kPad);
      fonts_.sans.draw(c, kBorder + kPad, y + kRow / 2.0 + px * 0.36, row.cells[0], px, ink);
    } else {
      for (std::size_t i = 0; i < columns; ++i)
        cell_text(row.indented ? fonts_.sans : (i == 0 ? fonts_.sans_bold : fonts_.sans), i, y,
                  kRow, row.cells[i], row.indented ? 19 : 21, row.indented);
      // Note rows skip this, so no line runs through their text.
      column_lines(y, kRow);
    }
    y += kRow;
    // The last row gets no line, as the frame closes the table there.
    if (r + 1 < t.rows.size())  // sub-items get a thin line, new items a full one
      c.fill_rect(kBorder, y - 1, width - 2 * kBorder, t.rows[r + 1].indented ? 1 : kGrid, grid);
  }
  c.frame_rect(0, 0, width, height, kBorder, ink);
  c.fill_rect(0, kBorder + kTitle - kGrid, width, kGrid, ink);
  return c;
}

}  // namespace fairtools
