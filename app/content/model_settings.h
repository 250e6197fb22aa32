#pragma once
// The model settings: the JSON text asset in every model bundle that says which touch behaviours
// the model gets (zoom, rotation, tap to animate, tap to open a link) and on which named parts of
// the model they act. This header is the one definition of its keys, its reading rules and its
// failure table; the app's configuration step, the bundle tool and the tests all read through it.
//
// Reading rules:
// - The text must be a JSON object. Members other than the keys below are ignored.
// - A flag that is absent or JSON null counts as false; a false flag adds nothing and its
//   companion members are not read.
// - "zoomSpeed" is a number or a string holding a decimal number; "mainGameObject" is used by its
//   text form (a string's characters, a number as printed).
// - The four behaviours are configured in a fixed order (zoom, rotation, tap, links), each
//   independent of the others. A failure ends the configuration where it happens; what was added
//   and set before that point stays.
//
// How the app applies it (one step at a time, so it fails exactly where the table says):
//
//   auto reader = ModelSettingsReader::open(setingVar, textOfThatAssetOrNullopt);
//   if (reader.failure()) reader.failure()->raise();
//   while (auto step = reader.next()) {
//     if (step->added) { add the component; set the fields `step` holds (in reading order) }
//     look up, in order, every name `step` lists (a name that matches no shown object raises
//         SettingsFailure::nameNotFound(...));
//     if (step->failure) step->failure->raise();
//     then the component's own set-up (setTouchObject / SetupBAsset) and `activate`.
//   }
//
// The rows that depend on the scene (a listed name that matches no shown object, the tap main
// object not found) are the caller's: it builds them with the factories of SettingsFailure so the
// app and the tool report them alike.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/failures.h"
#include "engine/json/json_value.h"

namespace app {

// Keys of the settings object, spelled as the bundles spell them (case-sensitive).
struct ModelSettingsKeys {
  static constexpr std::string_view kZoomIsActive = "zoomIsActive";
  static constexpr std::string_view kZoomSpeed = "zoomSpeed";
  static constexpr std::string_view kRotateObjectWhitTouch = "rotateObjectWhitTouch";
  static constexpr std::string_view kTouchRotateAxys = "touchRotateAxys";
  static constexpr std::string_view kX = "x";
  static constexpr std::string_view kY = "y";
  static constexpr std::string_view kZ = "z";
  static constexpr std::string_view kClickAssetBundle = "clickAssetBundle";
  static constexpr std::string_view kClickThisObjectAndAnimate = "clickThisObjectAndAnimate";
  static constexpr std::string_view kCollidersNames = "collidersNames";
  static constexpr std::string_view kOpenUrl = "openUrl";
  static constexpr std::string_view kUrlToOpen = "urlToOpen";
  static constexpr std::string_view kColliders = "colliders";
  static constexpr std::string_view kUrl = "url";
  static constexpr std::string_view kMainGameObject = "mainGameObject";
};

// The contract between the touch behaviours and a bundle's content: tappable parts are named
// "Logo1" ... "Logo50" (the number goes into the animator's integer parameter "Value"), and the
// link parts "Logo1" ... "Logo20" open entry N of the link list.
struct ModelParts {
  static constexpr std::string_view kAnimatorParameter = "Value";
  static constexpr std::string_view kLogoPrefix = "Logo";
  static constexpr int kLastTapLogo = 50;
  static constexpr int kLastLinkLogo = 20;

