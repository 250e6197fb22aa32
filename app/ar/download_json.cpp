/*
 * Carries a recognised target through the server exchange: Upload posts its id and name, then
 * GetRequest reads the record, keeps a copy on disk and gives the text to the scan screen
 * controller and, when present, to CheckInfoDownloaded. The read sends neither id nor name, so it
 * is started only after the post has succeeded. A failed post, or a key found missing while the
 * two readers take the record, is reported through MessageError.
 */
#include "app/ar/download_json.h"

#include "app/ar/cloud_content_manager.h"
#include "app/media/check_info_downloaded.h"
#include "app/shared/content_record.h"
#include "app/shared/storage_layout.h"
#include "engine/core/failures.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/runtime/runtime.h"

namespace app {

void DownloadJSON::awake() {
  _cloudContentManager = scene().findFirstComponent<CloudContentManager>();
  checkInfoDownloaded = scene().findFirstComponent<CheckInfoDownloaded>();
}

void DownloadJSON::DownloadThis(const std::string& trackingId, const std::string& targetName) {
  startRoutine(Upload(trackingId, targetName), "Upload");
}

engine::Routine DownloadJSON::Upload(std::string id, std::string name) {
  engine::Runtime& runtime = engine::Runtime::of(*this);
  auto post =
      runtime.web().postForm(urlEnvio, {{"id", id}, {"name", name}}, engine::ErrorForm::Exchange);
  co_await engine::waitFor(post);
  engine::Log::info("Message: " + post->text());
  // A lost connection and a status from 400 up both end here, so no record is read after a post
  // the server refused.
  if (post->isNetworkError() || post->responseCode() >= 400) {
    engine::Log::error(post->error());
    _cloudContentManager->MessageError(post->error());
    co_return;
  }
  engine::Log::info("Form upload complete! Id: " + id + ",Name: " + name);
  post.reset();
  startRoutine(GetRequest(urlKardex), "GetRequest");
}

engine::Routine DownloadJSON::GetRequest(std::string address) {
  engine::Runtime& runtime = engine::Runtime::of(*this);
  auto read = runtime.web().get(address, engine::ErrorForm::Exchange);
  co_await engine::waitFor(read);
  if (read->isNetworkError()) {
    engine::Log::error("Error While Sending: " + read->error());
    co_return;
  }
  const std::string text = read->text();
  // Written before parsing, so the copy is kept even for an answer that turns out not to be a
  // usable record.
  StorageLayout(runtime.dataFolder().path()).writeRecordCopy(StorageLayout::kTargetRecord, text);
  engine::Log::info(text);
  itemData = engine::JsonValue::parse(text);
  engine::JsonValue targetId = itemData[ContentRecord::kData][ContentRecord::kTargetId];
  engine::Log::info(targetId.text());  // a null "TargetId" ends the exchange here
  if (targetId.equalsIntegerZero()) {
    engine::Log::info("Sintaxis Error");
    co_await engine::nextFrame();
  }
  if (ContentRecord::isForeign(text)) {
    engine::Log::info("Die");
    co_await engine::nextFrame();
  }
  // Both readers share one try: a key the controller misses also keeps CheckInfoDownloaded from
  // getting the record.
  try {
    _cloudContentManager->ReadJson(text);
    if (checkInfoDownloaded) checkInfoDownloaded->ReadJson(text);
  } catch (const engine::MissingKey& e) {
    _cloudContentManager->MessageError(e.what());
  }
}

}  // namespace app
