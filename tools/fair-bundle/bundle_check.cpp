/*
 * Takes a bundle's bytes through the app's load and gathers the outcome in one BundleReport, which
 * format_report then turns into text. check_bundle opens the archive, picks the asset names and
 * loads the model; when one of these steps fails, it returns at once with what is known so far.
 * walk then indexes the model's objects by name, and checkSettings has to follow it, because both
 * the settings plan and the checks of its steps look names up in that index. A failure marks where
 * the load would end, while problems and warnings collect beside it.
 */
#include "tools/fair-bundle/bundle_check.h"

#include <cstdio>
#include <functional>
#include <map>
#include <sstream>

#include "app/content/asset_names.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/model_asset.h"
#include "engine/render/mesh.h"

namespace fairtools {

namespace {

using app::ModelBehaviour;
using app::ModelParts;
using Kind = app::SettingsFailureKind;

// The name the app gives the model's clone; the settings name it as their main object.
constexpr const char* kCloneName = "Model";

// "%g" keeps six significant digits and drops trailing zeros, so 1.0f prints as "1" and 0.25f as
// "0.25". The longest such text is far shorter than the 32 characters of the buffer.
std::string number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return text;
}

// Built by appending: g++ 12 warns falsely (-Wrestrict) on "literal" + std::string&&.
std::string vec(const engine::Vec3& v) {
  std::string out(1, '(');
  out += number(v.x);
  out += ", ";
  out += number(v.y);
  out += ", ";
  out += number(v.z);
  out += ')';
  return out;
}

std::string shape(const engine::ColliderDeclaration& c) {
  switch (c.type) {
    case engine::ColliderDeclaration::Type::Box:
      return "box center " + vec(c.center) + " size " + vec(c.size);
    case engine::ColliderDeclaration::Type::Sphere:
      return "sphere center " + vec(c.center) + " radius " + number(c.radius);
    case engine::ColliderDeclaration::Type::Mesh:
      return "mesh";
  }
  // Reached only when the type holds none of the three values above.
  return "?";
}

std::string quoted(const std::string& s) {
  return "\"" + s + "\"";
}

// The model's objects as the app's name lookups see them: the first object of each name in
// scene order (the root under the clone's name).
struct Objects {
  // The pointers lead into the model's own node tree, so the index must not outlive the
  // ModelAsset; check_bundle holds both until it returns. std::less<> lets find take a string_view
  // without building a string.
  std::map<std::string, const engine::ModelNode*, std::less<>> first;
  std::map<std::string, int, std::less<>> count;

