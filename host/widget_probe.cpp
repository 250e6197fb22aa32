/*
 * Answers questions about one scene object or one stored setting without changing either, keeping
 * no state between calls. Each lookup returns nullopt when a link in its chain is missing, and the
 * describe overloads turn that into a word, so a lookup's result can go straight into a message.
 */
#include "host/widget_probe.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/render/renderer.h"
#include "engine/storage/file_store.h"
#include "engine/storage/settings_store.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"

namespace host {

std::optional<std::string> WidgetProbe::labelText(const engine::GameObject& object) {
  const auto* label = object.getComponent<engine::Label>();
  // Nullopt means no label at all; a label with empty text still gives an empty string.
  if (!label) return std::nullopt;
  return label->text();
}

bool WidgetProbe::hasImage(const engine::GameObject& object) {
  return object.getComponent<engine::Image>() != nullptr;
}

std::optional<PictureSize> WidgetProbe::spriteSize(const engine::GameObject& object) {
  const auto* image = object.getComponent<engine::Image>();
  if (!image || !image->sprite()) return std::nullopt;
  const auto rect = image->sprite()->rect();
  // Rounds to the nearest pixel, where a bare cast would cut 99.6 down to 99.
  return PictureSize{static_cast<int>(std::lround(rect.width)),
                     static_cast<int>(std::lround(rect.height))};
}

bool WidgetProbe::hasRenderer(const engine::GameObject& object) {
  return object.getComponent<engine::Renderer>() != nullptr;
}

std::optional<PictureSize> WidgetProbe::textureSize(const engine::GameObject& object) {
  const auto* renderer = object.getComponent<engine::Renderer>();
  if (!renderer || !renderer->material() || !renderer->material()->mainTexture())
    return std::nullopt;
  const auto& texture = renderer->material()->mainTexture();
  return PictureSize{texture->width(), texture->height()};
}

std::optional<PictureSize> WidgetProbe::pictureSize(const engine::GameObject& object) {
  // An image widget without a sprite gives nullopt, even if the object's renderer has a texture.
  return hasImage(object) ? spriteSize(object) : textureSize(object);
}

std::optional<SettingValue> WidgetProbe::setting(const engine::SettingsStore& store,
                                                 std::string_view key) {
  // Must come first: a missing key would also return the two differing defaults below and pass for
  // a text.
  if (!store.hasKey(key)) return std::nullopt;
  // A read of the other type gives the default: only the stored type ignores the default.
  if (store.getInt(key, 1) == store.getInt(key, 2)) return SettingValue(store.getInt(key));
  // Reached when the reads gave 1 and 2; a stored 11 gives 11 twice and has already returned as an
  // integer.
  return SettingValue(store.getString(key));
}

std::string WidgetProbe::describe(const std::optional<SettingValue>& value) {
  if (!value) return "nothing";
  if (const int* i = std::get_if<int>(&*value)) return std::to_string(*i);
  // The quotes keep the text "11" distinct from the integer 11.
  return engine::quotedForMessage(std::get<std::string>(*value));
}

std::string WidgetProbe::describe(const std::optional<PictureSize>& size) {
  if (!size) return "none";
  return std::to_string(size->width) + "×" + std::to_string(size->height);
}

}  // namespace host
