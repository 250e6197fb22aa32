#pragma once
// Building blocks of the shell's screens: objects, labels, images, buttons bound to an operation
// and the plain pictures the pages show (made in code: a size and a colour per page, so a script
// and a report tell the pages apart by the picture's size).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/assets/sprite.h"
#include "engine/assets/texture.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"

namespace scenes::shell {

inline engine::GameObject& object(engine::Scene& s, const std::string& name,
                                  engine::GameObject* parent, bool shown = true) {
  engine::GameObject& o = s.createObject(name, parent);
  o.setActive(shown);
  return o;
}

inline engine::Label& label(engine::Scene& s, const std::string& name, engine::GameObject* parent,
                            std::string text = "", bool shown = true) {
  return object(s, name, parent, shown).addComponent<engine::Label>(std::move(text));
}

inline engine::Image& image(engine::Scene& s, const std::string& name, engine::GameObject* parent,
                            bool shown = true) {
  return object(s, name, parent, shown).addComponent<engine::Image>();
}

// A button named after the operation its press runs, unless `name` says otherwise.
inline engine::GameObject& button(engine::Scene& s, const std::string& operation,
                                  engine::GameObject* parent, std::function<void()> press,
                                  bool shown = true, const std::string& name = "") {
  engine::GameObject& o = object(s, name.empty() ? operation : name, parent, shown);
  o.addComponent<engine::Image>();
  o.addComponent<engine::Button>().bind(operation, std::move(press));
  return o;
}

inline std::shared_ptr<engine::Sprite> picture(const std::string& name, int width, int height,
                                               std::array<std::uint8_t, 4> rgba) {
  auto texture = engine::Texture::create(width, height);
  texture->fill(rgba);
  auto sprite = engine::Sprite::ofWholeTexture(std::move(texture));
  sprite->setName(name);
  return sprite;
}

}  // namespace scenes::shell