  // N when `name` is exactly "Logo" followed by N written in decimal without a sign or leading
  // zero, 1 <= N <= last; otherwise none. Names compare exactly: "logo2", "Logo02", "Logo2 " and
  // "Logo51" (for last = 50) are none.
  static std::optional<int> logoNumber(std::string_view name, int last);
};

// What a failure makes of the load that hit it.
enum class SettingsFailureKind {
  kRetried,               // the bundle cache is emptied and the record dispatched again
  kAbandoned,             // the load stops where it is
  kAbandonedAsMissingKey  // abandoned; raised as a missing key, which the dispatcher turns into
                          // its "nothing to show" message when the load runs inside its call
};

// "retried", "abandoned" or "abandoned as a missing key".
std::string_view kindName(SettingsFailureKind kind);

// The rows of the failure table.
enum class SettingsFailureRow {
  kAssetNotFound,          // the settings asset is not in the bundle, or is not a text asset
  kNotAnObject,            // the text is not a JSON object (including text that is not JSON)
  kCompanionMissing,       // a member a true flag needs is absent or null; or "x"/"y"/"z" is null
  kListNotArray,           // "collidersNames", "colliders" or "url" is present but not an array
  kNameNotFound,           // a listed collider name matches no shown scene object (scene)
  kTapMainObjectNotFound,  // the tap behaviour's main object is not found (scene)
  kNoSettingsAsset,        // the settings asset name is empty (the bundle has none)
  kFlagNotBoolean,         // a flag, or "x"/"y"/"z", is neither a boolean nor null
  kCompanionNotObject,     // "touchRotateAxys", "clickThisObjectAndAnimate" or "urlToOpen"
                           // is present but not an object
  kZoomSpeedNotDecimal,    // "zoomSpeed" does not parse as a (finite) decimal number
  kEntryNotString,         // an entry of "collidersNames", "colliders" or "url" is not a string
  kMainObjectNotText,      // "mainGameObject" is an object or an array, so it has no text form
  kMemberLacking,          // "touchRotateAxys" lacks "x"/"y"/"z"; "clickThisObjectAndAnimate"
                           // lacks "collidersNames"; "urlToOpen" lacks "colliders" or "url"
};

struct SettingsFailureRowInfo {
  SettingsFailureRow row;
  std::string_view id;         // short stable name, e.g. "companion-missing"
  std::string_view condition;  // the table's wording
  SettingsFailureKind kind;
  bool scene;  // true when only the scene (the shown objects) can tell; checked by the caller
};

// The failure table, one entry per row, in the order of SettingsFailureRow.
extern const std::array<SettingsFailureRowInfo, 13> kSettingsFailureTable;
const SettingsFailureRowInfo& rowInfo(SettingsFailureRow row);

// One failure: its row, the key or name concerned, and a clear message for the log.
struct SettingsFailure {
  SettingsFailureRow row = SettingsFailureRow::kNotAnObject;
  std::string key;      // the settings key (or the listed name, for the scene rows) concerned
  std::string message;  // e.g. "model settings: \"zoomSpeed\" is absent, but \"zoomIsActive\"
                        //  is true (retried)"

  SettingsFailureKind kind() const { return rowInfo(row).kind; }

  // Throws the engine failure the load handling catches: a retried row is an
  // engine::NullReference, an abandoned row an engine::WrongType and the missing-key row an
  // engine::MissingKey naming `key`; each is also a SettingsError that carries this failure.
  [[noreturn]] void raise() const;

  // The scene rows. `listKey` is the list the name came from ("collidersNames" or "colliders").
  static SettingsFailure nameNotFound(std::string_view name, std::string_view listKey);
  static SettingsFailure tapMainObjectNotFound(std::string_view mainGameObject);
  // The bundle rows of the first step.
  static SettingsFailure noSettingsAsset();
  static SettingsFailure assetNotFound(std::string_view settingsArchive);
};

// Base of the exceptions raise() throws, for callers that want the row back.
class SettingsError {
 public:
  explicit SettingsError(SettingsFailure failure) : failure_(std::move(failure)) {}
  virtual ~SettingsError() = default;
  const SettingsFailure& failure() const { return failure_; }

