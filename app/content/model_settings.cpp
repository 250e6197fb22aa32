/*
 * Turns a settings text into configuration steps, one per touch behaviour, and ties each way the
 * reading can go wrong to a row of one failure table. open() parses the text and records a first
 * failure; next() then walks kBehaviourOrder, handing out one step per call until a step fails or
 * the order is used up. The step readers share root_ and build on helpers that return a failure or
 * nothing and write their value through an out parameter. planModelSettings drives the same reader
 * and adds the checks that need the scene's object names.
 */
#include "app/content/model_settings.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace app {

namespace {

using Keys = ModelSettingsKeys;
using Row = SettingsFailureRow;

// Built by appending: g++ 12 warns falsely (-Wrestrict) on "literal" + std::string&&.
std::string quoted(std::string_view text) {
  std::string out(1, '"');
  out.append(text);
  out += '"';
  return out;
}

// The kind printed in the closing parentheses comes from the table, as does the kind raise()
// switches on, so the log text and the exception agree. The key is copied and may outlive the text
// it came from.
SettingsFailure makeFailure(Row row, std::string_view key, const std::string& what) {
  return SettingsFailure{
      row, std::string(key),
      "model settings: " + what + " (" + std::string(kindName(rowInfo(row).kind)) + ")"};
}

// "a string (\"abc\")", "an array", ... for the messages.
std::string described(const engine::JsonValue& v) {
  const std::string type = v.typeName();
  const bool vowel = !type.empty() && std::string_view("aeiou").find(type[0]) != std::string::npos;
  std::string text = (vowel ? "an " : "a ") + type;
  // Scalars show their value. For null the type name already says it, and an object or array could
  // print at great length.
  if (!v.isObject() && !v.isArray() && !v.isNull()) {
    std::string json = v.dump();
    // Keeps 37 bytes and adds three dots, so 40 is the limit: a 41-byte dump loses its last four.
    if (json.size() > 40) json = json.substr(0, 37) + "...";
    text += " (" + json + ")";
  }
  return text;
}

// A flag, or one of "x"/"y"/"z": absent or null reads false (callers of the axes check presence
// first); a boolean reads its value; anything else is the flag row.
std::optional<SettingsFailure> readBoolean(const engine::JsonValue& object, std::string_view key,
                                           bool& out) {
  // Set before the early returns, so the caller's variable is false after absence, null and a
  // failure alike, whatever it held before.
  out = false;
  if (!object.has(key)) return std::nullopt;
  const engine::JsonValue v = object.get(key);
  if (v.isNull()) return std::nullopt;
  if (!v.isBool()) {
    return makeFailure(Row::kFlagNotBoolean, key,
                       quoted(key) + " is " + described(v) + ", not a boolean");
  }
  out = v.asBool();
  return std::nullopt;
}

// A companion member that the true flag `flag` needs: absent or null is the companion row.
std::optional<SettingsFailure> requireCompanion(const engine::JsonValue& object,
                                                std::string_view key, std::string_view flag,
                                                engine::JsonValue& out) {
  // Presence is tested first, so the member is fetched only when it exists. Null fails on the same
  // row as absence; the message tells which of the two it was.
  if (!object.has(key) || object.get(key).isNull()) {
    return makeFailure(Row::kCompanionMissing, key,
                       quoted(key) + " is " + (object.has(key) ? "null" : "absent") + ", but " +
                           quoted(flag) + " is true");
  }
  out = object.get(key);
  return std::nullopt;
}

// A companion that must be an object ("touchRotateAxys", "clickThisObjectAndAnimate",
// "urlToOpen").
std::optional<SettingsFailure> requireObject(const engine::JsonValue& root, std::string_view key,
                                             std::string_view flag, engine::JsonValue& out) {
  // Runs before the type test so that a null member ends as kCompanionMissing, which is retried,
  // and not as kCompanionNotObject, which is abandoned.
  if (auto f = requireCompanion(root, key, flag, out)) return f;
  if (!out.isObject()) {
    return makeFailure(Row::kCompanionNotObject, key,
                       quoted(key) + " is " + described(out) + ", not an object");
  }
  return std::nullopt;
}

// "mainGameObject" by its text form.
std::optional<SettingsFailure> readMainObject(const engine::JsonValue& root, std::string_view flag,
                                              std::optional<std::string>& out) {
  engine::JsonValue v;
  if (auto f = requireCompanion(root, Keys::kMainGameObject, flag, v)) return f;
  // Null has been turned away above, so only containers are refused here; other values pass by
  // their text form. On either failure `out` stays unset.
  if (v.isObject() || v.isArray()) {
    return makeFailure(Row::kMainObjectNotText, Keys::kMainGameObject,
                       quoted(Keys::kMainGameObject) + " is " + described(v) + ", not a name");
  }
  out = v.text();
  return std::nullopt;
}

// A member of `parent` (named `parentKey`) that must be there and be an array of strings. The
// strings before a bad entry are kept in `out`.
std::optional<SettingsFailure> readStringList(const engine::JsonValue& parent,
                                              std::string_view parentKey, std::string_view key,
                                              std::vector<std::string>& out) {
  // An absent list is the missing-key kind, while a list that is present but null goes on to the
  // array test and is the retried kListNotArray.
  if (!parent.has(key)) {
    return makeFailure(Row::kMemberLacking, key, quoted(parentKey) + " lacks " + quoted(key));
  }
  const engine::JsonValue list = parent.get(key);
  if (!list.isArray()) {
    return makeFailure(
        Row::kListNotArray, key,
        quoted(parentKey) + "/" + quoted(key) + " is " + described(list) + ", not an array");
  }
  const std::vector<engine::JsonValue> entries = list.elements();
  // Stops at the first bad entry: ["Logo1", 5, "Logo2"] leaves "Logo1" in `out`, reports entry 2
  // (counted from 1) and does not reach "Logo2". Callers look up the kept names before they act on
  // the failure.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].isString()) {
      return makeFailure(Row::kEntryNotString, key,
                         "entry " + std::to_string(i + 1) + " of " + quoted(parentKey) + "/" +
                             quoted(key) + " is " + described(entries[i]) + ", not a string");
    }
    out.push_back(entries[i].text());
  }
  return std::nullopt;
}

