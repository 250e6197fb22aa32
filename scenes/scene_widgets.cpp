/*
 * Small builders for the scene files, and two drawn marks for the code modes. The widget builders
 * all go through object(), which creates the object and sets its visibility before components are
 * added. The marks are drawn pixel by pixel from a rule that says which modules are dark.
 */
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

// Returns the component, not the object; callers that need the object ask it for gameObject().
engine::Label& label(engine::Scene& s, const std::string& name, engine::GameObject* parent,
                     std::string text, bool shown) {
  return object(s, name, parent, shown).addComponent<engine::Label>(std::move(text));
}

engine::Image& image(engine::Scene& s, const std::string& name, engine::GameObject* parent,
                     bool shown) {
  return object(s, name, parent, shown).addComponent<engine::Image>();
}

// The canvas has no parent, so it is a root object, and this is the one builder here that sets the
// layer.
engine::GameObject& canvasObject(engine::Scene& s, const std::string& name, int sortingOrder,
                                 bool shown) {
  engine::GameObject& o = object(s, name, nullptr, shown);
  o.addComponent<engine::Canvas>().sortingOrder = sortingOrder;
  o.layer = engine::kUiLayer;
  return o;
}

// An empty `name` makes the object take the operation's name. With operation "OpenMenu" and name
// "btnMenu" the object is btnMenu, while the binding stays OpenMenu.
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

namespace {

constexpr std::array<std::uint8_t, 4> kInk{20, 22, 26, 255}, kPaper{255, 255, 255, 255};

// A `modules` × `modules` mark scaled up `scale` times, dark where `dark(x, y)` says so.
std::shared_ptr<engine::Sprite> mark(const std::string& name, int modules, int scale,
                                     const std::function<bool(int, int)>& dark) {
  // Integer division below maps pixels to modules: at scale 4, pixels 8 to 11 belong to module 2.
  // The QR mark is 23 * 4 = 92 pixels wide, the barcode 64 * 2 = 128.
  auto texture = engine::Texture::create(modules * scale, modules * scale);
  texture->setName(name);
  for (int y = 0; y < modules * scale; ++y)
    for (int x = 0; x < modules * scale; ++x)
      texture->setPixel(x, y, dark(x / scale, y / scale) ? kInk : kPaper);
  auto sprite = engine::Sprite::ofWholeTexture(std::move(texture));
  sprite->setName(name);
  return sprite;
}

// A finder square of a QR code with its top-left module at (0, 0): a ring of 7, a core of 3.
bool finder(int x, int y) {
  // Lets callers pass shifted coordinates that fall outside the square, such as mx - 14 for a
  // module on the left.
  if (x < 0 || y < 0 || x > 6 || y > 6) return false;
  const bool ring = x == 0 || y == 0 || x == 6 || y == 6;
  const bool core = x >= 2 && x <= 4 && y >= 2 && y <= 4;
  return ring || core;
}

}  // namespace

std::shared_ptr<engine::Sprite> qrMark() {
  // 21 modules with a quiet module around them.
  return mark("qrMark", 23, 4, [](int x, int y) {
    const int mx = x - 1, my = y - 1;
    if (mx < 0 || my < 0 || mx > 20 || my > 20) return false;
    // Finders start at 0 and 14, and 14 + 7 = 21 reaches the far edge.
    if (finder(mx, my) || finder(mx - 14, my) || finder(mx, my - 14)) return true;
    // Each zone is 8 wide, one more than the finder, which leaves a light strip between the finder
    // and the pattern.
    const bool inFinderZone = (mx < 8 && my < 8) || (mx > 12 && my < 8) || (mx < 8 && my > 12);
    // The filling is arithmetic, not encoded data: (10, 10) gives 300 % 5 = 0, dark; (9, 10) gives
    // 283 % 5 = 3, light.
    return !inFinderZone && ((mx * 7 + my * 13 + mx * my) % 5) < 2;
  });
}

std::shared_ptr<engine::Sprite> barcodeMark() {
  // Bars of one to three modules with gaps between, in a fixed pattern, over most of the height.
  static constexpr int kWidths[] = {1, 0, 1, 2, 1, 1, 3, 1, 1, 2, 2, 1, 1, 1, 3, 2, 1, 1,
                                    2, 1, 1, 3, 1, 2, 1, 1, 2, 1, 3, 1, 1, 2, 1, 0, 1};
  std::array<bool, 64> bars{};
  int at = 4;
  bool dark = true;
  // Entries alternate between bar and gap. A 0 draws nothing but still flips the colour, so its
  // neighbours merge: the leading 1, 0, 1 makes one bar over modules 4 and 5. The widths add up to
  // 49, so drawing ends at module 52, and the limit of 60 keeps a longer list inside the array.
  for (int w : kWidths) {
    for (int i = 0; i < w && at < 60; ++i) bars[at++] = dark;
    dark = !dark;
  }
  // Rows 11 to 53 carry the bars; the rows above and below stay light.
  return mark("barcodeMark", 64, 2, [bars](int x, int y) { return y > 10 && y < 54 && bars[x]; });
}

}  // namespace scenes
