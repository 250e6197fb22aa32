// The sections menu: its panels change 0.3 s after the touch; AR entry and the way back.
#include "app/shell/sections_edu_menu.h"

#include <gtest/gtest.h>

#include "app/media/more_info.h"
#include "engine/ui/tween.h"
#include "tests/app/shell/shell_app.h"

namespace {

using shelltest::ShellApp;

// Opens the sections menu on a fresh app for each test. The app's clock moves on only when a test
// runs it, so the waits below are exact steps of simulated time and not real delays.
class SectionsMenu : public ::testing::Test {
 protected:
  SectionsMenu() { app.open(scenes::kSectionsMenuSceneIndex); }
  app::SectionsEduMenu& menu() { return app.component<app::SectionsEduMenu>("SectionsMenu"); }
  bool tracking() { return app.arEngine.imageTracker()->isActive(); }
  std::string logo() { return app.spriteName("header/Logo"); }
  // Just before and just after the 0.3 s wait of a change started now.
  void almost() { testsupport::runSeconds(app.runtime, 0.28); }
  // Continues from almost(): 0.28 + 0.04 = 0.32 s in total, just beyond the wait of 0.3 s. Called
  // without almost() before it, it stops far short of the change.
  void past() { testsupport::runSeconds(app.runtime, 0.04); }
  ShellApp app;
};

TEST_F(SectionsMenu, AtCreationTheTrackerStopsAndTheSectionPanelsAreHidden) {
  // The tracker starts out active with the AR engine, so finding it inactive here shows that
  // opening this scene stopped it.
  EXPECT_FALSE(tracking());
  for (const char* panel : {"tarvo", "mirel", "quenda"}) EXPECT_FALSE(app.shown(panel)) << panel;
  EXPECT_EQ(logo(), "Solva");
}

TEST_F(SectionsMenu, EachSectionOpensAndClosesThreeTenthsOfASecondAfterTheTouch) {
  const std::tuple<const char*, const char*, const char*> kSections[] = {
      {"menu/OpenTarvo", "tarvo/CloseTarvo", "Tarvo"},
      {"menu/OpenMirel", "mirel/CloseMirel", "Mirel"},
      {"menu/OpenQuenda", "quenda/CloseQuenda", "Quenda"},
  };
  for (auto [open, close, name] : kSections) {
    SCOPED_TRACE(name);
    // The panels' object names are lower case while the sprite and sectionName are capitalised, so
    // the path is chosen separately from the name.
    const std::string panel = std::string(name) == "Tarvo"   ? "tarvo"
                              : std::string(name) == "Mirel" ? "mirel"
                                                             : "quenda";
    app.press(open);
    almost();
    EXPECT_FALSE(app.shown(panel));
    past();
    EXPECT_TRUE(app.shown(panel));
    EXPECT_EQ(logo(), name);
    EXPECT_EQ(menu().sectionName, name);
    app.press(open);  // already open: nothing changes
    // 0.35 s outlasts the wait of 0.3 s, so a change started by the second press would have taken
    // effect before the check.
    testsupport::runSeconds(app.runtime, 0.35);
    EXPECT_EQ(menu().sectionName, name);
    app.press(close);
    almost();
    // Closing waits as opening does: the panel is still in sight 0.28 s after the touch and gone
    // at 0.32 s.
    EXPECT_TRUE(app.shown(panel));
    past();
    EXPECT_FALSE(app.shown(panel));
    EXPECT_EQ(logo(), "Solva");
    EXPECT_EQ(menu().sectionName, "");
  }
}

TEST_F(SectionsMenu, ClosingASectionThatIsNotOpenChangesNothing) {
  app.press("menu/OpenMirel");
  testsupport::runSeconds(app.runtime, 0.35);
  app.object("tarvo").setActive(false);
  // Calls the operation directly, as the button sits on a hidden panel. Mirel is the open section,
  // so closing Tarvo must clear neither sectionName nor the logo, even after the full wait.
  app.component<app::SectionsEduMenu>("SectionsMenu").CloseTarvo();
  testsupport::runSeconds(app.runtime, 0.35);
  EXPECT_EQ(menu().sectionName, "Mirel");
  EXPECT_EQ(logo(), "Mirel");
}

TEST_F(SectionsMenu, EnteringArAndReturningBringsTheMenuBackThenTheSection) {
  app.press("menu/OpenTarvo");
  testsupport::runSeconds(app.runtime, 0.35);
  app.press("menu/OpenARCamera");
  almost();
  EXPECT_TRUE(app.shown("menu"));
  past();
  for (const char* o :
       {"tarvo", "menu", "backGround", "menuButton", "actionsMenuButton", "blackBack"})
    EXPECT_FALSE(app.shown(o)) << o;
  EXPECT_TRUE(tracking());
  // Entering AR hides the section's panel but keeps its name, which is what lets the way back open
  // the same section again.
  EXPECT_EQ(menu().sectionName, "Tarvo");

  app.press("ReturnToMenu");
  almost();
  EXPECT_FALSE(app.shown("menu"));
  past();
  for (const char* o : {"menu", "backGround", "menuButton", "actionsMenuButton", "blackBack"})
    EXPECT_TRUE(app.shown(o)) << o;
  EXPECT_FALSE(tracking());
  // The return has two stages. At 0.32 s the menu is back with the plain logo and tracking has
  // stopped, while the section's panel is still hidden.
  EXPECT_EQ(logo(), "Solva");
  EXPECT_FALSE(app.shown("tarvo"));
  // 0.32 + 0.3 = 0.62 s since the press, enough for two waits of 0.3 s one after the other: the
  // first for the menu, the second for the section.
  testsupport::runSeconds(app.runtime, 0.3);
  EXPECT_TRUE(app.shown("tarvo"));
  EXPECT_EQ(logo(), "Tarvo");
}

TEST_F(SectionsMenu, TheVideoEntryGoesToArOnlyWhileThePlayerIsHiddenAndReturnsThroughTheTween) {
  auto& tween = app.component<engine::Tween>("SectionsMenu");
  app.press("header/actionsMenuButton");  // the drawer with the video opens with its animation
  EXPECT_TRUE(tween.isOpen());
  testsupport::runSeconds(app.runtime, 0.35);
  EXPECT_FALSE(tween.isPlaying());
  app.press("menu/actionsMenu/OpenVideo");
  testsupport::runSeconds(app.runtime, 0.35);
  EXPECT_EQ(menu().sectionName, "ARCam");
  EXPECT_FALSE(app.shown("menu"));
  EXPECT_TRUE(tracking());

  // Shown by hand while AR is on, so that the check below proves the return hides the player.
  app.object("videoPlayer").setActive(true);
  app.press("ReturnToMenu");
  testsupport::runSeconds(app.runtime, 0.32);
  EXPECT_TRUE(app.shown("menu"));
  EXPECT_FALSE(app.shown("videoPlayer"));
  EXPECT_FALSE(tracking());
  EXPECT_FALSE(tween.isOpen());  // the drawer closes with its animation
  // Two states of the drawer are checked: at 0.32 s isOpen() is already false but the object is
  // still active, as its closing animation is running. At 0.67 s it is hidden.
  EXPECT_TRUE(app.shown("menu/actionsMenu"));
  testsupport::runSeconds(app.runtime, 0.35);
  EXPECT_FALSE(app.shown("menu/actionsMenu"));
  // The drawer ends hidden with its scale back at 1 on every axis, whatever the animation did to
  // it on the way.
  EXPECT_EQ(app.object("menu/actionsMenu").localScale, (engine::Vec3{1, 1, 1}));

  // With the player shown the entry only remembers the camera.
  menu().sectionName.clear();
  app.object("videoPlayer").setActive(true);
  // sectionName was emptied above, so the "ARCam" read below can come only from this call and not
  // from the earlier visit.
  menu().OpenVideo();
  testsupport::runSeconds(app.runtime, 0.35);
  EXPECT_EQ(menu().sectionName, "ARCam");
  EXPECT_TRUE(app.shown("menu"));
  EXPECT_FALSE(tracking());
}

TEST_F(SectionsMenu, TheTermsChangeAfterTheWaitAndTheMoreInfoButtonFollowsItsLink) {
  app.press("header/menuButton");
  // The manual opens at once, with no time run after the press, unlike the terms below.
  EXPECT_TRUE(app.shown("manual"));
  app.press("header/actionsMenuButton");
  app.press("menu/actionsMenu/OpenAjustes");
  app.press("ajustes/OpenTerminos");
  almost();
  EXPECT_FALSE(app.shown("ajustes/terminos"));
  past();
  EXPECT_TRUE(app.shown("ajustes/terminos"));

  auto& more = app.component<app::MoreInfo>("moreInfo");
  EXPECT_FALSE(app.shown("moreInfo/thisButton"));
  more.url = "https://feria.example/tabla.html";
  // The button follows the link on a frame, not at the assignment, so a frame must run after each
  // change of url before its visibility is read.
  app.runtime.frame();
  ASSERT_TRUE(app.shown("moreInfo/thisButton"));
  app.press("moreInfo/thisButton");
  EXPECT_EQ(app.device->openedUrls(), std::vector<std::string>{"https://feria.example/tabla.html"});
  more.url.clear();
  app.runtime.frame();
  EXPECT_FALSE(app.shown("moreInfo/thisButton"));
}

}  // namespace
