/*
 * Checks how a settings text becomes a list of configuration steps, and where that list ends when
 * the text is bad, without loading a model. Most cases go through plan(), which passes the text
 * and a lookup over the fixed set kShown to planModelSettings; added() then flattens the resulting
 * steps into a string to compare. Other tests pull steps one by one from a ModelSettingsReader,
 * where the order of the next() calls matters because each call moves on to the following
 * behaviour. The rest covers the failure table with the exceptions it raises, and the two small
 * parsers for zoom speeds and logo numbers.
 */
#include "app/content/model_settings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using app::ModelBehaviour;
using app::ModelSettingsReader;
using app::SettingsFailureKind;
using Row = app::SettingsFailureRow;

// The shown objects of a typical model: the clone "Model" and its parts.
const std::set<std::string, std::less<>> kShown = {"Model", "Logo1", "Logo2", "Logo3"};

// An empty optional as text stands for an asset that was not found, which differs from an empty
// JSON object. The lookup is exact and case-sensitive, so "Logo1" is shown and "logo1" is not.
app::SettingsPlan plan(const std::string& name, std::optional<std::string_view> text) {
  return app::planModelSettings(name, text, [](std::string_view n) { return kShown.contains(n); });
}

// Names of the components added, in order, up to and including a failing step.
std::string added(const app::SettingsPlan& p) {
  std::string out;
  for (const app::SettingsStep& s : p.steps) {
    // A behaviour whose flag is off still has a step, with added false. A step that failed after
    // adding its component has added true and is listed.
    if (!s.added) continue;
    if (!out.empty()) out += ",";
    out += app::componentName(s.behaviour);
  }
  return out;
}

