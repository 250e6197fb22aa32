#include "app/content/asset_names.h"

#include <gtest/gtest.h>

namespace {

using app::AssetNames;

TEST(AssetNamesTest, TheSecondDotPieceDecides) {
  struct Case {
    const char* name;
    bool model;
    bool settings;
  };
  const Case cases[] = {
      {"assets/stand.prefab.glb", true, false},
      {"assets/stand.prefab", true, false},  // the piece after the only "."
      {"stand.prefab.v2.glb", true, false},  // more dots after the piece
      {".prefab", true, false},              // an empty first piece
      {"assets/stand.json", false, true},
      {"assets/stand.json.txt", false, true},
      {"assets/v1.2/stand.prefab.glb", false, false},  // a dot in a folder: "2/stand" is second
      {"assets/v1.2/stand.json", false, false},
      {"assets/stand.Prefab.glb", false, false},  // pieces compare exactly
      {"assets/stand.JSON", false, false},
      {"assets/stand..prefab", false, false},  // the second piece is empty
      {"assets/prefab", false, false},         // no dot at all
      {"assets/stand.glb", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AssetNames::isModelAsset(c.name), c.model) << c.name;
    EXPECT_EQ(AssetNames::isSettingsAsset(c.name), c.settings) << c.name;
  }
}

TEST(AssetNamesTest, TheLastListedMatchWins) {
  const AssetNames::Picked picked =
      AssetNames::pick({"assets/a.prefab.glb", "assets/a.json", "assets/tex.png",
                        "assets/b.prefab.glb", "assets/b.json", "assets/v1.2/c.prefab.glb"});
  EXPECT_EQ(picked.model, "assets/b.prefab.glb");
  EXPECT_EQ(picked.settings, "assets/b.json");

  const AssetNames::Picked none = AssetNames::pick({"assets/tex.png", "readme"});
  EXPECT_FALSE(none.model);
  EXPECT_FALSE(none.settings);
}

}  // namespace
