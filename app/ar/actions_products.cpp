// The products panel of the scan screen: opening it stops the image tracker and replaces the
// screen's overlay, the step buttons walk through the product pictures and their names, and
// closing it brings the overlay back a moment later.
#include <cstddef>

#include "app/ar/actions.h"
#include "app/ar/shown.h"
#include "ar/image_tracker.h"

namespace app {

namespace {

// Puts entry `index` of the picture and name lists into the panel. An index that a list does not
// reach shows nothing from that list (no picture, an empty name), so a panel opened or stepped
// with short lists stays usable instead of failing half-way through its steps.
void showEntry(Actions& actions, int index) {
  const auto at = static_cast<std::size_t>(index);
  const bool hasPicture = index >= 0 && at < actions.prodcutsSpritesList.size();
  const bool hasName = index >= 0 && at < actions.nameProdList.size();
  actions.productImage->setSprite(hasPicture ? actions.prodcutsSpritesList[at] : nullptr);
  actions.txtProductName->setText(hasName ? actions.nameProdList[at] : "");
}

}  // namespace

void Actions::OpenProductsScreen() {
  if (ar::ImageTracker* tracker = imageTracker()) tracker->stop();
  if (nActions >= 2)
    show(btnNextProduct);
  else
    hide(btnNextProduct);
  show(loaderClickWait);
  showEntry(*this, 0);
  hide(BG);
  show(screenProducts);
  hide(btnCloseTarget);
  hide(btnProducts);
  hide(btnPrevProduct);
  hide(loaderClickWait);
}

void Actions::CloseProductsScreen() {
  nxt = 0;
  startRoutine(ReloadProdcutsListCount(), "ReloadProdcutsListCount");
}

engine::Routine Actions::ReloadProdcutsListCount() {
  co_await engine::waitSeconds(0.1);
  show(BG);
  hide(screenProducts);
  show(btnCloseTarget);
  show(btnProducts);
}

void Actions::NextProduct() {
  const int last = static_cast<int>(prodcutsSpritesList.size()) - 1;
  // At the last entry, or past it after the lists were emptied and refilled: nothing to step to.
  if (nxt >= last) return;
  show(btnPrevProduct);
  nxt += 1;
  showEntry(*this, nxt);
  if (nxt == last) hide(btnNextProduct);
}

void Actions::PrevProduct() {
  if (nxt <= 0) return;
  if (btnNextProduct) show(btnNextProduct);
  nxt -= 1;
  showEntry(*this, nxt);
  if (nxt == 0) hide(btnPrevProduct);
}

}  // namespace app
