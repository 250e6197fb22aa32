/*
 * Feeds short scripts to `parseScript` and checks the commands it returns, without running any of
 * them. Good scripts are compared field by field, since one command struct serves all kinds and a
 * field such as `count` or `value` changes its meaning with `kind`. Bad scripts go through tables
 * of source and message, where the thrown `ScriptError` must name the line and the problem. Those
 * messages are pinned as text, so rewording one in the parser means changing its row here.
 */
#include "host/scenario_script.h"

#include <gtest/gtest.h>

using host::parseScript;
using host::ScriptCommand;
using host::ScriptError;
using K = ScriptCommand::Kind;

namespace {

TEST(ScenarioScript, ReadsEveryCommand) {
  auto commands = parseScript(R"(# a visitor scans the olive-oil logo
frames 3
wait 0.1
settle
settle 5
result a1b2 "Olmuhle logo" rating=3 meta="stand B12"
result c3 plain
status CloudTarget tracked
press ClickOnScreenToScan   # the scan button
expect shown MessageGO
expect hidden Canvas/loader
expect text txtMessage "Producto no registrado por el momento."
expect file /ServerMessage "404 Not Found"
expect file Images/a.jpg exists
expect file /JsonData absent
expect setting AwType 11
expect opened "http://127.0.0.1:8080/files/videos/v.avi"
expect log "Form upload complete! Id: a1,Name: \"x\""
expect sprite virtualStandImg 640 480
expect sprite productImage none
)");
  // The script has 20 lines, but the first is only a comment, which leaves 19 commands. An index
  // into `commands` is therefore not a line number.
  ASSERT_EQ(commands.size(), 19u);
  EXPECT_EQ(commands[0].kind, K::Frames);
  EXPECT_EQ(commands[0].count, 3);
  EXPECT_EQ(commands[0].line, 2);
  EXPECT_DOUBLE_EQ(commands[1].seconds, 0.1);
  EXPECT_EQ(commands[2].kind, K::Settle);
  // `settle` shares the `seconds` field with `wait`; its number may be left out, as the command
  // before this one does.
  EXPECT_DOUBLE_EQ(commands[3].seconds, 5);
  const auto& result = commands[4];
  EXPECT_EQ(result.kind, K::Result);
  EXPECT_EQ(result.object, "a1b2");
  EXPECT_EQ(result.name, "Olmuhle logo");
  // For a result, `count` holds the rating and `value` the meta text. The options are recognised
  // by their `rating=` and `meta=` prefixes.
  EXPECT_EQ(result.count, 3);
  EXPECT_TRUE(result.hasMeta);
  EXPECT_EQ(result.value, "stand B12");
  // `hasMeta` is what tells a result without meta from one whose meta text is empty, as `value`
  // alone could not.
  EXPECT_FALSE(commands[5].hasMeta);
  EXPECT_EQ(commands[6].name, "tracked");
  EXPECT_EQ(commands[7].kind, K::Press);
  // The `#` after the object starts a comment, so neither it nor the spaces before it end up in
  // the name.
  EXPECT_EQ(commands[7].object, "ClickOnScreenToScan");
  EXPECT_EQ(commands[9].object, "Canvas/loader");
  EXPECT_EQ(commands[10].value, "Producto no registrado por el momento.");
  EXPECT_EQ(commands[11].fileState, ScriptCommand::FileState::HasText);
  EXPECT_EQ(commands[11].value, "404 Not Found");
  EXPECT_EQ(commands[12].fileState, ScriptCommand::FileState::Exists);
  EXPECT_EQ(commands[13].fileState, ScriptCommand::FileState::Absent);
  // A setting is kept as text even when it looks like a number, unlike the counts that land in
  // `count`.
  EXPECT_EQ(commands[14].value, "11");
  // The raw string hands the backslashes to the parser unchanged, and the parser turns each `\"`
  // into a plain quote without ending the text there.
  EXPECT_EQ(commands[16].value, "Form upload complete! Id: a1,Name: \"x\"");
  // A sprite's width goes into `count` and its height into `height`; the word `none` sets a flag
  // in place of both sizes.
  EXPECT_EQ(commands[17].count, 640);
  EXPECT_EQ(commands[17].height, 480);
  EXPECT_TRUE(commands[18].none);
}

// `await` takes the words of any expectation and an optional limit of real time.
TEST(ScenarioScript, AwaitTakesAnyExpectationAndALimit) {
  auto commands = parseScript(R"(await shown ImageD within 20
await found CloudTarget
await text MessageGO/txtMessage "within 5" within 2.5   # a quoted "within" is the text
await lost CloudTarget within 1
expect found CloudTarget
)");
  ASSERT_EQ(commands.size(), 5u);
  EXPECT_TRUE(commands[0].awaited);
  EXPECT_EQ(commands[0].kind, K::ExpectShown);
  EXPECT_EQ(commands[0].object, "ImageD");
  EXPECT_DOUBLE_EQ(commands[0].seconds, 20);
  // `awaitedWhat` repeats the expectation as written, without `await` and without the limit.
  EXPECT_EQ(commands[0].awaitedWhat, "shown ImageD");
  EXPECT_EQ(commands[1].kind, K::ExpectFound);
  // Without a `within`, the default limit is filled in at parse time, so `seconds` is already set
  // when the command is returned.
  EXPECT_DOUBLE_EQ(commands[1].seconds, ScriptCommand::kDefaultAwaitSeconds);
  EXPECT_EQ(commands[2].kind, K::ExpectText);
  // Only the unquoted `within 2.5` at the end is the limit. The parser has to remember which words
  // were quoted, or the label text would be lost.
  EXPECT_EQ(commands[2].value, "within 5");
  EXPECT_DOUBLE_EQ(commands[2].seconds, 2.5);
  EXPECT_EQ(commands[2].awaitedWhat, "text MessageGO/txtMessage \"within 5\"");
  EXPECT_EQ(commands[3].kind, K::ExpectLost);
  EXPECT_TRUE(commands[3].isExpect());
  // The same words after `expect` give the same kind, so `awaited` is the only thing that
  // separates a check made at once from one that waits.
  EXPECT_FALSE(commands[4].awaited);
  EXPECT_EQ(commands[4].kind, K::ExpectFound);

  // The limit is checked in two steps: `soon` fails as a number, while 0 is a valid number of
  // seconds but too small for a wait.
  const std::pair<const char*, const char*> bad[] = {
      {"await", "line 1: usage: await EXPECTATION [within SECONDS]"},
      {"await shown", "line 1: usage: await shown|hidden OBJECT"},
      {"await shown ImageD within 0", "line 1: await … within SECONDS needs more than 0 s"},
      {"await shown ImageD within soon", "line 1: seconds must be a number 0 or more"},
      {"await colour x", "line 1: unknown expectation \"colour\""},
      {"await found", "line 1: usage: await found OBJECT"},
  };
  for (const auto& [source, message] : bad) {
    try {
      parseScript(source);
      // This records a failure without leaving the loop, so the remaining rows are still tried.
      ADD_FAILURE() << source << " was read";
    } catch (const ScriptError& e) {
      // `rfind` with position 0 can match only at the start, so this is a prefix test: a message
      // may go on after the pinned part, for example by quoting the bad word.
      EXPECT_EQ(std::string(e.what()).rfind(message, 0), 0u) << source << ": " << e.what();
    }
  }
}

TEST(ScenarioScript, BadLinesNameTheirLineAndTheProblem) {
  const std::pair<const char*, const char*> cases[] = {
      {"frames", "line 1: usage: frames N"},
      {"frames x", "line 1: N must be a whole number, not \"x\""},
      {"wait -1", "line 1: seconds must be a number 0 or more, not \"-1\""},
      {"\n\nexpect text txtMessage \"open", "line 3: a quoted text is not closed"},
      {"jump 3", "line 1: unknown command \"jump\""},
      {"status CloudTarget lost",
       "line 1: STATUS is one of no_pose, limited, detected, tracked, "
       "extended_tracked"},
      {"result a b rating=9", "line 1: rating must be 0 to 5"},
      {"result a b colour=red", "line 1: unknown result option \"colour=red\""},
      {"expect file /QR maybe", "line 1: expect file NAME takes exists, absent or a quoted text"},
      {"expect sprite img 10", "line 1: usage: expect sprite OBJECT W H|none"},
      {"expect colour x", "line 1: unknown expectation \"colour\""},
      {"say", "line 1: usage: say \"TEXT\""},
      {"expect file ../settings.json exists",
       "line 1: expect file NAME must name a file inside the data folder, not "
       "\"../settings.json\""},
      {"expect file /Images/../../x absent",
       "line 1: expect file NAME must name a file inside the data folder, not \"/Images/../../x\""},
      {"expect file / exists",
       "line 1: expect file NAME must name a file inside the data folder, not \"/\""},
  };
  for (auto [source, message] : cases) {
    try {
      parseScript(source);
      ADD_FAILURE() << "no error for: " << source;
    } catch (const ScriptError& e) {
      // Here the whole message must match, not just its start.
      EXPECT_EQ(std::string(e.what()), message) << source;
    }
  }
}

TEST(ScenarioScript, ReadsTheFingerAndModelCommands) {
  auto commands = parseScript(R"(touch 540 960
hold 540.5 960 3
drag 100 200 110 200 1
pinch 540 960 300 200 5
pose CloudTarget 0 -0.5 4.6 90 0 -12.5
expect scale CloudTarget/model/Model 1.3 1.3 1.3
expect rotation Model 0 5 0
expect param Model Value 2
expect component model RotateTouch present
expect component model app::ZoomTouch absent
expect children model 1
)");
  ASSERT_EQ(commands.size(), 11u);
  const std::vector<double> touchAt = {540, 960};
  EXPECT_EQ(commands[0].kind, K::Touch);
  EXPECT_EQ(commands[0].numbers, touchAt);
  EXPECT_FALSE(commands[0].isExpect());
  EXPECT_EQ(commands[1].kind, K::Hold);
  // The extra parentheses keep the commas inside the braces from being read as separate macro
  // arguments.
  EXPECT_EQ(commands[1].numbers, (std::vector<double>{540.5, 960}));
  // The trailing FRAMES goes into `count`, not into `numbers`, which holds just the coordinates.
  // For a pinch, `numbers` is the centre followed by the two distances.
  EXPECT_EQ(commands[1].count, 3);
  EXPECT_EQ(commands[2].kind, K::Drag);
  EXPECT_EQ(commands[2].numbers, (std::vector<double>{100, 200, 110, 200}));
  EXPECT_EQ(commands[2].count, 1);
  EXPECT_EQ(commands[3].kind, K::Pinch);
  EXPECT_EQ(commands[3].numbers, (std::vector<double>{540, 960, 300, 200}));
  EXPECT_EQ(commands[3].count, 5);
  EXPECT_EQ(commands[4].kind, K::Pose);
  EXPECT_FALSE(commands[4].isExpect());
  EXPECT_EQ(commands[4].object, "CloudTarget");
  // The order is the written one, position X Y Z and then rotation RX RY RZ; negative and
  // fractional values are allowed in both.
  EXPECT_EQ(commands[4].numbers, (std::vector<double>{0, -0.5, 4.6, 90, 0, -12.5}));
  EXPECT_EQ(commands[5].kind, K::ExpectScale);
  EXPECT_EQ(commands[5].object, "CloudTarget/model/Model");
  EXPECT_EQ(commands[5].numbers, (std::vector<double>{1.3, 1.3, 1.3}));
  EXPECT_EQ(commands[6].kind, K::ExpectRotation);
  EXPECT_EQ(commands[7].kind, K::ExpectParam);
  EXPECT_EQ(commands[7].name, "Value");
  // The parameter's name goes into `name` because `object` already holds the object, and its value
  // is a whole number in `count`.
  EXPECT_EQ(commands[7].count, 2);
  EXPECT_EQ(commands[8].kind, K::ExpectComponent);
  EXPECT_EQ(commands[8].name, "RotateTouch");
  EXPECT_TRUE(commands[8].present);
  EXPECT_FALSE(commands[9].present);
  EXPECT_EQ(commands[10].kind, K::ExpectChildren);
  EXPECT_EQ(commands[10].count, 1);
  EXPECT_TRUE(commands[10].isExpect());
}

TEST(ScenarioScript, BadFingerAndModelLinesNameTheProblem) {
  // Coordinates may be fractions but FRAMES may not, hence the `2.5` row. The `nan` row matters
  // because standard parsers such as `strtod` accept that word as a number, so it takes a check of
  // its own to refuse it.
  const std::pair<const char*, const char*> cases[] = {
      {"touch 540", "line 1: usage: touch X Y"},
      {"touch 540 top", "line 1: Y must be a number, not \"top\""},
      {"drag 0 0 10 10 0", "line 1: FRAMES must be 1 or more"},
      {"drag 0 0 10 10", "line 1: usage: drag X1 Y1 X2 Y2 FRAMES"},
      {"pinch 540 960 -1 200 5", "line 1: D1 and D2 must be distances of 0 or more"},
      {"hold 1 2 2.5", "line 1: FRAMES must be a whole number, not \"2.5\""},
      {"pose CloudTarget 0 0 4", "line 1: usage: pose OBJECT X Y Z RX RY RZ"},
      {"pose CloudTarget 0 0 nan 0 0 0", "line 1: Z must be a number, not \"nan\""},
      {"expect scale Model 1 1", "line 1: usage: expect scale OBJECT X Y Z"},
      {"expect param Model Value two", "line 1: VALUE must be a whole number, not \"two\""},
      {"expect component model ClickAsset maybe",
       "line 1: usage: expect component OBJECT TYPE present|absent"},
      {"expect children model -1", "line 1: N must be 0 or more"},
  };
  for (auto [source, message] : cases) {
    try {
      parseScript(source);
      ADD_FAILURE() << "no error for: " << source;
    } catch (const ScriptError& e) {
      EXPECT_EQ(std::string(e.what()), message) << source;
    }
  }
}

TEST(ScenarioScript, SayTakesOneTextAndFileNamesMayStartWithASlash) {
  auto commands = parseScript(
      "say \"1. Ölmühle: a 2D image\"\nexpect file /Images/a.jpg exists\n"
      "expect file Images/.hidden absent\n");
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].kind, K::Say);
  EXPECT_FALSE(commands[0].isExpect());
  EXPECT_EQ(commands[0].value, "1. Ölmühle: a 2D image");
  // The leading slash is kept as written, so whoever uses `object` must cope with both forms.
  EXPECT_EQ(commands[1].object, "/Images/a.jpg");
  // A name that merely starts with a dot is accepted; it is `..` as a path step that can lead out
  // of the folder.
  EXPECT_EQ(commands[2].object, "Images/.hidden");
}

}  // namespace

