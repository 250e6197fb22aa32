#pragma once
// What the app would do with a bundle, worked out with the engine's own bundle and model loading
// (engine::AssetBundle, engine::ModelAsset) and the app's own readers (app::AssetNames,
// app::planModelSettings), so the tool and the app cannot disagree.
//
// The check follows the load: the bundle must form a bundle; its model asset (the last "prefab"
// name) must load as a model; its settings asset (the last "json" name) is read step by step
// against the model's objects, where the model's root is named "Model" as the app names the
// clone. Besides the failure the app would hit, it lists what would not work although the app
// does not fail on it (problems: a tappable or link part without a collider, a link part whose
// number has no link, a zoom or rotation object that is not there) and what is merely worth
// knowing (warnings: a tappable name outside "Logo1"..."Logo50", a number without an animation).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/content/model_settings.h"

namespace fairtools {

struct BundleReport {
  std::size_t bytes = 0;
  std::vector<std::string> assetNames;
  std::optional<std::string> modelAsset;
  std::optional<std::string> settingsAsset;

  // The model, when it loaded.
  std::string rootName;  // the glTF root's own name (the app renames the clone "Model")
  std::size_t objects = 0, triangles = 0;
  std::vector<std::string> animations;
  struct Collider {
    std::string object;
    std::string shape;  // "box center (0, 0, 0) size (1, 1, 1)", "sphere ...", "mesh"
  };
  std::vector<Collider> colliders;
  struct Animator {
    std::string object;  // "Model" for the root
    std::string parameter;
    std::vector<std::pair<int, std::string>> clips;
  };
  std::vector<Animator> animators;

  // The settings, step by step, and what the taps and links would do.
  std::vector<app::SettingsStep> steps;
  std::vector<std::string> taps;   // "Logo2 -> Value 2 -> plays Logo2Gira"
  std::vector<std::string> links;  // "Logo4 -> link 4: https://..."

  // The load's end: none when the model is shown with its behaviours.
  struct Failure {
    app::SettingsFailureKind kind;
    std::string row;  // the failure table's row id, or "no-bundle" / "no-model-asset" /
                      // "model-not-loadable" for the load's own failures
    std::string message;
  };
  std::optional<Failure> failure;
  std::vector<std::string> problems;
  std::vector<std::string> warnings;

  bool ok() const { return !failure && problems.empty(); }
};

BundleReport check_bundle(std::span<const std::uint8_t> bytes);

// The report as the tool prints it, one fact per line.
std::string format_report(const BundleReport& report, const std::string& title);

}  // namespace fairtools
