/*
 * Pages through the guide with `nSect` as the page index. Finishing and skipping both end in
 * `Omitir`, which writes the marker and resets page, picture and button text, so `FromOptions`
 * only has to show the guide again.
 */
#include "app/shell/walk_trought.h"

#include "app/ar/shown.h"
#include "app/shared/storage_layout.h"
#include "engine/runtime/runtime.h"

namespace app {

namespace {

StorageLayout layoutOf(const engine::Component& component) {
  return StorageLayout(engine::Runtime::of(component).dataFolder());
}

}  // namespace

void WalkTrought::awake() {
  if (layoutOf(*this).hasMarker(StorageLayout::kWalkthroughMarker)) {
    hide(walkTrought);
    return;
  }
  show(walkTrought);
  hide(btnPrev);
  hide(headerCanvas);
}

void WalkTrought::Next() {
  showIfHidden(btnPrev);
  // From page 0 the steps are 1, then 2 with the last text, then 3, which has no picture and ends
  // the guide.
  ++nSect;
  if (nSect == 0 || nSect == 1) {
    imgTuto->setSprite(imagesTuto.at(nSect));
  } else if (nSect == 2) {
    imgTuto->setSprite(imagesTuto.at(2));
    txtBtn->setText(kLastText);
  } else {
    Omitir();
    nSect = 0;
  }
}

void WalkTrought::Back() {
  if (txtBtn->text() == kLastText) txtBtn->setText(kNextText);
  --nSect;
  imgTuto->setSprite(imagesTuto.at(nSect));
  // Another step back from page 0 would give -1, which `at` rejects by throwing.
  if (nSect == 0) hide(btnPrev);
}

void WalkTrought::Omitir() {
  cnv->sortingOrder = 0;
  layoutOf(*this).writeMarker(StorageLayout::kWalkthroughMarker);
  nSect = 0;
  hide(walkTrought);
  show(headerCanvas);
  imgTuto->setSprite(imagesTuto.at(0));
  txtBtn->setText(kNextText);
  if (btnPrev->activeSelf()) hide(btnPrev);
}

void WalkTrought::FromOptions() {
  layoutOf(*this).deleteFile(StorageLayout::kWalkthroughMarker);
  show(walkTrought);
  hide(btnPrev);
  hide(headerCanvas);
}

}  // namespace app
