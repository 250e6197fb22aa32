// The headless screen keeps drawing in its own OpenGL context when the same thread also draws in
// another one (a window's frames between two captures of a scripted window run).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/render/gl_context.h"
#include "engine/render/gl_renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/rect_transform.h"
#include "host/window_screen.h"

namespace {

// A screen of two labels over two coloured panels; `words` changes what the labels say.
void fill(engine::Engine& e, const std::string& words) {
  e.setScreen({108, 192});
  e.registerScene(0, "Test", [words](engine::Scene& s) {
    engine::GameObject& canvas = s.createObject("Canvas");
    canvas.addComponent<engine::Canvas>();
    for (int i = 0; i < 2; ++i) {
      engine::GameObject& panel = s.createObject("Panel" + std::to_string(i), &canvas);
      auto& rect = panel.addComponent<engine::RectTransform>();
      rect.stretchOverParent();
      rect.anchorMin = {0, i * 0.5f};
      rect.anchorMax = {1, i * 0.5f + 0.5f};
      panel.addComponent<engine::Image>().setColor(i ? engine::Color{0, 0, 1, 1}
                                                     : engine::Color{1, 0, 0, 1});
      engine::GameObject& text = s.createObject("Text" + std::to_string(i), &panel);
      text.addComponent<engine::RectTransform>().stretchOverParent();
      auto& label = text.addComponent<engine::Label>();
      label.setText(words + " " + std::to_string(i));
      label.setColor(engine::Color{1, 1, 1, 1});
      label.fontSize = 200;
    }
  });
  e.loadSceneNow(0);
}

TEST(OffscreenScreen, DrawsTheSameFrameAfterAnotherContextWasUsedOnTheThread) {
  engine::Engine app;
  fill(app, "Hola");
  host::OffscreenScreen screen;
  const auto first = screen.draw(app);
  ASSERT_TRUE(first) << screen.unavailableReason();

  // Another context made current on this thread, with a renderer of its own drawing other
  // pictures under the same GL names (a window does this between two captures).
  auto other = engine::GlOffscreenContext::create();
  {
    engine::GlRenderer renderer;
    engine::Engine elsewhere;
    fill(elsewhere, "Adiós, hasta luego");
    renderer.render(elsewhere);
    const auto second = screen.draw(app);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->width(), first->width());
    ASSERT_EQ(second->height(), first->height());
    EXPECT_TRUE(second->pixels() == first->pixels())
        << "the capture drew with the other context's textures";
    // And the other context's renderer still draws its own pictures after the capture.
    other->makeCurrent();
    renderer.render(elsewhere);
    const auto again = renderer.readFrame();
    EXPECT_FALSE(again->pixels() == first->pixels());
  }
}

}  // namespace
