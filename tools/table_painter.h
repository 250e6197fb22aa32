#pragma once
#include <string>
#include <vector>

#include "tools/canvas.h"
#include "tools/font_set.h"

namespace fairtools {

// The content of an information table: a title spanning the table, an optional header row and
// rows of cells. A note row is one cell across the table. An indented row is a sub-item of the row
// above ("de las cuales saturadas").
struct TableSpec {
  struct Row {
    std::vector<std::string> cells;
    bool indented = false;
    bool note = false;  // a single cell across the whole width
  };
  std::string title;
  std::vector<std::string> header;  // empty: no header row
  std::vector<Row> rows;
  std::vector<double> column_shares;  // fraction of the width per column; sums to 1
  Rgb accent{30, 90, 60};
};

// Draws a table as a picture: outer frame, grid lines between every row and column, a coloured
// title bar, a shaded header row and alternately tinted body rows, all text in a real font.
class TablePainter {
 public:
  explicit TablePainter(const FontSet& fonts) : fonts_(fonts) {}

  // Throws std::invalid_argument when a row's cell count differs from the column count (one
  // cell for a note row).
  Canvas paint(const TableSpec& table, int width = 640) const;

 private:
  const FontSet& fonts_;
};

}  // namespace fairtools