 private:
  SettingsFailure failure_;
};
class SettingsRetried : public engine::NullReference, public SettingsError {
 public:
  explicit SettingsRetried(const SettingsFailure& f)
      : engine::NullReference(f.message), SettingsError(f) {}
};
class SettingsAbandoned : public engine::WrongType, public SettingsError {
 public:
  explicit SettingsAbandoned(const SettingsFailure& f)
      : engine::WrongType(f.message), SettingsError(f) {}
};
class SettingsMissingKey : public engine::MissingKey, public SettingsError {
 public:
  explicit SettingsMissingKey(const SettingsFailure& f)
      : engine::MissingKey(f.key), SettingsError(f) {}
};

// The four behaviours, in the order they are configured.
enum class ModelBehaviour { kZoom, kRotation, kTap, kLinks };
inline constexpr std::array<ModelBehaviour, 4> kBehaviourOrder = {
    ModelBehaviour::kZoom, ModelBehaviour::kRotation, ModelBehaviour::kTap, ModelBehaviour::kLinks};
// The component each behaviour adds: "ZoomTouch", "RotateTouch", "ClickAsset", "AssetsOpenLinks".
std::string_view componentName(ModelBehaviour behaviour);
// Its flag key: "zoomIsActive", "rotateObjectWhitTouch", "clickAssetBundle", "openUrl".
std::string_view flagKey(ModelBehaviour behaviour);

// One configuration step: whether its component is added and the values read, in reading order.
// On a failure the values hold what was read before it (so a caller that sets them in order sets
// exactly what the configuration had set when it failed).
struct SettingsStep {
  ModelBehaviour behaviour = ModelBehaviour::kZoom;
  // The flag is true: the component goes on the model container. Also true when a failure of the
  // step follows (the component is added before its members are read); false when the flag is
  // false, absent or null, or when reading the flag itself failed.
  bool added = false;

  // Zoom: `zoomSpeed`, then `touchObjectName`. Rotation: `touchObjectName`, then x, y, z.
  // Tap and links: `touchObjectName` is the component's `mainAssetName`.
  std::optional<float> zoomSpeed;
  std::optional<std::string> touchObjectName;
  std::optional<bool> x, y, z;
  // Tap: "collidersNames"; links: "urlToOpen"/"colliders". Each is looked up by the caller, in
  // order, before `failure` is raised.
  std::vector<std::string> colliderNames;
  // Links: "urlToOpen"/"url" (appended after every collider name has been looked up).
  std::vector<std::string> links;

  std::optional<SettingsFailure> failure;
};

// Reads a settings text step by step.
class ModelSettingsReader {
 public:
  // First step: `settingsArchive` is the settings asset's name, `text` the asset's text, or none
  // when the bundle has no text asset of that name. An empty name, a missing asset or a text that
  // is not a JSON object gives failure() and no steps.
  static ModelSettingsReader open(std::string_view settingsArchive,
                                  std::optional<std::string_view> text);
  // Reads a text directly (the name is taken to be present).
  static ModelSettingsReader fromText(std::string_view text);

  const std::optional<SettingsFailure>& failure() const { return failure_; }

  // The next step in the order of kBehaviourOrder; none after the last one, after a step that
  // failed, or when open() failed.
  std::optional<SettingsStep> next();

 private:
  ModelSettingsReader() = default;
  SettingsStep readZoom();
  SettingsStep readRotation();
  SettingsStep readTap();
  SettingsStep readLinks();

  engine::JsonValue root_;
  std::optional<SettingsFailure> failure_;
  std::size_t nextStep_ = 0;
  bool stopped_ = false;
};

// A dry run of the whole configuration against the names of the shown objects, as the app would
// apply it: the steps read (the failing one last) and the failure it would hit, scene rows
// included. `isShownObject` answers whether a shown scene object has that name. The zoom and
// rotation main object is not looked up here (its absence is no failure of the configuration).
struct SettingsPlan {
  std::vector<SettingsStep> steps;
  std::optional<SettingsFailure> failure;
};
SettingsPlan planModelSettings(std::string_view settingsArchive,
                               std::optional<std::string_view> text,
                               const std::function<bool(std::string_view)>& isShownObject);

// Parses a "zoomSpeed" text: an optional sign, digits with an optional "." fraction and an
// optional exponent, with blanks around it allowed. None for anything else, and for values that
// are not finite as a 32-bit float (nan, inf, 1e99), which would wreck the model's scale.
std::optional<float> parseZoomSpeed(std::string_view text);

}  // namespace app
