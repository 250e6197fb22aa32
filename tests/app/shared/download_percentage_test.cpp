/*
 * Checks how progress times a factor becomes a percent text: rounded to the nearest whole number,
 * exact halves to the even neighbour, on the product as binary arithmetic yields it. A table
 * covers the factors 100 and 111; further checks take the default factor and values that are not
 * finite.
 */
#include "app/shared/download_percentage.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

struct PercentCase {
  double progress;
  int factor;
  const char* expected;
};

TEST(DownloadPercentageTest, RoundsHalvesToEven) {
  const std::vector<PercentCase> cases = {
      {0.0, 100, "0%"},     {0.125, 100, "12%"},  // 12.5 -> even neighbour 12
      {0.135, 100, "14%"},  // the product is exactly 13.5 -> even neighbour 14
      {0.165, 100, "16%"},  // 16.5 -> 16
      {0.025, 100, "2%"},   // 2.5 -> 2
      {0.375, 100, "38%"},  // 37.5 -> 38
      {0.625, 100, "62%"},  // 62.5 -> 62
      {0.285, 100, "28%"},  // 28.499999999999996 in binary: no correction
      {0.004, 100, "0%"},   {0.006, 100, "1%"},
      {0.575, 100, "57%"},                        // 57.49999999999999 in binary
      {0.035, 100, "4%"},                         // 3.5000000000000004 in binary: above the half
      {0.995, 100, "100%"},                       // exactly 99.5 -> 100
      {1.0, 100, "100%"},   {0.9, 111, "100%"},   // a finished scene load reports 0.9
      {0.5, 111, "56%"},                          // 55.5 -> 56
      {0.1, 111, "11%"},                          // 11.100000000000001
      {0.0, 111, "0%"},     {-0.001, 100, "0%"},  // never "-0%"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.progress << " x " << c.factor);
    EXPECT_EQ(app::downloadPercentage(c.progress, c.factor), c.expected);
  }
  EXPECT_EQ(app::downloadPercentage(0.375), "38%");
  // With the factor 100 a finished scene load would stop at 90%; 0.9 x 111 is 99.9, which rounds
  // to 100%.
  EXPECT_EQ(app::downloadPercentage(0.9, app::kSceneLoadPercentageFactor), "100%");
}

TEST(DownloadPercentageTest, NonFiniteProgressShowsZero) {
  // Neither value can be rounded to a percentage, and infinity shows 0%, not 100%.
  EXPECT_EQ(app::downloadPercentage(std::numeric_limits<double>::quiet_NaN()), "0%");
  EXPECT_EQ(app::downloadPercentage(std::numeric_limits<double>::infinity()), "0%");
}

}  // namespace
