// Model loading of the scan screen controller: a 3D record's bundle address becomes a model on
// the AR target, configured from the settings inside the bundle. The bundle comes from the
// bundle cache, downloaded when needed; a failure caused by something missing empties the cache
// and dispatches the record again (a bounded number of times), any other failure abandons the
// load where it is.
#include "app/ar/actions.h"
#include "app/ar/shown.h"
#include "app/content/asset_names.h"
#include "app/content/assets_open_links.h"
#include "app/content/click_asset.h"
#include "app/content/ib_asset_bundle_manager.h"
#include "app/content/model_settings.h"
#include "app/content/rotate_touch.h"
#include "app/content/zoom_touch.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/model_asset.h"
#include "engine/core/failures.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/render/collider.h"
#include "engine/render/mesh_renderer.h"

namespace app {

namespace {

// Raises NullReference for a missing renderer; when that happens inside showModel, proccessBundle
// catches it and treats it as a load to retry.
engine::MeshRenderer& meshRendererOf(const Actions::ObjectRef& object) {
  auto* renderer = object->getComponent<engine::MeshRenderer>();
  if (!renderer)
    throw engine::NullReference("the object " + object->name() + " has no mesh renderer");
  return *renderer;
}

// Removes one component of the given type and does nothing when the object has none.
template <class Behaviour>
void destroyFirst(engine::GameObject& object) {
  if (auto* behaviour = object.getComponent<Behaviour>()) object.scene().destroy(*behaviour);
}

}  // namespace

void Actions::DownloadAssetFromUrl(const std::string& url) {
  // A load started by a new dispatch gets a fresh count of retries; one started by a retry of
  // the same record keeps counting.
  if (!retryingModel_ || url != modelUrl_) modelRetries_ = 0;
  // Cleared only after the test above has used it, and modelUrl_ is replaced after the comparison
  // too; swapping these lines would make each retry look like a new load and reset the count.
  retryingModel_ = false;
  modelUrl_ = url;

  // proccessBundle sets this only when the bundle names a settings asset, so without the reset the
  // settings name of the previous bundle would be applied to this one.
  setingVar = "";
  ShowDownloadProgress();
  hide(model);
  hide(ImageD);
  meshRendererOf(ImageD).setEnabled(false);
  meshRendererOf(model).setEnabled(false);
  // The version must match the one given to WaitForRequestAsset below, which looks the bundle up
  // again by address and version once the download ends.
  bundle = IBAssetBundleManager::getAssetBundle(url, 0);
  if (bundle) {
    proccessBundle(bundle);
    return;
  }
  startRoutine(WaitForRequestAsset(url, 0), "WaitForRequestAsset");
}

// The address is taken by value, as it is needed after the wait. A lookup that still finds nothing
// is not tested here: proccessBundle turns the null bundle into a NullReference and so into a
// retry.
engine::Routine Actions::WaitForRequestAsset(std::string url, std::int32_t version) {
  engine::RoutineHandle download =
      startRoutine(IBAssetBundleManager::downloadAssetBundle(url, version, downloadProgress),
                   "downloadAssetBundle");
  co_await engine::waitFor(download);
  bundle = IBAssetBundleManager::getAssetBundle(url, version);
  proccessBundle(bundle);
}

// The by-value pointer keeps this bundle alive to the end of the call, even when a retry started
// from the catch block replaces the `bundle` member. Failures other than NullReference pass
// through to the caller without a retry.
void Actions::proccessBundle(std::shared_ptr<engine::AssetBundle> loaded) {
  try {
    ShowDownloadProgress();
    if (!loaded)
      throw engine::NullReference("no bundle from " + modelUrl_ +
                                  ": the download failed or its data formed no bundle");
    const AssetNames::Picked picked = AssetNames::pick(loaded->getAllAssetNames());
    if (picked.model) finalName = *picked.model;
    if (picked.settings) setingVar = *picked.settings;
    showModel(loaded);
    // Reached also when showModel returns early for want of settings; that counts as a finished
    // load.
    modelRetries_ = 0;
  } catch (const engine::NullReference& e) {
    retryModelLoad(e.what());
  }
}

void Actions::retryModelLoad(const std::string& reason) {
  // With a limit of 3, failures that find the count at 0, 1 and 2 start retries 1, 2 and 3; the
  // fourth failure finds 3 and gives up. One dispatch thus leads to at most four attempts.
  if (modelRetries_ >= kMaxModelRetries) {
    engine::Log::error("The model of " + modelUrl_ + " could not be loaded after " +
                       std::to_string(kMaxModelRetries) + " retries: " + reason);
    IBAssetBundleManager::UnloadAll();
    MessageError(kModelNotLoaded);
    modelRetries_ = 0;
    return;
  }
  ++modelRetries_;
  engine::Log::warning("Model load of " + modelUrl_ + " failed (" + reason + "); retry " +
                       std::to_string(modelRetries_) + " of " + std::to_string(kMaxModelRetries));
  // Has to come before the new dispatch, which would otherwise find the same bundle in the cache
  // and fail the same way.
  IBAssetBundleManager::UnloadAll();
  retryingModel_ = true;
  // Dispatches whatever record itemData holds now. If another one has replaced it, its different
  // address resets the count in DownloadAssetFromUrl.
  PerformThisAction();
  // The dispatch can end without reaching DownloadAssetFromUrl, for example when the target id is
  // null; a flag left set would make a later load of this address count as a retry.
  retryingModel_ = false;
}

void Actions::showModel(const std::shared_ptr<engine::AssetBundle>& loaded) {
  destroyAllObjects();
  hide(model);
  meshRendererOf(model).setEnabled(false);
  meshRendererOf(ImageD).setEnabled(false);

  std::shared_ptr<engine::ModelAsset> asset = loaded->loadModelAsset(finalName);
  // Both cases raise WrongType, which proccessBundle does not catch, so a bundle with unusable
  // content is not downloaded again; they differ only in the message.
  if (!asset) {
    if (!loaded->contains(finalName))
      throw engine::WrongType("the bundle from " + modelUrl_ + " has no model asset named \"" +
                              finalName + "\"");
    throw engine::WrongType("the model asset \"" + finalName + "\" of the bundle from " +
                            modelUrl_ + " does not load: " + loaded->lastError());
  }
  engine::GameObject& clone = asset->instantiate(scene(), model.get());
  // destroyAllObjects finds the clone by this name, so the two must change together.
  clone.setName("Model");
  // Adds to the scale rather than multiplying it: 1.0 becomes 1.3, but 0.1 becomes 0.4, so small
  // models grow far more in proportion.
  clone.localScale = {clone.localScale.x + 0.3f, clone.localScale.y + 0.3f,
                      clone.localScale.z + 0.3f};
  // Destruction takes effect at the end of the frame: the earliest child stays.
  for (std::size_t i = 1; i < model->childCount(); ++i) scene().destroy(model->child(i));

  // A record with fewer than two members is shown whether or not settings were found; a fuller one
  // needs a settings name, and without it the model stays hidden with its renderer off.
  if (itemData.memberCount() < 2) {
    hide(ImageD);
    show(model);
  } else {
    if (setingVar.empty()) return;  // nothing configured; the loader stays
    if (!model->activeSelf()) show(model);
  }
  meshRendererOf(model).setEnabled(true);
  setupModelSettings(setingVar, *model, loaded);
  DeleteDownloadProgress();
}

void Actions::destroyAllObjects() {
  // The behaviours sit on the model root, not on the clone, so destroying the clone alone would
  // leave them active for the next model.
  DestroyModelsComponents(*model);
  if (engine::GameObject* shown = scene().find("Model")) scene().destroy(*shown);
  // Parts a scene or a caller listed as the model's (nothing in the app fills the list).
  for (auto& part : childs3DModels)
    if (part) scene().destroy(*part);
  childs3DModels.clear();
  hide(model);
  hide(ImageD);
}

// These are the four types that setupModelSettings adds; a new kind of behaviour there needs its
// line here, or it would pile up from load to load.
void Actions::DestroyModelsComponents(engine::GameObject& modelRoot) {
  destroyFirst<RotateTouch>(modelRoot);
  destroyFirst<ZoomTouch>(modelRoot);
  destroyFirst<AssetsOpenLinks>(modelRoot);
  destroyFirst<ClickAsset>(modelRoot);
}

engine::Collider* Actions::getThisCollider(const std::string& collName, std::string_view listKey) {
  hide(ImageD);
  engine::GameObject* object = collName.empty() ? nullptr : scene().find(collName);
  // An empty name is treated as not found. The next line dereferences the object, so raise() must
  // not return.
  if (!object) SettingsFailure::nameNotFound(collName, listKey).raise();
  return object->getComponent<engine::Collider>();
}

void Actions::setupModelSettings(const std::string& settingsArchive, engine::GameObject& modelRoot,
                                 const std::shared_ptr<engine::AssetBundle>& loaded) {
  // Stays empty when there is no settings name, no bundle or no such text asset; the reader gets
  // that as it is and reports through failure().
  std::optional<std::string> text;
  if (!settingsArchive.empty() && loaded)
    if (auto asset = loaded->loadTextAsset(settingsArchive)) text = asset->text();
  ModelSettingsReader reader = ModelSettingsReader::open(settingsArchive, text);
  if (reader.failure()) reader.failure()->raise();

  // Steps are applied as they are read, with no rollback: when a later one fails, behaviours
  // already added stay on the root until DestroyModelsComponents runs.
  while (std::optional<SettingsStep> step = reader.next()) {
    if (!step->added) {
      if (step->failure) step->failure->raise();
      continue;
    }
    switch (step->behaviour) {
      case ModelBehaviour::kZoom: {
        auto& zoom = modelRoot.addComponent<ZoomTouch>();
        zoom.zoomIsActive = true;
        if (step->zoomSpeed) zoom.zoomSpeed = *step->zoomSpeed;
        if (step->touchObjectName) zoom.touchObjectName = *step->touchObjectName;
        // Raised after the values that could be read are stored but before the touch object is set
        // up. Optional values that are absent leave the component's own defaults.
        if (step->failure) step->failure->raise();
        zoom.setTouchObject();
        break;
      }
      case ModelBehaviour::kRotation: {
        auto& rotate = modelRoot.addComponent<RotateTouch>();
        if (step->touchObjectName) rotate.touchObjectName = *step->touchObjectName;
        if (step->x) rotate.x = *step->x;
        if (step->y) rotate.y = *step->y;
        if (step->z) rotate.z = *step->z;
        if (step->failure) step->failure->raise();
        rotate.canMoveObject = true;
        rotate.setTouchObject();
        break;
      }
      case ModelBehaviour::kTap: {
        auto& click = modelRoot.addComponent<ClickAsset>();
        if (step->touchObjectName) click.mainAssetName = *step->touchObjectName;
        for (const std::string& name : step->colliderNames)
          click.colliders.emplace_back(getThisCollider(name, ModelSettingsKeys::kCollidersNames));
        if (step->failure) step->failure->raise();
        click.SetupBAsset();
        click.activate = true;
        break;
      }
      case ModelBehaviour::kLinks: {
        auto& links = modelRoot.addComponent<AssetsOpenLinks>();
        if (step->touchObjectName) links.mainAssetName = *step->touchObjectName;
        for (const std::string& name : step->colliderNames)
          links.colliders.emplace_back(getThisCollider(name, ModelSettingsKeys::kColliders));
        for (const std::string& link : step->links) links.links.push_back(link);
        // As in the other cases, a failure ends the work before setup and activation, so the
        // component stays on the root without being activated here.
        if (step->failure) step->failure->raise();
        links.SetupBAsset();
        links.activate = true;
        break;
      }
    }
  }
}

}  // namespace app