// Each case fixes both the row that stops the configuration and the components added by then, so
// it also pins the order in which members are read: zoom, rotation, taps, links.
TEST(ModelSettingsTest, FailureTable) {
  struct Case {
    const char* what;
    // An empty name means that the model has no settings asset; it gives kNoSettingsAsset even
    // though the text is a valid "{}".
    std::string name;
    std::optional<std::string> text;
    // No value means that the plan must end without a failure.
    std::optional<Row> row;
    const char* added;  // components on the container when the configuration ends
  };
  // These fragments end in a comma, so a case puts "{" in front and must close with one more
  // member. Where the companion itself is to be absent, a filler such as "x":0 keeps the JSON
  // valid.
  const std::string tap = R"("clickAssetBundle":true,"mainGameObject":"Model",)";
  const std::string links = R"("openUrl":true,"mainGameObject":"Model",)";
  const std::string rot = R"("rotateObjectWhitTouch":true,"mainGameObject":"Model",)";
  // When a text has two faults, the one read first decides. With colliders ["logo1"] and url [1],
  // the name is looked up before the url entries are checked, so the row is kNameNotFound and not
  // kEntryNotString. With a complete zoom and openUrl 1, the zoom is already configured when the
  // bad flag is reached, so ZoomTouch stays in the list. Companions of a flag that is false or
  // null are not judged: a zoomSpeed of {} passes while zoomIsActive is false.
  const Case cases[] = {
      // Success.
      {"no flags at all", "s.json", "{}", std::nullopt, ""},
      {"all flags false, others ignored", "s.json",
       R"({"zoomIsActive":false,"rotateObjectWhitTouch":null,"clickAssetBundle":false,
           "openUrl":false,"zoomSpeed":{},"other":[1]})",
       std::nullopt, ""},
      {"all four", "s.json",
       R"({"zoomIsActive":true,"zoomSpeed":"0.05","rotateObjectWhitTouch":true,
           "touchRotateAxys":{"x":false,"y":true,"z":false},"clickAssetBundle":true,
           "clickThisObjectAndAnimate":{"collidersNames":["Logo1","Logo2"]},"openUrl":true,
           "urlToOpen":{"colliders":["Logo1","Logo2","Logo3"],"url":["a","b"]},
           "mainGameObject":"Model"})",
       std::nullopt, "ZoomTouch,RotateTouch,ClickAsset,AssetsOpenLinks"},
      {"links main object need not exist", "s.json",
       R"({"openUrl":true,"mainGameObject":"Nowhere","urlToOpen":{"colliders":[],"url":[]}})",
       std::nullopt, "AssetsOpenLinks"},
      // Retried.
      {"asset not found", "s.json", std::nullopt, Row::kAssetNotFound, ""},
      {"not JSON", "s.json", "{zoom", Row::kNotAnObject, ""},
      {"an array", "s.json", "[]", Row::kNotAnObject, ""},
      {"a string", "s.json", R"("{}")", Row::kNotAnObject, ""},
      {"zoomSpeed absent: zoom already added", "s.json", R"({"zoomIsActive":true})",
       Row::kCompanionMissing, "ZoomTouch"},
      {"zoomSpeed null", "s.json", R"({"zoomIsActive":true,"zoomSpeed":null})",
       Row::kCompanionMissing, "ZoomTouch"},
      {"mainGameObject absent after zoom", "s.json", R"({"zoomIsActive":true,"zoomSpeed":1})",
       Row::kCompanionMissing, "ZoomTouch"},
      {"touchRotateAxys absent", "s.json", "{" + rot + R"("x":1})", Row::kCompanionMissing,
       "RotateTouch"},
      {"an axis null", "s.json", "{" + rot + R"("touchRotateAxys":{"x":true,"y":null,"z":true}})",
       Row::kCompanionMissing, "RotateTouch"},
      {"clickThisObjectAndAnimate null", "s.json",
       "{" + tap + R"("clickThisObjectAndAnimate":null})", Row::kCompanionMissing, "ClickAsset"},
      {"urlToOpen absent", "s.json", "{" + links + "\"x\":0}", Row::kCompanionMissing,
       "AssetsOpenLinks"},
      {"collidersNames not an array", "s.json",
       "{" + tap + R"("clickThisObjectAndAnimate":{"collidersNames":"Logo1"}})", Row::kListNotArray,
       "ClickAsset"},
      {"colliders null", "s.json", "{" + links + R"("urlToOpen":{"colliders":null,"url":[]}})",
       Row::kListNotArray, "AssetsOpenLinks"},
      {"url an object", "s.json", "{" + links + R"("urlToOpen":{"colliders":[],"url":{}}})",
       Row::kListNotArray, "AssetsOpenLinks"},
      {"a listed name with no shown object", "s.json",
       "{" + tap + R"("clickThisObjectAndAnimate":{"collidersNames":["Logo1","Logo9"]}})",
       Row::kNameNotFound, "ClickAsset"},
      {"a missing link collider wins over a later bad url entry", "s.json",
       "{" + links + R"("urlToOpen":{"colliders":["logo1"],"url":[1]}})", Row::kNameNotFound,
       "AssetsOpenLinks"},
      {"tap main object not found", "s.json",
       R"({"clickAssetBundle":true,"mainGameObject":"Modelo",
           "clickThisObjectAndAnimate":{"collidersNames":["Logo1"]}})",
       Row::kTapMainObjectNotFound, "ClickAsset"},
      // Abandoned.
      {"no settings asset", "", "{}", Row::kNoSettingsAsset, ""},
      {"a flag as a string", "s.json", R"({"zoomIsActive":"true"})", Row::kFlagNotBoolean, ""},
      {"a flag as 1, after the zoom", "s.json",
       R"({"zoomIsActive":true,"zoomSpeed":2,"mainGameObject":"Model","openUrl":1})",
       Row::kFlagNotBoolean, "ZoomTouch"},
      {"an axis as a number", "s.json",
       "{" + rot + R"("touchRotateAxys":{"x":true,"y":0,"z":true}})", Row::kFlagNotBoolean,
       "RotateTouch"},
      {"touchRotateAxys an array", "s.json", "{" + rot + R"("touchRotateAxys":[true]})",
       Row::kCompanionNotObject, "RotateTouch"},
      {"urlToOpen a string", "s.json", "{" + links + R"("urlToOpen":"x"})",
       Row::kCompanionNotObject, "AssetsOpenLinks"},
      {"zoomSpeed words", "s.json",
       R"({"zoomIsActive":true,"zoomSpeed":"fast","mainGameObject":"Model"})",
       Row::kZoomSpeedNotDecimal, "ZoomTouch"},
      {"zoomSpeed a boolean", "s.json",
       R"({"zoomIsActive":true,"zoomSpeed":true,"mainGameObject":"Model"})",
       Row::kZoomSpeedNotDecimal, "ZoomTouch"},
      {"a colliders entry a number", "s.json",
       "{" + tap + R"("clickThisObjectAndAnimate":{"collidersNames":["Logo1",2]}})",
       Row::kEntryNotString, "ClickAsset"},
      {"a url entry null", "s.json",
       "{" + links + R"("urlToOpen":{"colliders":["Logo1"],"url":["a",null]}})",
       Row::kEntryNotString, "AssetsOpenLinks"},
      {"mainGameObject an object", "s.json",
       R"({"zoomIsActive":true,"zoomSpeed":1,"mainGameObject":{"name":"Model"}})",
       Row::kMainObjectNotText, "ZoomTouch"},
      // Abandoned as a missing key.
      {"an axis lacking", "s.json", "{" + rot + R"("touchRotateAxys":{"x":true,"y":true}})",
       Row::kMemberLacking, "RotateTouch"},
      {"collidersNames lacking", "s.json", "{" + tap + R"("clickThisObjectAndAnimate":{}})",
       Row::kMemberLacking, "ClickAsset"},
      {"url lacking", "s.json", "{" + links + R"("urlToOpen":{"colliders":["Logo2"]}})",
       Row::kMemberLacking, "AssetsOpenLinks"},
  };
  for (const Case& c : cases) {
    // The first checks below do not print the case, so the trace is what names it in their output.
    SCOPED_TRACE(c.what);
    // The view points into the string held by the case, which outlives the plan.
    const app::SettingsPlan p =
        plan(c.name, c.text ? std::optional<std::string_view>(*c.text) : std::nullopt);
    EXPECT_EQ(added(p), c.added);
    // Must be an ASSERT: the lines below dereference p.failure, which is only valid once both
    // sides agree that there is a failure.
    ASSERT_EQ(p.failure.has_value(), c.row.has_value())
        << (p.failure ? p.failure->message : "no failure");
    if (!c.row) continue;
    EXPECT_EQ(p.failure->row, *c.row) << p.failure->message;
    // The kind reached through the failure has to agree with the table, and the message has to
    // contain the name of that kind.
    EXPECT_EQ(p.failure->kind(), app::rowInfo(*c.row).kind);
    EXPECT_NE(p.failure->message.find(app::kindName(p.failure->kind())), std::string::npos);
  }
}

