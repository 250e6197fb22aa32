// The products panel of the scan screen: opening, stepping through the pictures, closing.
#include <gtest/gtest.h>

#include "engine/assets/image_encoding.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture.h"
#include "engine/storage/file_store.h"
#include "tests/app/ar/scan_screen.h"

using apptest::ScanScreen;
using testsupport::Reply;

namespace {

// The tests recognise a fetched picture by its size, since the colour is the same in all of them.
// The encoded bytes are copied into a string because that is what a Reply body takes.
std::string pngOf(int width, int height) {
  auto texture = engine::Texture::create(width, height);
  texture->fill({40, 160, 90, 255});
  auto bytes = engine::encodePng(*texture);
  return std::string(bytes.begin(), bytes.end());
}

// Each call makes a new texture and sprite, so comparing sprite pointers tells two entries apart
// even when their widths agree.
std::shared_ptr<engine::Sprite> spriteOf(int width) {
  return engine::Sprite::ofWholeTexture(engine::Texture::create(width, 4));
}

// The exhibitor's products as the scene would configure them: `pictures` sprites and `names`.
void fillProducts(ScanScreen& screen, int pictures, std::vector<std::string> names) {
  // The two lists are filled independently, so a caller can pass fewer names than pictures. With
  // pictures = 3 the sprites are 10, 20 and 30 wide.
  auto& a = screen.actions();
  for (int i = 0; i < pictures; ++i) a.prodcutsSpritesList.push_back(spriteOf(10 * (i + 1)));
  a.nameProdList = std::move(names);
}

// The result is null when the panel shows no picture, and the short-list cases rely on that.
std::shared_ptr<engine::Sprite> panelPicture(const ScanScreen& screen) {
  return screen.object("productImage").getComponent<engine::Image>()->sprite();
}

// Compares the sprite by identity and the label by text. Both lists are read with at(), so an
// index past either end throws and fails the test; the cases with short lists therefore compare
// the two parts separately.
void expectEntry(const ScanScreen& screen, std::size_t index) {
  auto& a = screen.actions();
  EXPECT_EQ(panelPicture(screen), a.prodcutsSpritesList.at(index)) << "picture " << index;
  EXPECT_EQ(screen.text("txtProductName"), a.nameProdList.at(index));
}

void openPanel(ScanScreen& screen) {
  // The scene offers the button once the screen has products; the creation step hid it.
  screen.object("btnProducts").setActive(true);
  // The press runs the handler at once, outside a frame, so a test can check the opened panel
  // without advancing the clock.
  screen.press("btnProducts");
}

// Dereferences the engine's tracker, so it is not for a screen whose tracker has been set as
// missing.
ar::ImageTracker& tracker(ScanScreen& screen) {
  return *screen.arEngine.imageTracker();
}

TEST(ProductsPanel, StepsThroughFetchedPicturesAndTheirNames) {
  ScanScreen screen;
  // Three different widths, so that a decoded picture can be traced back to its address.
  const int widths[] = {12, 24, 36};
  for (int w : widths)
    screen.server.route("/files/products/p" + std::to_string(w) + ".png",
                        Reply{.body = pngOf(w, 8), .contentType = "image/png"});
  auto& a = screen.actions();
  a.nActions = 3;
  a.nameProdList = {"Aceite de oliva", "Miel", "Queso curado"};
  for (int w : widths) {
    a.DownloadProduct(screen.server.url("/files/products/p" + std::to_string(w) + ".png"));
    // Waiting for each download before the next starts keeps the sprites in the order of the
    // names: 12 with the first name, 24 with the second, 36 with the third.
    ASSERT_TRUE(screen.settle());
  }
  ASSERT_EQ(a.prodcutsSpritesList.size(), 3u);
  // The cached file keeps the last part of the address as its name.
  EXPECT_TRUE(engine::FileStore::fileExists(screen.dataFile("/Prodcuts/p36.png")));
  EXPECT_TRUE(tracker(screen).isActive()) << "each picture restarts recognition";

  openPanel(screen);
  // The tracker was active just above, so it is the opening that stopped it.
  EXPECT_FALSE(tracker(screen).isActive());
  EXPECT_TRUE(screen.shown("screenProducts"));
  for (const char* hidden :
       {"BG", "btnCloseTarget", "btnProducts", "btnPrevProduct", "loaderClickWait"})
    EXPECT_FALSE(screen.shown(hidden)) << hidden;
  EXPECT_TRUE(screen.shown("btnNextProduct"));
  expectEntry(screen, 0);
  EXPECT_EQ(panelPicture(screen)->rect().width, 12) << "the picture decoded from the cache";

  screen.press("btnNextProduct");
  expectEntry(screen, 1);
  EXPECT_TRUE(screen.shown("btnPrevProduct"));
  EXPECT_TRUE(screen.shown("btnNextProduct"));
  screen.press("btnNextProduct");
  expectEntry(screen, 2);
  EXPECT_EQ(panelPicture(screen)->rect().width, 36);
  EXPECT_FALSE(screen.shown("btnNextProduct"));
  // Called directly because the button is hidden here. The index must stay at 2 and not run past a
  // list of three.
  a.NextProduct();  // at the last entry
  EXPECT_EQ(a.nxt, 2);
  expectEntry(screen, 2);

  screen.press("btnPrevProduct");
  expectEntry(screen, 1);
  EXPECT_TRUE(screen.shown("btnNextProduct"));
  screen.press("btnPrevProduct");
  expectEntry(screen, 0);
  EXPECT_FALSE(screen.shown("btnPrevProduct"));
  a.PrevProduct();  // at entry 0
  EXPECT_EQ(a.nxt, 0);
  expectEntry(screen, 0);
}

// The index and the displayed entry are separate state: reopening redraws entry 0 but leaves nxt
// alone, while closing sets nxt back to 0.
TEST(ProductsPanel, ReopeningKeepsTheIndexAndClosingStartsAgainAtZero) {
  ScanScreen screen;
  auto& a = screen.actions();
  a.nActions = 3;
  fillProducts(screen, 3, {"a", "b", "c"});
  openPanel(screen);
  a.NextProduct();
  a.NextProduct();

  a.OpenProductsScreen();  // again, without closing
  expectEntry(screen, 0);
  EXPECT_EQ(a.nxt, 2);
  // With nxt = 2 of three entries there is no further step, so the panel keeps showing entry 0
  // although nxt says 2.
  a.NextProduct();  // nxt is still the last entry
  expectEntry(screen, 0);
  // Steps back from nxt, not from what is displayed: 2 becomes 1, and entry 1 replaces entry 0.
  a.PrevProduct();
  EXPECT_EQ(a.nxt, 1);
  expectEntry(screen, 1);

  screen.press("CloseProductsScreen");
  EXPECT_EQ(a.nxt, 0);
  // Six frames of 1/60 s let the delayed half of closing finish, so the second opening starts from
  // a fully closed panel.
  testsupport::runFrames(screen.runtime, 6);
  screen.press("btnProducts");
  expectEntry(screen, 0);
  screen.press("btnNextProduct");
  expectEntry(screen, 1);
}

// Three products are present in each round, so the outcome depends on nActions and not on the
// length of the lists.
TEST(ProductsPanel, TheNextButtonIsOfferedOnlyFromTwoActions) {
  for (int nActions : {0, 1, 2, 5}) {
    SCOPED_TRACE(nActions);
    ScanScreen screen;
    screen.actions().nActions = nActions;
    fillProducts(screen, 3, {"a", "b", "c"});
    // For 0 and 1 the button starts shown and must be hidden; for 2 and 5 it starts hidden and
    // must be shown. A handler that left the button alone would fail each round.
    screen.object("btnNextProduct").setActive(nActions < 2);  // the opposite of what opening does
    openPanel(screen);
    EXPECT_EQ(screen.shown("btnNextProduct"), nActions >= 2);
  }
}

TEST(ProductsPanel, TheOverlayReturnsATenthOfASecondAfterClosing) {
  ScanScreen screen;
  fillProducts(screen, 1, {"a"});
  openPanel(screen);
  // Counted after opening, so a start made by closing would show up as a difference.
  const int starts = tracker(screen).startCalls();

  screen.press("CloseProductsScreen");
  // The panel has to stay up, and the overlay hidden, through frame 5. The assertions stop at the
  // first wrong frame and name it.
  for (int frame = 1; frame <= 5; ++frame) {
    screen.runtime.frame();
    ASSERT_FALSE(screen.shown("BG")) << "frame " << frame;
    ASSERT_TRUE(screen.shown("screenProducts")) << "frame " << frame;
  }
  screen.runtime.frame();  // 6 frames of 1/60 s
  EXPECT_TRUE(screen.shown("BG"));
  EXPECT_FALSE(screen.shown("screenProducts"));
  EXPECT_TRUE(screen.shown("btnCloseTarget"));
  EXPECT_TRUE(screen.shown("btnProducts"));
  EXPECT_FALSE(tracker(screen).isActive()) << "closing does not restart recognition";
  EXPECT_EQ(tracker(screen).startCalls(), starts);
}

TEST(ProductsPanel, ShortListsShowNothingInsteadOfFailing) {
  {
    SCOPED_TRACE("no products, no tracker");
    ScanScreen screen;
    // Set before the panel opens, because opening is the step that reaches for the tracker.
    screen.arEngine.setTrackerMissing(true);
    screen.actions().nActions = 2;
    // A sprite left in the panel beforehand makes the null check below meaningful: opening has to
    // clear it, not merely leave an empty image empty.
    screen.object("productImage").getComponent<engine::Image>()->setSprite(spriteOf(3));
    openPanel(screen);
    EXPECT_TRUE(screen.shown("screenProducts"));
    EXPECT_FALSE(screen.shown("loaderClickWait"));
    EXPECT_EQ(panelPicture(screen), nullptr);
    EXPECT_EQ(screen.text("txtProductName"), "");
    // With empty lists neither step may move the index, in either direction.
    screen.actions().NextProduct();
    screen.actions().PrevProduct();
    EXPECT_EQ(screen.actions().nxt, 0);
  }
  {
    SCOPED_TRACE("fewer names than pictures");
    ScanScreen screen;
    screen.actions().nActions = 2;
    fillProducts(screen, 2, {"solo"});
    openPanel(screen);
    EXPECT_EQ(screen.text("txtProductName"), "solo");
    screen.press("btnNextProduct");
    // Entry 1 has a picture but no name, so the picture still changes and the label goes empty
    // instead of keeping "solo".
    EXPECT_EQ(panelPicture(screen), screen.actions().prodcutsSpritesList[1]);
    EXPECT_EQ(screen.text("txtProductName"), "");
  }
  {
    SCOPED_TRACE("the lists emptied and refilled shorter while the panel stood further on");
    ScanScreen screen;
    screen.actions().nActions = 3;
    fillProducts(screen, 3, {"a", "b", "c"});
    openPanel(screen);
    screen.actions().NextProduct();
    screen.actions().NextProduct();
    // Only entry 0 is left while nxt is still 2, so the index now points past both lists.
    screen.actions().prodcutsSpritesList.resize(1);
    screen.actions().nameProdList.resize(1);
    screen.actions().NextProduct();
    EXPECT_EQ(screen.actions().nxt, 2);
    // The step back moves one place, 2 to 1, without jumping to the last valid entry. Index 1 is
    // still outside a list of one, so the picture is cleared.
    screen.actions().PrevProduct();
    EXPECT_EQ(screen.actions().nxt, 1);
    EXPECT_EQ(panelPicture(screen), nullptr);
  }
}

}  // namespace