SettingsStep stepOf(ModelBehaviour behaviour) {
  SettingsStep step;
  step.behaviour = behaviour;
  return step;
}

// The result is a view into the caller's characters, valid only as long as they are. Just these
// four characters count as blank.
std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<int> ModelParts::logoNumber(std::string_view name, int last) {
  if (!name.starts_with(kLogoPrefix)) return std::nullopt;
  const std::string_view digits = name.substr(kLogoPrefix.size());
  // Nine digits at most keep the sum below within a 32-bit int (999999999 is the largest).
  // Refusing a leading zero rules out both "Logo0" and "Logo02".
  if (digits.empty() || digits.size() > 9 || digits.front() == '0') return std::nullopt;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  // "Logo50" gives 5, then 50: accepted when `last` is 50, none when it is 20.
  if (n < 1 || n > last) return std::nullopt;
  return n;
}

std::string_view kindName(SettingsFailureKind kind) {
  switch (kind) {
    case SettingsFailureKind::kRetried:
      return "retried";
    case SettingsFailureKind::kAbandoned:
      return "abandoned";
    case SettingsFailureKind::kAbandonedAsMissingKey:
      return "abandoned as a missing key";
  }
  return "abandoned";
}

// rowInfo uses the enumerator's number as the index here, so an entry out of place would give a
// failure another row's kind, and with it another exception. A new row needs an enumerator, an
// entry at the same position and a larger array size in both declarations.
const std::array<SettingsFailureRowInfo, 13> kSettingsFailureTable = {{
    {Row::kAssetNotFound, "asset-not-found",
     "the settings asset is not found in the bundle, or is not a text asset",
     SettingsFailureKind::kRetried, false},
    {Row::kNotAnObject, "not-an-object",
     "the settings text is not a JSON object (including text that is not JSON)",
     SettingsFailureKind::kRetried, false},
    {Row::kCompanionMissing, "companion-missing",
     "a companion member that a true flag needs is absent or null: \"zoomSpeed\", "
     "\"mainGameObject\", \"touchRotateAxys\", \"clickThisObjectAndAnimate\", \"urlToOpen\"; or "
     "\"x\", \"y\" or \"z\" is null",
     SettingsFailureKind::kRetried, false},
    {Row::kListNotArray, "list-not-array",
     "\"collidersNames\", \"colliders\" or \"url\" is present but not an array",
     SettingsFailureKind::kRetried, false},
    {Row::kNameNotFound, "name-not-found",
     "a name listed in \"collidersNames\" or \"colliders\" matches no shown scene object",
     SettingsFailureKind::kRetried, true},
    {Row::kTapMainObjectNotFound, "tap-main-object-not-found",
     "the tap-to-animate main object named by \"mainGameObject\" is not found",
     SettingsFailureKind::kRetried, true},
    {Row::kNoSettingsAsset, "no-settings-asset",
     "the settings asset name is the empty text (the bundle has no settings asset)",
     SettingsFailureKind::kAbandoned, false},
    {Row::kFlagNotBoolean, "flag-not-boolean",
     "a flag, or \"x\", \"y\" or \"z\", is present but is neither a boolean nor null",
     SettingsFailureKind::kAbandoned, false},
    {Row::kCompanionNotObject, "companion-not-object",
     "\"touchRotateAxys\", \"clickThisObjectAndAnimate\" or \"urlToOpen\" is present but not an "
     "object",
     SettingsFailureKind::kAbandoned, false},
    {Row::kZoomSpeedNotDecimal, "zoom-speed-not-decimal",
     "\"zoomSpeed\" does not parse as a decimal number", SettingsFailureKind::kAbandoned, false},
    {Row::kEntryNotString, "entry-not-string",
     "an entry of \"collidersNames\", \"colliders\" or \"url\" is not a string",
     SettingsFailureKind::kAbandoned, false},
    {Row::kMainObjectNotText, "main-object-not-text",
     "\"mainGameObject\" is an object or an array, so it names nothing",
     SettingsFailureKind::kAbandoned, false},
    {Row::kMemberLacking, "member-lacking",
     "\"touchRotateAxys\" lacks \"x\", \"y\" or \"z\"; \"clickThisObjectAndAnimate\" lacks "
     "\"collidersNames\"; \"urlToOpen\" lacks \"colliders\" or \"url\"",
     SettingsFailureKind::kAbandonedAsMissingKey, false},
}};