TEST(ModelSettingsTest, TheTableHasOneEntryPerRowAndEachKindRaisesItsEngineFailure) {
  for (std::size_t i = 0; i < app::kSettingsFailureTable.size(); ++i) {
    // The numeric value of a row is its index in the table, so a row added to the enum needs its
    // entry at the same position.
    EXPECT_EQ(static_cast<std::size_t>(app::kSettingsFailureTable[i].row), i);
  }
  // Returns which engine exception the thrown object also is. It is caught as SettingsError and
  // then cast across to the engine types, which works because one object has both as bases; "none"
  // means that no engine type matched.
  const auto raised = [](Row row, std::string key) {
    try {
      app::SettingsFailure{row, std::move(key), "m"}.raise();
    } catch (const app::SettingsError& e) {
      EXPECT_EQ(e.failure().row, row);
      if (dynamic_cast<const engine::MissingKey*>(&e)) return std::string("MissingKey");
      if (dynamic_cast<const engine::NullReference*>(&e)) return std::string("NullReference");
      if (dynamic_cast<const engine::WrongType*>(&e)) return std::string("WrongType");
    }
    return std::string("none");
  };
  // The first two rows are retried by the load and raise NullReference. The other two are
  // abandoned, one as WrongType and the lacking member as MissingKey.
  EXPECT_EQ(raised(Row::kCompanionMissing, "zoomSpeed"), "NullReference");
  EXPECT_EQ(raised(Row::kNameNotFound, "Logo4"), "NullReference");
  EXPECT_EQ(raised(Row::kZoomSpeedNotDecimal, "zoomSpeed"), "WrongType");
  EXPECT_EQ(raised(Row::kMemberLacking, "url"), "MissingKey");
  try {
    // Caught by the engine type alone this time: a handler that knows nothing of SettingsError
    // still gets the key.
    app::SettingsFailure{Row::kMemberLacking, "url", "m"}.raise();
  } catch (const engine::MissingKey& e) {
    EXPECT_EQ(e.key(), "url");
  }
}