namespace {

TEST(ScenarioScriptShell, ReadsSwipesScenesVibrationsAndShares) {
  auto commands = parseScript(R"(swipe -400 30
expect scene 2
expect vibrated 1
expect shared "Stand_Virtual.jpg"
)");
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0].kind, K::Swipe);
  // A swipe stores signed whole numbers in `dx` and `dy`, not in the `numbers` list that the touch
  // commands use.
  EXPECT_EQ(commands[0].dx, -400);
  EXPECT_EQ(commands[0].dy, 30);
  EXPECT_FALSE(commands[0].isExpect());
  EXPECT_EQ(commands[1].kind, K::ExpectScene);
  EXPECT_EQ(commands[1].count, 2);
  EXPECT_EQ(commands[2].kind, K::ExpectVibrated);
  EXPECT_EQ(commands[2].count, 1);
  EXPECT_EQ(commands[3].kind, K::ExpectShared);
  EXPECT_EQ(commands[3].value, "Stand_Virtual.jpg");
  // Starts at 1 because command 0 is the swipe, an action and not an expectation.
  for (std::size_t i = 1; i < commands.size(); ++i) EXPECT_TRUE(commands[i].isExpect());
}

TEST(ScenarioScriptShell, BadShellLinesNameTheirProblem) {
  // A minus sign is fine for a swipe distance but not for a scene number: -1 reads as a whole
  // number and is then refused by the range check.
  const std::pair<const char*, const char*> kCases[] = {
      {"swipe 10", "line 1: usage: swipe DX DY"},
      {"swipe left 10", "line 1: DX must be a whole number, not \"left\""},
      {"expect scene", "line 1: usage: expect scene N"},
      {"expect scene -1", "line 1: N must be 0 or more"},
      {"expect vibrated twice", "line 1: N must be a whole number, not \"twice\""},
      {"expect shared", "line 1: usage: expect shared \"PATH\""},
  };
  for (auto [script, message] : kCases) {
    try {
      parseScript(script);
      ADD_FAILURE() << script << " was accepted";
    } catch (const ScriptError& e) {
      // Both sides are C strings, so `EXPECT_STREQ` is needed to compare their characters;
      // `EXPECT_EQ` would compare the pointers.
      EXPECT_STREQ(e.what(), message) << script;
    }
  }
}

}  // namespace
