/*
 * Keeps the last content record as parsed JSON and turns show operations into picture fetches that
 * end in one image widget. A show operation reads its address from the record, switches the card's
 * objects, then hands the address to fetch_. The steps wired in makePictureFetch call back into
 * the panel with the progress, the finished picture or the failure message. awake creates fetch_,
 * and ReadJson has to supply a record before a table or picture can be shown.
 */
#include "app/media/check_info_downloaded.h"

#include "app/ar/shown.h"
#include "app/media/more_info.h"
#include "app/media/picture_fetch.h"
#include "app/shared/content_record.h"
#include "app/shared/download_percentage.h"
#include "app/shared/load_sprite.h"
#include "app/shared/storage_layout.h"
#include "ar/ar_engine.h"
#include "engine/assets/texture.h"
#include "engine/core/failures.h"
#include "engine/core/log.h"
#include "engine/runtime/runtime.h"
#include "engine/storage/file_store.h"
#include "engine/ui/mask.h"

namespace app {

// Defined here, where PictureFetch is a complete type, because the unique_ptr member needs that to
// delete it.
CheckInfoDownloaded::CheckInfoDownloaded() = default;
CheckInfoDownloaded::~CheckInfoDownloaded() = default;

void CheckInfoDownloaded::awake() {
  // The fetch has to exist before a download or ReloadImage, both of which use fetch_ without a
  // null test.
  makePictureFetch();
  if (clickMax) logoRect->stretchOverParent();
  if (message->activeSelf()) hide(message);
  ensureFolder();
}

void CheckInfoDownloaded::ensureFolder() const {
  engine::FileStore::createFolder(engine::Runtime::of(*this).dataFolder().path() + "/" + dirProd);
}

// --- record and message ---

void CheckInfoDownloaded::ReadJson(const std::string& json) {
  // A text that fails to parse throws here, before the assignment, so itemData keeps the previous
  // record.
  itemData = engine::JsonValue::parse(json);
  if (!hasRecordData()) {
    // No "data" (or one that holds nothing readable): the article is not in the fair's database.
    ShowMessage(std::string(kNotRegistered));
    return;
  }
  // An empty "data", such as {"data": {}}, counts as registered but has nothing to show, so it
  // gets the other message.
  if (itemData[ContentRecord::kData].memberCount() == 0) ShowMessage(std::string(kNoContent));
}

bool CheckInfoDownloaded::hasRecordData() const {
  if (!itemData.isObject() || !itemData.has(ContentRecord::kData)) return false;
  const engine::JsonValue data = itemData[ContentRecord::kData];
  return data.isObject() || data.isArray();
}

void CheckInfoDownloaded::ShowMessage(const std::string& text) {
  if (message) show(message);
  txtMessage->setText(text);
}

void CheckInfoDownloaded::CloseMessage() {
  startRoutine(CloseMessageRoutine(), "CloseMessage");
}

engine::Routine CheckInfoDownloaded::CloseMessageRoutine() {
  co_await engine::waitSeconds(0.1);
  txtMessage->setText("");
  hide(message);
}

// --- closing and the picture ---

void CheckInfoDownloaded::CLoseTablesContent() {
  // MoreInfo::update hides its button once the link is empty.
  moreInfo->url.clear();
  if (nutriTable && nutriTable->activeSelf()) hide(nutriTable);
  if (Logo && !Logo->activeSelf()) {
    show(Logo);
    hide(logoLoader);
  }
}

void CheckInfoDownloaded::CLoseTables() {
  CLoseTablesContent();
  if (scanLine && !scanLine->activeSelf()) show(scanLine);
  if (ar::ArEngine* engine = ar::ArEngine::of(*this))
    if (ar::ImageTracker* tracker = engine->imageTracker()) tracker->start();
}

namespace {
void setCenterImage(const CheckInfoDownloaded::ObjectRef& center, bool enabled) {
  auto* image = center->getComponent<engine::Image>();
  if (!image) throw engine::NullReference("the object " + center->name() + " has no image");
  image->setEnabled(enabled);
}
}  // namespace

void CheckInfoDownloaded::ShowLogo() {
  const auto picture = recordText(ContentRecord::kAssetJPG);
  if (!picture) return;
  show(Logo);
  setCenterImage(center, true);
  DownloadProduct(*picture);
}

void CheckInfoDownloaded::HideLogo() {
  hide(Logo);
  setCenterImage(center, false);
}

std::optional<std::string> CheckInfoDownloaded::recordText(std::string_view key) {
  try {
    return itemData[ContentRecord::kData][key].text();
  } catch (const engine::Failure& e) {
    // No record yet, no such key, a null or a value that is no text: nothing to fetch.
    engine::Log::warning("CheckInfoDownloaded: the record has no text for \"" + std::string(key) +
                         "\": " + e.what());
    ShowMessage(std::string(kNotRegistered));
    return std::nullopt;
  }
}

// --- the tables ---

bool CheckInfoDownloaded::tableStatus(bool value, std::string_view imageKey,
                                      std::string_view linkKey) {
  if (!value) {
    hide(nutriTable);
    show(Logo);
    hide(logoLoader);
    return false;
  }
  const auto image = recordText(imageKey);
  if (!image) return false;
  // The link is optional, unlike the image: with no key, or a value that is not a string, it stays
  // empty, and assigning it below also clears the link of the table shown before.
  std::string link;
  if (!linkKey.empty() && hasRecordData() && itemData[ContentRecord::kData].has(linkKey)) {
    const engine::JsonValue page = itemData[ContentRecord::kData][linkKey];
    if (page.isString()) link = page.text();
  }
  show(nutriTable);
  hide(Logo);
  DownloadProduct(*image);
  moreInfo->url = link;
  logoRect->gameObject().localScale = {1, 1, 1};
  return true;
}

bool CheckInfoDownloaded::TableStatus(bool value) {
  return tableStatus(value, ContentRecord::kAssetVN, "");
}
bool CheckInfoDownloaded::TableStatusResp(bool value) {
  return tableStatus(value, ContentRecord::kAssetRS, ContentRecord::kUrlRS);
}
bool CheckInfoDownloaded::TableStatusMA(bool value) {
  return tableStatus(value, ContentRecord::kAssetMA, ContentRecord::kUrlMA);
}
bool CheckInfoDownloaded::TableStatusIN(bool value) {
  return tableStatus(value, ContentRecord::kAssetIN, ContentRecord::kUrlIN);
}
bool CheckInfoDownloaded::TableStatusEM(bool value) {
  return tableStatus(value, ContentRecord::kAssetEM, ContentRecord::kUrlEM);
}
bool CheckInfoDownloaded::TableStatusCI(bool value) {
  return tableStatus(value, ContentRecord::kAssetCI, "");
}

void CheckInfoDownloaded::ShowTableNutr() {
  TableStatus(true);
}
void CheckInfoDownloaded::ShowTableResp() {
  TableStatusResp(true);
}
void CheckInfoDownloaded::ShowTableMA() {
  TableStatusMA(true);
}
void CheckInfoDownloaded::ShowTableIN() {
  TableStatusIN(true);
}
void CheckInfoDownloaded::ShowTableEM() {
  TableStatusEM(true);
}
void CheckInfoDownloaded::ShowTableCI() {
  TableStatusCI(true);
}

// --- maximising ---

void CheckInfoDownloaded::MaximizeImageTable() {
  if (!clickMax) return;
  isMax = !isMax;
  MaxIt(isMax);
}

namespace {
template <class C>
C& componentOf(const CheckInfoDownloaded::ObjectRef& object) {
  auto* c = object->getComponent<C>();
  if (!c) throw engine::NullReference("the object " + object->name() + " lacks a component");
  return *c;
}
}  // namespace

// Looks up both rectangles and the mask before changing anything, so a missing one throws with the
// layout untouched. The mask and the horizontal layout are on only in the normal state.
bool CheckInfoDownloaded::MaxIt(bool value) {
  auto& tableRect = componentOf<engine::RectTransform>(nutriTable);
  auto& holderRect = componentOf<engine::RectTransform>(imageTable);
  componentOf<engine::Mask>(nutriTable).setEnabled(!value);
  holderRect.pivot = value ? engine::Vec2{0.5f, 0.5f} : engine::Vec2{0.5f, 1.0f};
  horizontalLayoutGroup->setEnabled(!value);
  if (value) {
    // Anchors at the parent's opposite corners with a zero sizeDelta make the table exactly as
    // large as its parent: in an 800 by 600 parent it is 800 by 600.
    tableRect.anchorMin = {0, 0};
    tableRect.anchorMax = {1, 1};
    tableRect.anchoredPosition = {0, 0};
    tableRect.sizeDelta = {0, 0};
  } else {
    logoRect->stretchOverParent();
  }
  return value;
}

// --- the article-image fetch ---

void CheckInfoDownloaded::makePictureFetch() {
  PictureFetch::Steps steps;
  // Read through a function, so a later change of dirProd is followed by the next path built.
  steps.folder = [this] { return dirProd; };
  steps.outcomeFile = StorageLayout::kServerMessageTable;
  steps.atEntry = [this] { ensureFolder(); };
  steps.cached = [this](const std::string& name) {
    CheckImageProduct(name);
    hide(logoLoader);
  };
  // Runs once per frame while the request is unfinished; clearing the sprite keeps the previous
  // picture from standing there during the download.
  steps.eachFrame = [this](const engine::WebRequest& r) {
    show(logoLoader);
    imgNutriTable->setSprite(nullptr);
    show(loading);
    txtLoading->setText(downloadPercentage(r.progress()));
  };
  steps.success = [this](const std::string& name, const std::function<bool()>& writeIfAbsent) {
    fetch_->writeOutcome(StorageLayout::kOutcomeOk);
    hide(loading);
    hide(logoLoader);
    txtLoading->setText("");
    // The new file is loaded here only when the write reports true; CheckImageProduct afterwards
    // reads the cached file in either case, so a file already there is still shown.
    if (writeIfAbsent()) {
      imgContent = LoadSprite(fetch_->cachePath(name));
      imgNutriTable->setSprite(imgContent);
    }
    CheckImageProduct(name);
  };
  steps.failureNow = [this](const std::string& text) {
    hide(loading);
    hide(logoLoader);
    ShowMessage(text);
  };
  // Comes about 0.1 seconds after failureNow and stores the bare error, where the panel got the
  // text built by failureText.
  steps.failureAfter = [this](const std::string& error) {
    fetch_->writeOutcome(error);
    txtLoading->setText("");
  };
  // previusStandName goes in by reference: the fetch compares and updates this field itself. No
  // sameName step is set, so asking again for the remembered picture starts no new load.
  fetch_ = std::make_unique<PictureFetch>(*this, previusStandName, std::move(steps));
}

void CheckInfoDownloaded::DownloadProduct(const std::string& url) {
  fetch_->entry(url);
}

void CheckInfoDownloaded::DownloadOrReproduceImageProduct(const std::string& name,
                                                          const std::string& url) {
  fetch_->cachedOrDownload(name, url);
}

void CheckInfoDownloaded::CheckImageProduct(const std::string& name) {
  if (loading) hide(loading);
  // The 1 by 1 size is a placeholder until loadImage fills in the picture. The rectangle is built
  // afterwards from the texture's own size, for a 640 by 480 picture {0, 0, 640, 480}, with the
  // pivot in the middle.
  auto texture = engine::Texture::create(1, 1);
  texture->loadImage(engine::FileStore::readAllBytes(fetch_->cachePath(name)));
  imgNutriTable->setSprite(engine::Sprite::create(
      texture, {0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())},
      {0.5f, 0.5f}));
  engine::Runtime::of(*this).settings().setInt(StorageLayout::kLoaderKey, 0);
}

void CheckInfoDownloaded::ReloadImage(const std::string& name) {
  startRoutine(ReloadImageRoutine(name), "ReloadImage");
}

// Takes the name by value because the routine resumes after the caller has returned.
engine::Routine CheckInfoDownloaded::ReloadImageRoutine(std::string name) {
  co_await engine::waitSeconds(0.1);
  imgContent = LoadSprite(fetch_->cachePath(name));
  imgNutriTable->setSprite(imgContent);
}

std::shared_ptr<engine::Sprite> CheckInfoDownloaded::LoadSprite(const std::string& path) {
  return loadSprite(path);
}

}  // namespace app
