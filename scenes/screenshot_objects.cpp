/*
 * Gives the AR scanning screen's screenshot button its press and fills each preview panel the
 * controller holds with a picture, a share button and a close button. The new picture widgets go
 * back into the controller's own fields, so its button and panel fields must be set before the
 * call. A button or panel the controller lacks is skipped, and its picture field is left as it
 * was.
 */
#include "scenes/screenshot_objects.h"

#include "app/ar/actions.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/raw_image.h"

namespace scenes {

namespace {

using engine::GameObject;

void bindControl(GameObject& control, const char* operation, std::function<void()> press) {
  auto* button = control.getComponent<engine::Button>();
  if (!button) button = &control.addComponent<engine::Button>();
  if (!control.getComponent<engine::Image>()) control.addComponent<engine::Image>();
  // Earlier bindings are dropped first, so a control that already had a press runs this one alone,
  // not both.
  button->unbindAll();
  button->bind(operation, std::move(press));
}

GameObject& child(engine::Scene& s, const char* name, GameObject& parent) {
  return s.createObject(name, &parent);
}

// One preview panel: the picture, then Share and ClosePreview over it.
engine::RawImage& fillPanel(engine::Scene& s, GameObject& panel, app::Actions& actions,
                            const char* pictureName) {
  auto& picture = child(s, pictureName, panel).addComponent<engine::RawImage>();
  bindControl(child(s, "Share", panel), "Share", [&actions] { actions.Share(); });
  bindControl(child(s, "ClosePreview", panel), "ClosePreview",
              [&actions] { actions.ClosePreview(); });
  return picture;
}

}  // namespace

void addScreenshotObjects(engine::Scene& s, app::Actions& actions) {
  // The presses keep a reference to the controller, so it must outlive these buttons.
  if (GameObject* button = actions.btnScreenshot.get())
    bindControl(*button, "MakeScreenshot", [&actions] { actions.MakeScreenshot(); });
  if (GameObject* panel = actions.bgPreview.get())
    actions.previewScreenshot = &fillPanel(s, *panel, actions, "previewScreenshot");
  if (GameObject* panel = actions.bgPreviewBC.get())
    actions.previewScreenshotCB = &fillPanel(s, *panel, actions, "previewScreenshotCB");
}

}  // namespace scenes
