// What a visitor reaches on the shell's screens as laid out: the menu over the code scanner, each
// panel's close control clear of the header, and captions instead of operation names.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/storage/file_store.h"
#include "engine/ui/ui_layout.h"
#include "tests/app/shell/shell_app.h"

namespace {

using shelltest::ShellApp;

constexpr engine::ScreenSize kScreen{540, 960};

// The control at `path` is the one a tap at its centre reaches.
testing::AssertionResult takesTouch(const ShellApp& app, const std::string& path) {
  const engine::UiLayout layout(kScreen);
  const engine::Rect r = layout.rectOf(app.object(path));
  const engine::Vec2 centre{r.x + r.width / 2, r.y + r.height / 2};
  engine::Button* reached = layout.buttonAt(*app.runtime.scene(), centre);
  if (reached == &app.component<engine::Button>(path)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "a tap at the centre of " << path << " reaches "
                                     << (reached ? reached->gameObject().path() : "nothing");
}

// A second start (the walkthrough was seen) on the AR scanning screen.
void openScanScreen(ShellApp& app) {
  engine::FileStore::writeAllText(app.dataPath("/WT"), "Ok");
  app.open(scenes::kArScanningSceneIndex);
}

// Shows the object and every parent above it.
void showWithParents(engine::GameObject& o) {
  for (engine::GameObject* p = &o; p; p = p->parent()) p->setActive(true);
}

TEST(ScreenReach, TheMenuTakesTouchesOverTheCodeScannerInEachMode) {
  const struct {
    const char* mode;  // the menu's button of the mode; nullptr: AR scanning as the screen opens
    const char* prompt;
    bool cardStays;  // a barcode's article card that was open
  } modes[] = {{nullptr, nullptr, true},
               {"GoToScanQR", "Escanea un código QR.", false},
               {"GoToScanCB", "Escanea un Código de Barras.", true}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.mode ? m.mode : "AR");
    ShellApp app;
    openScanScreen(app);
    if (m.mode) {
      app.object("Canvas/loaderWaiting").setActive(true);  // AR recognition was under way
      app.object("ContentProduct").setActive(true);
      app.press("btnMenu");
      app.press(std::string("menuContent/") + m.mode);
      ASSERT_TRUE(app.shown("qrScanner"));
      // The mode's button set the scanner's prompt and put the AR view's indicator away.
      EXPECT_EQ(app.text("qrScanner/txtScan"), m.prompt);
      EXPECT_FALSE(app.shown("Canvas/loaderWaiting"));
      EXPECT_EQ(app.shown("ContentProduct"), m.cardStays);
      app.object("ContentProduct").setActive(false);
      EXPECT_TRUE(takesTouch(app, "qrScanner/Play"));
      EXPECT_TRUE(takesTouch(app, "qrScanner/torchImage"));
    }
    app.press("btnMenu");
    int controls = 0;
    for (const auto& child : app.object("menuContent").children())
      if (child->getComponent<engine::Button>()) {
        EXPECT_TRUE(takesTouch(app, "menuContent/" + child->name()));
        ++controls;
      }
    EXPECT_GE(controls, 12);
    // The cache screen, opened from the settings, is drawn over the scanner too.
    app.press("menuContent/GoToSettings");
    app.press("settings/ClearCache");
    const std::vector<engine::UiNode> order =
        engine::UiLayout(kScreen).drawOrder(*app.runtime.scene());
    auto drawnAt = [&order, &app](const char* path) {
      for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i].object == &app.object(path)) return static_cast<int>(i);
      return -1;
    };
    EXPECT_GE(drawnAt("borrarCache"), 0);
    if (m.mode) {
      EXPECT_GT(drawnAt("borrarCache"), drawnAt("qrScanner"));
    }
  }
}

TEST(ScreenReach, EachPanelClosesFromAControlClearOfTheHeader) {
  const struct {
    int scene;
    const char* close;  // the panel is the control's parent
  } panels[] = {
      {scenes::kArScanningSceneIndex, "menuContent/CloseMenu"},
      {scenes::kArScanningSceneIndex, "instructions/CloseInstructions"},
      {scenes::kArScanningSceneIndex, "settings/CloseSettings"},
      {scenes::kArScanningSceneIndex, "terminosYCondiciones/CloseTermCond"},
      {scenes::kArScanningSceneIndex, "questions/CloseQuestions"},
      {scenes::kArScanningSceneIndex, "miPerfil/CloseMiperfil"},
      {scenes::kArScanningSceneIndex, "screenProducts/CloseProductsScreen"},
      {scenes::kSectionsMenuSceneIndex, "tarvo/CloseTarvo"},
      {scenes::kSectionsMenuSceneIndex, "mirel/CloseMirel"},
      {scenes::kSectionsMenuSceneIndex, "quenda/CloseQuenda"},
      {scenes::kSectionsMenuSceneIndex, "videoPlayer/CloseVideo"},
      {scenes::kSectionsMenuSceneIndex, "manual/CloseManual"},
      {scenes::kSectionsMenuSceneIndex, "dudas/CloseDudas"},
      {scenes::kSectionsMenuSceneIndex, "ajustes/CloseAjustes"},
      {scenes::kSectionsMenuSceneIndex, "terminos/CloseTerminos"},
  };
  for (const auto& p : panels) {
    SCOPED_TRACE(p.close);
    ShellApp app;
    if (p.scene == scenes::kArScanningSceneIndex)
      openScanScreen(app);
    else
      app.open(p.scene);
    engine::GameObject& close = app.object(p.close);
    showWithParents(close);
    EXPECT_TRUE(takesTouch(app, p.close));
    if (p.scene == scenes::kSectionsMenuSceneIndex) {
      // The header's logo, which marks the open section, stays in sight over the panel.
      const engine::UiLayout layout(kScreen);
      const engine::Rect logo = layout.rectOf(app.object("header/Logo"));
      const engine::Rect panel = layout.rectOf(*close.parent());
      EXPECT_LE(panel.y + panel.height, logo.y);
    }
  }
}

TEST(ScreenReach, NoControlShowsItsNameOrOperationAsItsCaption) {
  for (int scene : {scenes::kArScanningSceneIndex, scenes::kSectionsMenuSceneIndex,
                    scenes::kStartScreenSceneIndex}) {
    SCOPED_TRACE(scene);
    ShellApp app;
    app.open(scene);
    app.runtime.scene()->forEachObject([](engine::GameObject& o) {
      const auto* button = o.getComponent<engine::Button>();
      if (!button) return;
      std::set<std::string> names{o.name()};
      for (const std::string& operation : button->operationNames()) names.insert(operation);
      names.erase("Omitir");  // the walkthrough's operation is named with the word it shows
      std::vector<const engine::Label*> captions{o.getComponent<engine::Label>()};
      for (const auto& child : o.children())
        captions.push_back(child->getComponent<engine::Label>());
      for (const engine::Label* caption : captions)
        if (caption) {
          EXPECT_EQ(names.count(caption->text()), 0u) << o.path();
        }
    });
  }
}

}  // namespace
