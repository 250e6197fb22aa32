#include "scenes/scene_widgets.h"

#include "engine/render/layers.h"
#include "engine/ui/canvas.h"

namespace scenes {

engine::GameObject& object(engine::Scene& s, const std::string& name, engine::GameObject* parent,
                           bool shown) {
  engine::GameObject& o = s.createObject(name, parent);
  o.setActive(shown);
  return o;
}

engine::Label& label(engine::Scene& s, const std::string& name, engine::GameObject* parent,
                     std::string text, bool shown) {
  return object(s, name, parent, shown).addComponent<engine::Label>(std::move(text));
}

engine::Image& image(engine::Scene& s, const std::string& name, engine::GameObject* parent,
                     bool shown) {
  return object(s, name, parent, shown).addComponent<engine::Image>();
}

engine::GameObject& canvasObject(engine::Scene& s, const std::string& name, int sortingOrder,
                                 bool shown) {
  engine::GameObject& o = object(s, name, nullptr, shown);
  o.addComponent<engine::Canvas>().sortingOrder = sortingOrder;
  o.layer = engine::kUiLayer;
  return o;
}

engine::GameObject& button(engine::Scene& s, const std::string& operation,
                           engine::GameObject* parent, std::function<void()> press, bool shown,
                           const std::string& name) {
  engine::GameObject& o = object(s, name.empty() ? operation : name, parent, shown);
  o.addComponent<engine::Image>();
  o.addComponent<engine::Button>().bind(operation, std::move(press));
  return o;
}

std::shared_ptr<engine::Sprite> picture(const std::string& name, int width, int height,
                                        std::array<std::uint8_t, 4> rgba) {
  auto texture = engine::Texture::create(width, height);
  texture->fill(rgba);
  auto sprite = engine::Sprite::ofWholeTexture(std::move(texture));
  sprite->setName(name);
  return sprite;
}

}  // namespace scenes
