/*
 * Stores and logs each status change of the target, then takes either the found or the lost path.
 * Both paths switch the content under the target, the scan hint and the screenshot button, and
 * leave word in the settings store under kLostModelKey. The lost path also weighs the stored
 * server message and the number under kAwTypeKey to decide whether standCanvas opens, and
 * CloseCanvas later hides it. All of this depends on awake, which finds the target and registers
 * for its changes.
 */
#include "app/ar/target_event_handler.h"

#include "app/ar/actions.h"
#include "app/ar/shown.h"
#include "app/shared/cached_folder.h"
#include "app/shared/load_sprite.h"
#include "app/shared/storage_layout.h"
#include "ar/ar_engine.h"
#include "ar/image_tracker.h"
#include "ar/trackable_behaviour.h"
#include "engine/core/log.h"
#include "engine/render/collider.h"
#include "engine/render/components_in_children.h"
#include "engine/render/renderer.h"
#include "engine/runtime/runtime.h"
#include "engine/ui/canvas.h"

namespace app {

void TargetEventHandler::awake() {
  engine::Runtime& runtime = engine::Runtime::of(*this);
  // Overwrites the stored message, so that an outcome left by an earlier run does not decide in
  // OnTrackingLost whether the panel opens.
  StorageLayout(runtime.dataFolder().path()).writeOutcome(StorageLayout::kServerMessage, "");
  hide(standCanvas);
  mTarget = gameObject().getComponent<ar::TrackableBehaviour>();
  if (mTarget) mTarget->registerTrackableEventHandler(*this);
}

// awake handed this object to the target by reference, so it has to be taken back before it goes;
// the check covers a target that was not found.
void TargetEventHandler::onDestroy() {
  if (mTarget) mTarget->unregisterTrackableEventHandler(*this);
}

std::string TargetEventHandler::targetName() const {
  return mTarget ? mTarget->trackableName() : std::string();
}

std::string TargetEventHandler::statusText() const {
  return std::string(ar::statusName(m_NewStatus)) + " -- " +
         ar::statusDetailName(mTarget ? mTarget->statusDetail() : ar::StatusDetail::Unknown);
}

void TargetEventHandler::onTrackableStatusChanged(ar::TrackingStatus previous,
                                                  ar::TrackingStatus current) {
  OnTargetStatusChanged(previous, current);
}

void TargetEventHandler::OnTargetStatusChanged(ar::TrackingStatus previous,
                                               ar::TrackingStatus current) {
  // Both fields are set before the log line because statusText reads m_NewStatus; set later, the
  // log would pair the old status with the new detail.
  m_PreviousStatus = previous;
  m_NewStatus = current;
  engine::Log::info("Trackable " + targetName() + " " + statusText());
  if (ar::isFound(current))
    OnTrackingFound();
  else
    OnTrackingLost();
}

// Switches components and not game objects, so the active flags that show and hide set stay as
// they are.
void TargetEventHandler::setContentEnabled(bool enabled) {
  engine::setEnabledInChildren<engine::Renderer>(gameObject(), enabled);
  engine::setEnabledInChildren<engine::Collider>(gameObject(), enabled);
  engine::setEnabledInChildren<engine::Canvas>(gameObject(), enabled);
}

void TargetEventHandler::OnTrackingFound() {
  if (!mTarget) return;
  engine::SettingsStore& settings = engine::Runtime::of(*this).settings();
  txtScan->setText("");
  // For a type number other than 10, finding a target raises the lost-model flag too; with 10 the
  // flag keeps the value it had.
  if (settings.getInt(StorageLayout::kAwTypeKey) != 10) {
    settings.setString(StorageLayout::kLostModelKey, StorageLayout::kLostModelTrue);
    engine::Log::info("Lost 3D Model");
  }
  show(btnScreenshot);
  // With 0.05 on each axis, something 2 units wide under standAR measures 0.1 units before any
  // parent's scale.
  standAR->localScale = {0.05f, 0.05f, 0.05f};
  engine::Log::info("Trackable Found " + targetName() + " " + statusText());
  hide(standCanvas);
  setContentEnabled(true);
}

void TargetEventHandler::OnTrackingLost() {
  if (!mTarget) return;
  engine::Runtime& runtime = engine::Runtime::of(*this);
  engine::SettingsStore& settings = runtime.settings();
  StorageLayout layout(runtime.dataFolder().path());
  hide(btnScreenshot);
  engine::Log::info("Trackable Lost " + targetName() + " " + statusText());
  txtScan->setText(Actions::kScanHint);
  // Read again on each loss, so an outcome written since the last one counts; a missing file gives
  // an empty message, which does not block the panel.
  serverMessage = layout.fileExists(StorageLayout::kServerMessage)
                      ? layout.readText(StorageLayout::kServerMessage)
                      : std::string();
  // All three conditions must hold. A named target of type 11 with an empty message opens the
  // panel; the same target with exactly "404 Not Found", or one of type 10, goes to the other
  // branch.
  if (!targetName().empty() && serverMessage != "404 Not Found" &&
      settings.getInt(StorageLayout::kAwTypeKey) == 11) {
    engine::Log::info("Show Markless UI");
    show(standCanvas);
    if (scanLine && scanLine->activeSelf()) hide(scanLine);
    settings.setString(StorageLayout::kLostModelKey, StorageLayout::kLostModelTrue);
    // Either lookup may give nothing, and then the panel opens without tracking being stopped.
    if (ar::ArEngine* arEngine = ar::ArEngine::of(*this))
      if (ar::ImageTracker* tracker = arEngine->imageTracker()) tracker->stop();
    setContentEnabled(false);
  } else {
    engine::Log::info("Not Show Markless UI");
    hide(standCanvas);
    engine::Log::info("Lost Target");
    settings.setString(StorageLayout::kLostModelKey, StorageLayout::kLostModelTrue);
    setContentEnabled(false);
  }
  settings.setString(StorageLayout::kLostModelKey, StorageLayout::kLostModelTrue);
  setContentEnabled(false);
}

// Changes just the panel, the scan button and the products folder; the tracker and the lost-model
// flag stay as OnTrackingLost left them.
void TargetEventHandler::CloseCanvas() {
  engine::Runtime& runtime = engine::Runtime::of(*this);
  hide(standCanvas);
  show(btnScan);
  CachedFolder folders(StorageLayout(runtime.dataFolder().path()), runtime.downloadCache());
  folders.deleteCachedFolder(StorageLayout::kProductsFolder);
}

std::shared_ptr<engine::Sprite> TargetEventHandler::LoadSprite(const std::string& path) {
  return loadSprite(path);
}

}  // namespace app