// The row must be one of the named enumerators, as the index is not checked.
const SettingsFailureRowInfo& rowInfo(SettingsFailureRow row) {
  return kSettingsFailureTable[static_cast<std::size_t>(row)];
}

// Each exception takes its own copy of this failure, so a handler may use it after the reader or
// step that held the original is gone.
void SettingsFailure::raise() const {
  switch (kind()) {
    case SettingsFailureKind::kRetried:
      throw SettingsRetried(*this);
    case SettingsFailureKind::kAbandonedAsMissingKey:
      throw SettingsMissingKey(*this);
    case SettingsFailureKind::kAbandoned:
      break;
  }
  // Stands after the switch so that no path returns, as [[noreturn]] demands.
  throw SettingsAbandoned(*this);
}

SettingsFailure SettingsFailure::nameNotFound(std::string_view name, std::string_view listKey) {
  return makeFailure(
      Row::kNameNotFound, name,
      "the name " + quoted(name) + " listed in " + quoted(listKey) + " matches no shown object");
}

SettingsFailure SettingsFailure::tapMainObjectNotFound(std::string_view mainGameObject) {
  return makeFailure(Row::kTapMainObjectNotFound, mainGameObject,
                     "the tap behaviour's main object " + quoted(mainGameObject) +
                         " (\"mainGameObject\") matches no shown object");
}

SettingsFailure SettingsFailure::noSettingsAsset() {
  return makeFailure(Row::kNoSettingsAsset, "",
                     "the bundle has no settings asset (no \"*.json\" entry)");
}

SettingsFailure SettingsFailure::assetNotFound(std::string_view settingsArchive) {
  return makeFailure(
      Row::kAssetNotFound, settingsArchive,
      "the settings asset " + quoted(settingsArchive) + " is not a text asset of the bundle");
}

std::string_view componentName(ModelBehaviour behaviour) {
  switch (behaviour) {
    case ModelBehaviour::kZoom:
      return "ZoomTouch";
    case ModelBehaviour::kRotation:
      return "RotateTouch";
    case ModelBehaviour::kTap:
      return "ClickAsset";
    case ModelBehaviour::kLinks:
      return "AssetsOpenLinks";
  }
  return "";
}

std::string_view flagKey(ModelBehaviour behaviour) {
  switch (behaviour) {
    case ModelBehaviour::kZoom:
      return Keys::kZoomIsActive;
    case ModelBehaviour::kRotation:
      return Keys::kRotateObjectWhitTouch;
    case ModelBehaviour::kTap:
      return Keys::kClickAssetBundle;
    case ModelBehaviour::kLinks:
      return Keys::kOpenUrl;
  }
  return "";
}