  const engine::ModelNode* find(std::string_view name) const {
    const auto it = first.find(name);
    return it == first.end() ? nullptr : it->second;
  }
};

// Visits a node before its children and the children in their stored order, which is what makes
// "first" mean first in scene order. The name is passed apart from the node because the root is
// entered as "Model" and not under its own name.
void walk(const engine::ModelNode& node, const std::string& name, const engine::ModelAsset& model,
          Objects& objects, BundleReport& report) {
  // emplace leaves an existing entry alone, so a later object of the same name raises the count
  // but does not take over the lookup. A child that is itself named "Model" therefore cannot
  // displace the root.
  objects.first.emplace(name, &node);
  ++objects.count[name];
  ++report.objects;
  // The sign is tested before the cast, which would turn -1 into a huge index. A node whose index
  // names no mesh adds no triangles, and a mesh shared by two nodes counts twice.
  if (node.mesh >= 0 && static_cast<std::size_t>(node.mesh) < model.meshes().size())
    report.triangles += model.meshes()[static_cast<std::size_t>(node.mesh)]->triangleCount();
  if (node.collider) report.colliders.push_back({name, shape(*node.collider)});
  if (node.animator)
    report.animators.push_back({name, node.animator->parameter, node.animator->clips});
  for (const engine::ModelNode& child : node.children)
    walk(child, child.name, model, objects, report);
}

// Would overwrite an earlier failure, but a report gets at most one: check_bundle returns right
// after calling this, and checkSettings runs only when none was set before.
void fail(BundleReport& report, Kind kind, std::string row, std::string message) {
  report.failure = BundleReport::Failure{kind, std::move(row), std::move(message)};
}

bool opensInBrowser(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

// A step without a main object name passes silently; only a name that is given and not found is a
// problem.
void checkTouchObject(const app::SettingsStep& step, const Objects& objects, BundleReport& report) {
  if (!step.touchObjectName || objects.find(*step.touchObjectName)) return;
  report.problems.push_back(std::string(app::componentName(step.behaviour)) +
                            ": no object is named " + quoted(*step.touchObjectName) +
                            " (\"mainGameObject\"), so the behaviour would stay inert");
}

void checkParts(const app::SettingsStep& step, const Objects& objects, BundleReport& report) {
  for (const std::string& name : step.colliderNames) {
    const engine::ModelNode* node = objects.find(name);
    if (!node) continue;  // the failure table's row; reported as the failure
    if (!node->collider)
      report.problems.push_back(std::string(app::componentName(step.behaviour)) + ": " +
                                quoted(name) + " has no collider, so it can never be hit");
    // at cannot throw here: walk fills both maps together, so a name that find knows also has a
    // count.
    if (objects.count.at(name) > 1)
      report.warnings.push_back(std::to_string(objects.count.at(name)) + " objects are named " +
                                quoted(name) + "; the first in scene order is used");
  }
}

// Adds one line to the report for each collider name. It also runs for a step that failed, so the
// main object may be missing; the animator then stays null and the lines end in "plays nothing",
// without a warning about the animator.
void describeTaps(const app::SettingsStep& step, const Objects& objects, BundleReport& report) {
  const engine::ModelNode* main =
      step.touchObjectName ? objects.find(*step.touchObjectName) : nullptr;
  const engine::AnimatorDeclaration* animator = main && main->animator ? &*main->animator : nullptr;
  if (main && !animator)
    report.warnings.push_back("ClickAsset: the main object " + quoted(*step.touchObjectName) +
                              " has no animator, so taps change nothing");
  if (animator && animator->parameter != ModelParts::kAnimatorParameter)
    report.warnings.push_back(
        "ClickAsset: taps write the parameter \"Value\", but the animator of " +
        quoted(*step.touchObjectName) + " listens to " + quoted(animator->parameter));
  for (const std::string& name : step.colliderNames) {
    // A name that gives no number in the tap range becomes 0, so from here on 0 stands for "not a
    // numbered board" and gets its own warning.
    const int value = ModelParts::logoNumber(name, ModelParts::kLastTapLogo).value_or(0);
    std::string line = name + " -> Value " + std::to_string(value);
    if (value == 0)
      report.warnings.push_back("ClickAsset: " + quoted(name) +
                                " is not named \"Logo1\" to \"Logo50\", so a tap sets Value 0");
    std::string clip;
    // The loop does not stop at a match, so with the pairs (1, A) and (1, B) the value 1 reports
    // B. A pair with an empty clip name reads the same as no pair at all.
    if (animator)
      for (const auto& [v, c] : animator->clips)
        if (v == value) clip = c;
    if (!clip.empty()) {
      line += " -> plays " + clip;
    } else {
      line += " -> plays nothing";
      // Value 0 is left out because the name itself was already warned about above.
      if (animator && value != 0)
        report.warnings.push_back("ClickAsset: Value " + std::to_string(value) + " (" + name +
                                  ") selects no animation");
    }
    report.taps.push_back(line);
  }
}

// Sorts the collider names into four outcomes: no usable number, a number beyond the list, an
// empty link, and an address. With five links, "Logo5" picks the fifth, while "Logo6" is past the
// end and counts as a problem.
void describeLinks(const app::SettingsStep& step, BundleReport& report) {
  for (const std::string& name : step.colliderNames) {
    const std::optional<int> n = ModelParts::logoNumber(name, ModelParts::kLastLinkLogo);
    if (!n) {
      report.links.push_back(name + " -> opens nothing (not \"Logo1\" to \"Logo20\")");
      report.warnings.push_back("AssetsOpenLinks: " + quoted(name) + " never opens a link");
      continue;
    }
    const auto index = static_cast<std::size_t>(*n);
    if (index > step.links.size()) {
      report.links.push_back(name + " -> link " + std::to_string(index) + ": there is none");
      report.problems.push_back("AssetsOpenLinks: " + quoted(name) + " picks link " +
                                std::to_string(index) + " of " + std::to_string(step.links.size()) +
                                "; a touch on it would end the link handling of its frame");
      continue;
    }
    // Names count from 1 and the vector from 0, so "Logo4" reads links[3]. The check above keeps
    // the index below the size; the subtraction also relies on logoNumber giving at least 1, as 0
    // would wrap around.
    const std::string& url = step.links[index - 1];
    // An empty entry is a valid way to say that a part opens nothing, so it adds neither a problem
    // nor a warning.
    if (url.empty()) {
      report.links.push_back(name + " -> link " + std::to_string(index) +
                             " is empty: opens nothing");
      continue;
    }
    report.links.push_back(name + " -> link " + std::to_string(index) + ": " + url);
    if (!opensInBrowser(url))
      report.problems.push_back("AssetsOpenLinks: link " + std::to_string(index) + " " +
                                quoted(url) +
                                " is not an http or https address; the browser "
                                "is never asked to open it");
  }
}

void checkSettings(engine::AssetBundle& bundle, const Objects& objects, BundleReport& report) {
  std::optional<std::string> text;  // read as the app reads it: any entry's bytes as text
  if (report.settingsAsset)
    if (auto asset = bundle.loadTextAsset(*report.settingsAsset)) text = asset->text();
  // A bundle without a settings asset and one whose settings asset does not load both reach the
  // plan without text; the plan turns that into the failure. The lambda answers its object lookups
  // from the index that walk built.
  const app::SettingsPlan plan =
      app::planModelSettings(report.settingsAsset.value_or(""),
                             text ? std::optional<std::string_view>(*text) : std::nullopt,
                             [&](std::string_view name) { return objects.find(name) != nullptr; });
  // Copied before the checks, so the report shows the steps even when the plan ends in a failure.
  report.steps = plan.steps;
  for (const app::SettingsStep& step : plan.steps) {
    if (!step.added) continue;
    switch (step.behaviour) {
      case ModelBehaviour::kZoom:
        if (step.zoomSpeed && *step.zoomSpeed <= 0)
          report.warnings.push_back("ZoomTouch: zoomSpeed " + number(*step.zoomSpeed) +
                                    " turns a pinch inside out");
        // Zoom and rotation share the check of the main object, which is why the axis test below
        // asks for the behaviour again.
        [[fallthrough]];
      case ModelBehaviour::kRotation:
        if (!step.failure) checkTouchObject(step, objects, report);
        // The failure test has to come before x, y and z are read: they are optional, and the code
        // counts on them being set only in a rotation step that did not fail.
        if (step.behaviour == ModelBehaviour::kRotation && !step.failure &&
            !(*step.x || *step.y || *step.z))
          report.warnings.push_back("RotateTouch: no axis is set, so nothing turns");
        break;
      case ModelBehaviour::kTap:
        checkParts(step, objects, report);
        describeTaps(step, objects, report);
        break;
      case ModelBehaviour::kLinks:
        checkParts(step, objects, report);
        if (!step.failure) describeLinks(step, report);  // the link list may be cut short
        break;
    }
  }
  if (plan.failure) {
    std::string message = plan.failure->message;
    if (plan.failure->row == app::SettingsFailureRow::kNoSettingsAsset)
      message +=
          "; the model is shown without behaviours only for a record whose sole member is "
          "\"data\", otherwise it stays hidden";
    fail(report, plan.failure->kind(), std::string(app::rowInfo(plan.failure->row).id), message);
  }
}

}  // namespace

// Does not throw for a bad bundle by its own code; the outcome is in the report. Fields that
// belong to later steps keep their defaults when an earlier step fails.
BundleReport check_bundle(std::span<const std::uint8_t> bytes) {
  BundleReport report;
  report.bytes = bytes.size();
  std::string error;
  const std::shared_ptr<engine::AssetBundle> bundle =
      engine::AssetBundle::loadFromMemory(bytes, &error);
  if (!bundle) {
    fail(report, Kind::kRetried, "no-bundle", error);
    return report;
  }
  report.assetNames = bundle->getAllAssetNames();
  const app::AssetNames::Picked picked = app::AssetNames::pick(report.assetNames);
  report.modelAsset = picked.model;
  report.settingsAsset = picked.settings;
  if (!picked.model) {
    fail(report, Kind::kAbandoned, "no-model-asset",
         "no asset name has \"prefab\" as its second dot piece (e.g. assets/NAME.prefab.glb)");
    return report;
  }
  const std::shared_ptr<engine::Asset> asset = bundle->loadAsset(*picked.model);
  // The cast gives null both for an asset that did not load and for one of another kind; the
  // message below tells the two apart by looking at asset itself.
  const auto model = std::dynamic_pointer_cast<engine::ModelAsset>(asset);
  if (!model) {
    fail(report, Kind::kAbandoned, "model-not-loadable",
         *picked.model + (asset ? " is not a model (a .glb binary glTF)"
                                : " does not load: " + bundle->lastError()));
    return report;
  }
  report.rootName = model->root().name;
  for (const auto& clip : model->clips()) report.animations.push_back(clip->name());
  Objects objects;
  walk(model->root(), kCloneName, *model, objects, report);
  checkSettings(*bundle, objects, report);
  return report;
}

std::string format_report(const BundleReport& r, const std::string& title) {
  std::ostringstream out;
  out << "bundle " << title << ": " << r.bytes << " bytes, " << r.assetNames.size() << " assets\n";
  for (const std::string& name : r.assetNames) {
    // An unset optional equals no string, so when nothing was picked the names fall through to
    // "not read". The model is compared first and would win if both picks were the same name.
    const char* role = name == r.modelAsset      ? "model asset"
                       : name == r.settingsAsset ? "settings asset"
                                                 : "not read";
    out << "  " << name << "  (" << role << ")\n";
  }
  // The root may have no name of its own, so the object count also shows that a model was loaded;
  // walk counts at least the root.
  if (!r.rootName.empty() || r.objects) {
    out << "model: root " << quoted(r.rootName) << " shown as \"Model\", " << r.objects
        << " objects, " << r.triangles << " triangles, " << r.animations.size() << " animations\n";
    for (const auto& c : r.colliders) out << "  collider  " << c.object << ": " << c.shape << "\n";
    for (const auto& a : r.animators) {
      out << "  animator  " << a.object << ": parameter " << quoted(a.parameter);
      for (const auto& [v, clip] : a.clips) out << ", " << v << " -> " << clip;
      out << "\n";
    }
  }
  if (!r.steps.empty()) out << "behaviours:\n";
  for (const app::SettingsStep& s : r.steps) {
    const std::string component(app::componentName(s.behaviour));
    // A step that is not added and has no failure was switched off. One that failed before being
    // added prints nothing here, since the result line carries the failure.
    if (!s.added) {
      if (!s.failure) out << "  " << component << ": off\n";
      continue;
    }
    out << "  " << component << ":";
    if (s.touchObjectName) out << " on " << quoted(*s.touchObjectName);
    if (s.zoomSpeed) out << ", zoomSpeed " << number(*s.zoomSpeed) << " per frame";
    // Printed only when all three are set: y alone gives ", axes y", and three false values give
    // ", axes none".
    if (s.x && s.y && s.z)
      out << ", axes" << (*s.x ? " x" : "") << (*s.y ? " y" : "") << (*s.z ? " z" : "")
          << (*s.x || *s.y || *s.z ? "" : " none");
    if (s.behaviour == ModelBehaviour::kTap || s.behaviour == ModelBehaviour::kLinks) {
      out << ", colliders";
      for (const std::string& n : s.colliderNames) out << " " << n;
    }
    if (s.behaviour == ModelBehaviour::kLinks) out << ", " << s.links.size() << " links";
    out << "\n";
  }
  if (!r.taps.empty()) out << "animations:\n";
  for (const std::string& t : r.taps) out << "  " << t << "\n";
  if (!r.links.empty()) out << "links:\n";
  for (const std::string& l : r.links) out << "  " << l << "\n";
  for (const std::string& w : r.warnings) out << "warning: " << w << "\n";
  for (const std::string& p : r.problems) out << "problem: " << p << "\n";
  // Follows the same rule as ok(): a failure outranks problems, and warnings leave the result
  // unchanged.
  if (r.failure)
    out << "result: the load would be " << app::kindName(r.failure->kind) << " (" << r.failure->row
        << "): " << r.failure->message << "\n";
  else if (!r.problems.empty())
    out << "result: the app loads it, but " << r.problems.size() << " problem"
        << (r.problems.size() == 1 ? "" : "s") << " above would show\n";
  else
    out << "result: the app shows the model with its behaviours\n";
  return out.str();
}

}  // namespace fairtools
