#pragma once
// Read-only looks at scene objects for scripts, narration and reports: the shown flag, a label's
// text, the size of the picture an object shows, and a setting's value with its type.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace engine {
class GameObject;
class SettingsStore;
}  // namespace engine

namespace host {

struct PictureSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// A setting as stored: an integer or a text.
using SettingValue = std::variant<int, std::string>;

class WidgetProbe {
 public:
  // The label's text; nullopt when the object has no label.
  static std::optional<std::string> labelText(const engine::GameObject& object);
  static bool hasImage(const engine::GameObject& object);
  // The size of the sprite of the object's image widget (nullopt: no sprite, or no image).
  static std::optional<PictureSize> spriteSize(const engine::GameObject& object);
  static bool hasRenderer(const engine::GameObject& object);
  // The size of the main texture of the object's renderer material (nullopt: none).
  static std::optional<PictureSize> textureSize(const engine::GameObject& object);
  // What the object shows: its image widget's sprite when it has an image widget, else its
  // renderer's main texture (the 2D image plane).
  static std::optional<PictureSize> pictureSize(const engine::GameObject& object);

  // The value the key holds, with its type; nullopt when the key holds nothing.
  static std::optional<SettingValue> setting(const engine::SettingsStore& store,
                                             std::string_view key);
  // "11", "\"true\"", "nothing".
  static std::string describe(const std::optional<SettingValue>& value);
  static std::string describe(const std::optional<PictureSize>& size);  // "640×480", "none"
};

}  // namespace host