TEST(ModelSettingsTest, StepsCarryTheValuesReadBeforeAFailure) {
  ModelSettingsReader reader = ModelSettingsReader::fromText(
      R"({"zoomIsActive":true,"zoomSpeed":0.05,"mainGameObject":7,
          "rotateObjectWhitTouch":true,"touchRotateAxys":{"x":true,"y":false,"z":"no"}})");
  // Reports only on the text as a whole. The bad "z" is inside a valid object, so it comes up
  // later, as the failure of the rotation step.
  ASSERT_FALSE(reader.failure());
  const auto zoom = reader.next();
  ASSERT_TRUE(zoom && zoom->added && !zoom->failure);
  EXPECT_FLOAT_EQ(*zoom->zoomSpeed, 0.05f);
  EXPECT_EQ(zoom->touchObjectName, "7");  // the text form of a number
  const auto rotation = reader.next();
  ASSERT_TRUE(rotation && rotation->failure);
  EXPECT_EQ(rotation->failure->row, Row::kFlagNotBoolean);
  EXPECT_EQ(rotation->x, true);  // x and y were set before "z" failed
  EXPECT_EQ(rotation->y, false);
  EXPECT_FALSE(rotation->z);
  // The tap and link behaviours have not been reached, yet the reader ends here, so a caller can
  // loop until next() is empty.
  EXPECT_FALSE(reader.next());  // nothing after a failed step

  ModelSettingsReader links = ModelSettingsReader::fromText(
      R"({"openUrl":true,"mainGameObject":"Model",
          "urlToOpen":{"colliders":["Logo1","Logo2"],"url":["https://a","",5]}})");
  // The zoom, rotation and tap flags are absent, but each still yields a step with added false;
  // the links are therefore the fourth step.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(links.next()->added);
  const auto step = links.next();
  EXPECT_EQ(step->colliderNames, (std::vector<std::string>{"Logo1", "Logo2"}));
  // An empty link is a valid entry and keeps its place, so later links do not shift to another
  // number. The entries before the bad one are kept.
  EXPECT_EQ(step->links, (std::vector<std::string>{"https://a", ""}));
  EXPECT_EQ(step->failure->row, Row::kEntryNotString);
  // Entries are counted from 1 in the message: the 5 at index 2 is "entry 3".
  EXPECT_NE(step->failure->message.find("entry 3"), std::string::npos) << step->failure->message;
}

// Spaces around the number, one sign, a bare leading point and an exponent are accepted. The whole
// text must be a finite decimal that fits a float: "1.5x" has a rest, "0,05" uses a comma, and
// 1e99 is beyond the float maximum of about 3.4e38.
TEST(ModelSettingsTest, ZoomSpeedText) {
  const std::pair<const char*, std::optional<float>> cases[] = {
      {"0.05", 0.05f},        {"30", 30.0f},         {" 1.5 ", 1.5f},
      {"+2", 2.0f},           {"-0.5", -0.5f},       {".5", 0.5f},
      {"1e-2", 0.01f},        {"", std::nullopt},    {"0,05", std::nullopt},
      {"1.5x", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt},
      {"1e99", std::nullopt}, {"++1", std::nullopt}, {"0x10", std::nullopt},
      {"true", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(app::parseZoomSpeed(text), want) << text;
}

// Only "Logo" followed by a number from 1 to the given last one counts, without leading zeros,
// signs or spaces. The limit is inclusive: with 20, "Logo20" gives 20 and "Logo21" nothing.
// "Logo99999999999" does not fit an int and must give nothing, not a wrapped number.
TEST(ModelSettingsTest, LogoNumbers) {
  const std::tuple<const char*, int, std::optional<int>> cases[] = {
      {"Logo1", 50, 1},   {"Logo7", 50, 7},
      {"Logo50", 50, 50}, {"Logo51", 50, {}},
      {"Logo20", 20, 20}, {"Logo21", 20, {}},
      {"Logo0", 50, {}},  {"Logo01", 50, {}},
      {"logo2", 50, {}},  {"Logo", 50, {}},
      {"Logo2 ", 50, {}}, {"Logo-1", 50, {}},
      {"xLogo2", 50, {}}, {"Logo99999999999", 50, {}},
  };
  for (const auto& [name, last, want] : cases) {
    EXPECT_EQ(app::ModelParts::logoNumber(name, last), want) << name;
  }
}

}  // namespace
