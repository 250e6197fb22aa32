/*
 * Carries a cache clearing to its end over many frames and turns the pages of the instructions.
 * The base class raises the cache flag; update then deletes and counts in t until clearingFrame
 * lowers the flag. The pager shares nClick with the base class, which resets it when the
 * instructions close.
 */
#include "app/shell/menu_manager.h"

#include "app/ar/shown.h"
#include "app/shared/storage_layout.h"
#include "engine/core/failures.h"
#include "engine/core/log.h"
#include "engine/runtime/runtime.h"
#include "engine/storage/file_store.h"

namespace app {

namespace {

// The files and folders every clearing frame deletes, in its order.
constexpr std::string_view kClearedFiles[] = {
    StorageLayout::kTargetRecord, StorageLayout::kServerMessage, StorageLayout::kServerMessageTable,
    StorageLayout::kBarcodeMarker, StorageLayout::kBarcodeRecord};
const char* const kClearedFolders[] = {"/Products", "/Tables", "/Images"};

}  // namespace

void MenuManager::awake() {
  hide(btnPrev);
  hide(btnEmpezar);
  ComponentsUI::awake();
}

void MenuManager::update() {
  if (cache) {
    clearingFrame();
  } else {
    // Idle frames restore the text and the count, so the next clearing starts from 0.
    txtCache->setText(kClearingText);
    t = 0;
  }
  // After the frame's deletions, so what they moved aside goes in the same frame when it can.
  ComponentsUI::update();
}

// Deletes before it counts, so the 100th frame still deletes and then closes the screen. Repeating
// the deletions also catches folders that were made again since the last frame.
void MenuManager::clearingFrame() {
  deleteCachedFiles();
  deleteCachedFolders();
  ++t;
  if (t >= kClearedFrame) txtCache->setText(kClearedText);
  if (t >= kClosedFrame) {
    cache = false;
    ClearCacheScreen(false);
  }
}

void MenuManager::deleteCachedFiles() {
  const StorageLayout layout(dataPath());
  for (std::string_view file : kClearedFiles) {
    // The try block sits inside the loop, so one file that cannot be deleted does not keep the
    // others.
    try {
      layout.deleteFile(file);
    } catch (const engine::IoError& error) {
      engine::Log::warning(std::string("cache clearing: ") + error.what());
    }
  }
}

void MenuManager::deleteCachedFolders() {
  // One try block covers all folders, so the first failure skips the rest. Only the products
  // folder is retried; the others get their turn again in the next clearing frame.
  try {
    for (const char* name : kClearedFolders)
      if (deleteFolderIfPresent(folderPath(name))) clearDownloadCache();
    if (deleteFolderIfPresent(engine::Runtime::of(*this).dataFolder().engineDataPath()))
      clearDownloadCache();
  } catch (const engine::IoError& error) {
    engine::Log::warning(std::string("cache clearing: ") + error.what() + "; retrying");
    try {
      clearDownloadCache();
      const std::string products = folderPath("/Products");
      if (engine::FileStore::folderExists(products)) {
        deleteRetryPath(products);
        clearDownloadCache();
      }
    } catch (const engine::IoError& retryError) {
      engine::Log::warning(std::string("cache clearing: the retry failed too: ") +
                           retryError.what());
    }
  }
}

// --- instructions pager ---

void MenuManager::showPage(int page) {
  // Each sprite list needs four entries, because at() throws for a page that is missing.
  instrImage->setSprite(images.at(page));
  imgSection->setSprite(sections.at(page));
}

void MenuManager::showText(int page) {
  txtInstructions->setText(kInstructionTexts[page]);
}

void MenuManager::NextInstruction() {
  ++nClick;
  if (nClick == 0) showText(0);
  // The blocks overlap and the last write wins, so their order matters: a step from 1 to 2 sets
  // page 1 first and page 2 right after it.
  if (nClick >= 1) {
    showPage(1);
    show(btnPrev);
    showText(1);
  }
  if (nClick == 2) {
    showPage(2);
    showText(2);
  }
  if (nClick >= 3) {
    showPage(3);
    show(btnEmpezar);
    hide(btnNext);
    showText(3);
  }
}

void MenuManager::PrevInstruction() {
  --nClick;
  if (nClick == 0) {
    showPage(0);
    hide(btnPrev);
    showText(0);
  }
  if (nClick == 1) {
    showPage(1);
    showText(1);
  }
  // Coming back from page 3, this undoes the button change that NextInstruction made there.
  if (nClick == 2) {
    showPage(2);
    hide(btnEmpezar);
    show(btnNext);
    showText(2);
  }
  if (nClick == 3) showText(3);
}

}  // namespace app
