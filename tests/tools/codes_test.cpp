/*
 * Checks the barcode, UTF-8, font and AVI helpers at their edges, mostly by feeding them input
 * that is just wrong and expecting a particular exception. The tests share no state, and those
 * that need fonts load their own set.
 */
#include "tools/codes.h"

#include <gtest/gtest.h>

#include "tools/font_set.h"
#include "tools/utf8.h"
#include "tools/video_writer.h"

namespace {

// Digits are weighted 1, 3, 1, 3 and so on from the left, and the check digit fills the sum up to
// a multiple of ten: 400638133393 gives 89, so 1.
TEST(Ean13, CheckDigitsOfKnownCodes) {
  struct {
    const char* stem;
    int check;
  } cases[] = {{"400638133393", 1},
               {"590123412345", 7},
               {"978020137962", 4},
               {"000000000000", 0},
               {"841000012345", 6}};
  for (const auto& c : cases) EXPECT_EQ(fairtools::ean13_check_digit(c.stem), c.check) << c.stem;
  for (const char* bad : {"", "40063813339", "4006381333931", "40063813339x", "40063813339 "})
    EXPECT_THROW(fairtools::ean13_check_digit(bad), std::invalid_argument) << bad;
}

TEST(Ean13, ValidityNeedsThirteenDigitsAndTheRightCheck) {
  EXPECT_TRUE(fairtools::is_valid_ean13("4006381333931"));
  for (const char* bad : {"4006381333932", "400638133393", "40063813339311", "400638133393a", ""})
    EXPECT_FALSE(fairtools::is_valid_ean13(bad)) << bad;
  const fairtools::FontSet fonts(fairtools::FontSet::kDefaultDir);
  EXPECT_THROW(fairtools::ean13_picture("4006381333932", fonts.sans), std::invalid_argument);
}

TEST(Utf8, DecodesAccentsAndRejectsMalformedText) {
  EXPECT_EQ(fairtools::decode_utf8("Información"), U"Información");
  EXPECT_EQ(fairtools::decode_utf8("Ölmühle Núñez €"), U"Ölmühle Núñez €");
  EXPECT_EQ(fairtools::decode_utf8("\xF0\x9F\x8D\x9E"), U"\U0001F35E");
  // In order: a cut-off sequence, two overlong forms of a slash, a surrogate, an impossible byte,
  // a stray continuation byte, a value above U+10FFFF and a lead byte without its continuation.
  for (const char* bad : {"\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xFF", "a\x80",
                          "\xF4\x90\x80\x80", "\xC3\x28"})
    EXPECT_THROW(fairtools::decode_utf8(bad), std::invalid_argument) << bad;
}

// An accented letter is drawn as one glyph with its accent, not as two Latin-1 glyphs.
TEST(Font, DrawsAccentedLettersAsOneGlyph) {
  const fairtools::FontSet fonts(fairtools::FontSet::kDefaultDir);
  const fairtools::Font& f = fonts.sans;
  // Read as Latin-1, the two UTF-8 bytes would measure as two letters and come out wider.
  EXPECT_EQ(f.measure("ó", 40), f.measure("o", 40));
  auto top_ink_row = [&](const char* text) {
    fairtools::Canvas c(60, 60, {255, 255, 255});
    f.draw(c, 10, 45, text, 40, {0, 0, 0});
    for (int y = 0; y < c.height(); ++y)
      for (int x = 0; x < c.width(); ++x)
        if (c.at(x, y).r < 128) return y;
    return -1;
  };
  ASSERT_GE(top_ink_row("o"), 0);
  EXPECT_LT(top_ink_row("ó"), top_ink_row("o") - 5);  // the accent stands above the letter
  fairtools::Canvas c(10, 10, {});
  EXPECT_THROW(f.draw(c, 0, 5, "\xC3", 10, {}), std::invalid_argument);
}

TEST(VideoWriter, RefusesABadSizeAFrameOfAnotherSizeAndAnEmptyVideo) {
  EXPECT_THROW(fairtools::VideoWriter(7, 8, 10), std::invalid_argument);
  EXPECT_THROW(fairtools::VideoWriter(8, 8, 0), std::invalid_argument);
  fairtools::VideoWriter avi(8, 8, 10);
  EXPECT_THROW(avi.finish(), std::logic_error);
  EXPECT_THROW(avi.add_frame(fairtools::Canvas(8, 6, {})), std::invalid_argument);
  // The refused calls above must leave the writer usable: this is the first frame it holds, and
  // finish then works once.
  avi.add_frame(fairtools::Canvas(8, 8, {}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(avi.finish().data()), 4), "RIFF");
  EXPECT_THROW(avi.finish(), std::logic_error);
}

}  // namespace