std::optional<float> parseZoomSpeed(std::string_view text) {
  text = trimmed(text);
  // from_chars accepts a leading minus but no plus, so one plus is dropped here: "+1.5" is read as
  // "1.5", while "++1.5" gives none.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  // from_chars reads the decimal and the exponent forms, and also "inf" and "nan", which the
  // finiteness test keeps out.
  float value = 0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // The end test refuses trailing characters: "1.5x" and "1,5" both stop after a valid number but
  // short of the end, and give none.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

ModelSettingsReader ModelSettingsReader::open(std::string_view settingsArchive,
                                              std::optional<std::string_view> text) {
  ModelSettingsReader reader;
  // The name is judged before the text, so an empty name is kNoSettingsAsset even when a text is
  // passed.
  if (settingsArchive.empty()) {
    reader.failure_ = SettingsFailure::noSettingsAsset();
  } else if (!text) {
    reader.failure_ = SettingsFailure::assetNotFound(settingsArchive);
  } else {
    try {
      reader.root_ = engine::JsonValue::parse(*text);
    } catch (const engine::ParseError& e) {
      reader.failure_ =
          makeFailure(Row::kNotAnObject, "", std::string("the text is not JSON: ") + e.what());
    }
    // The failure test comes first so that a text that did not parse keeps its parse message and
    // is not judged again by the unset root_.
    if (!reader.failure_ && !reader.root_.isObject()) {
      reader.failure_ = makeFailure(
          Row::kNotAnObject, "", "the text is " + described(reader.root_) + ", not a JSON object");
    }
  }
  // Makes next() give nothing from the first call. The two members stay separate because a failing
  // step sets stopped_ but not failure_: failure() reports open() only, and a step carries its
  // own.
  reader.stopped_ = reader.failure_.has_value();
  return reader;
}

ModelSettingsReader ModelSettingsReader::fromText(std::string_view text) {
  // The name only has to be non-empty; with a text present it appears in no message.
  return open("settings", text);
}

std::optional<SettingsStep> ModelSettingsReader::next() {
  if (stopped_ || nextStep_ >= kBehaviourOrder.size()) return std::nullopt;
  // The counter moves on before the step is read, so each behaviour is tried once. This
  // placeholder only selects the case; the reader's own step replaces it.
  SettingsStep step = stepOf(kBehaviourOrder[nextStep_++]);
  switch (step.behaviour) {
    case ModelBehaviour::kZoom:
      step = readZoom();
      break;
    case ModelBehaviour::kRotation:
      step = readRotation();
      break;
    case ModelBehaviour::kTap:
      step = readTap();
      break;
    case ModelBehaviour::kLinks:
      step = readLinks();
      break;
  }
  // The failing step is still returned, with the values read before the failure; only later calls
  // give none.
  if (step.failure) stopped_ = true;
  return step;
}

SettingsStep ModelSettingsReader::readZoom() {
  SettingsStep step = stepOf(ModelBehaviour::kZoom);
  bool on = false;
  // The assignment stores the failure in the step and tests it at once, a pattern the other
  // readers share. A bad flag and a false flag both leave here with `added` still false.
  if ((step.failure = readBoolean(root_, Keys::kZoomIsActive, on)) || !on) return step;
  // Set before the companions are read, so a later failure still reports the component as added.
  step.added = true;
  engine::JsonValue speed;
  if ((step.failure = requireCompanion(root_, Keys::kZoomSpeed, Keys::kZoomIsActive, speed))) {
    return step;
  }
  std::optional<float> value;
  // A number goes through its text form, so it meets the same parser as a string. An object or
  // array skips the parse and falls into the same failure below.
  if (!speed.isObject() && !speed.isArray()) value = parseZoomSpeed(speed.text());
  if (!value) {
    step.failure = makeFailure(
        Row::kZoomSpeedNotDecimal, Keys::kZoomSpeed,
        quoted(Keys::kZoomSpeed) + " is " + described(speed) + ", not a decimal number");
    return step;
  }
  step.zoomSpeed = value;
  // The speed is already stored, so a missing main object leaves a step that holds zoomSpeed and a
  // failure.
  step.failure = readMainObject(root_, Keys::kZoomIsActive, step.touchObjectName);
  return step;
}

SettingsStep ModelSettingsReader::readRotation() {
  SettingsStep step = stepOf(ModelBehaviour::kRotation);
  bool on = false;
  if ((step.failure = readBoolean(root_, Keys::kRotateObjectWhitTouch, on)) || !on) return step;
  step.added = true;
  // Read before the axes, so when both are missing the failure names "mainGameObject".
  if ((step.failure = readMainObject(root_, Keys::kRotateObjectWhitTouch, step.touchObjectName))) {
    return step;
  }
  engine::JsonValue axes;
  if ((step.failure =
           requireObject(root_, Keys::kTouchRotateAxys, Keys::kRotateObjectWhitTouch, axes))) {
    return step;
  }
  // Stops at the first bad axis: with x true and y null, step.x is true, step.y and step.z stay
  // unset, and the failure is kCompanionMissing for "y".
  for (auto [key, out] :
       {std::pair{Keys::kX, &step.x}, std::pair{Keys::kY, &step.y}, std::pair{Keys::kZ, &step.z}}) {
    // readBoolean would take an absent or null axis for false, so both are ruled out first, and on
    // different rows: absence is the missing-key kind, null is retried.
    if (!axes.has(key)) {
      step.failure = makeFailure(Row::kMemberLacking, key,
                                 quoted(Keys::kTouchRotateAxys) + " lacks " + quoted(key));
      return step;
    }
    if (axes.get(key).isNull()) {
      step.failure = makeFailure(Row::kCompanionMissing, key,
                                 quoted(Keys::kTouchRotateAxys) + "/" + quoted(key) + " is null");
      return step;
    }
    bool value = false;
    if ((step.failure = readBoolean(axes, key, value))) return step;
    *out = value;
  }
  return step;
}

SettingsStep ModelSettingsReader::readTap() {
  SettingsStep step = stepOf(ModelBehaviour::kTap);
  bool on = false;
  if ((step.failure = readBoolean(root_, Keys::kClickAssetBundle, on)) || !on) return step;
  step.added = true;
  if ((step.failure = readMainObject(root_, Keys::kClickAssetBundle, step.touchObjectName))) {
    return step;
  }
  engine::JsonValue tap;
  if ((step.failure =
           requireObject(root_, Keys::kClickThisObjectAndAnimate, Keys::kClickAssetBundle, tap))) {
    return step;
  }
  // The names go straight into the step, so those before a bad entry remain there for the caller
  // to look up.
  step.failure = readStringList(tap, Keys::kClickThisObjectAndAnimate, Keys::kCollidersNames,
                                step.colliderNames);
  return step;
}

SettingsStep ModelSettingsReader::readLinks() {
  SettingsStep step = stepOf(ModelBehaviour::kLinks);
  bool on = false;
  if ((step.failure = readBoolean(root_, Keys::kOpenUrl, on)) || !on) return step;
  step.added = true;
  if ((step.failure = readMainObject(root_, Keys::kOpenUrl, step.touchObjectName))) return step;
  engine::JsonValue links;
  if ((step.failure = requireObject(root_, Keys::kUrlToOpen, Keys::kOpenUrl, links))) return step;
  // The colliders are read before the links, so a failure in the first list leaves step.links
  // empty. The lengths of the two lists are not compared here.
  if ((step.failure =
           readStringList(links, Keys::kUrlToOpen, Keys::kColliders, step.colliderNames))) {
    return step;
  }
  step.failure = readStringList(links, Keys::kUrlToOpen, Keys::kUrl, step.links);
  return step;
}

SettingsPlan planModelSettings(std::string_view settingsArchive,
                               std::optional<std::string_view> text,
                               const std::function<bool(std::string_view)>& isShownObject) {
  SettingsPlan plan;
  ModelSettingsReader reader = ModelSettingsReader::open(settingsArchive, text);
  plan.failure = reader.failure();
  while (!plan.failure) {
    std::optional<SettingsStep> step = reader.next();
    if (!step) break;
    // Stored before the scene checks, so a step that fails them is still the last one in the plan.
    plan.steps.push_back(*step);
    // Only tap and links fill colliderNames; for zoom and rotation the loop below has nothing to
    // do and this key goes unused.
    const std::string_view listKey =
        step->behaviour == ModelBehaviour::kTap ? Keys::kCollidersNames : Keys::kColliders;
    for (const std::string& name : step->colliderNames) {
      if (!isShownObject(name)) {
        plan.failure = SettingsFailure::nameNotFound(name, listKey);
        break;
      }
    }
    // A name that matches nothing wins over the step's own failure: with colliders ["Logo1", 7]
    // and no shown "Logo1", the plan reports kNameNotFound, not kEntryNotString.
    if (!plan.failure) plan.failure = step->failure;
    // The order of these tests guards the dereference: an added step without a failure has its
    // touchObjectName set, while a tap step whose flag is false has none.
    if (!plan.failure && step->added && step->behaviour == ModelBehaviour::kTap &&
        !isShownObject(*step->touchObjectName)) {
      plan.failure = SettingsFailure::tapMainObjectNotFound(*step->touchObjectName);
    }
  }
  return plan;
}

}  // namespace app
