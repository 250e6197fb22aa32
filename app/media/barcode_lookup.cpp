// The barcode lookup of the code scanner: the scanned code is posted to the fair's server, then
// the record is read with a plain GET (the server answers the record of the code this client
// posted), stored as "/JsonDataBarCode" and handed to the card and then to the scan screen's
// dispatch.
#include "app/ar/actions.h"
#include "app/ar/shown.h"
#include "app/media/check_info_downloaded.h"
#include "app/media/qr_decode_test.h"
#include "app/shared/content_record.h"
#include "app/shared/storage_layout.h"
#include "engine/core/failures.h"
#include "engine/core/log.h"
#include "engine/runtime/runtime.h"

namespace app {

engine::Routine QRDecodeTest::Upload(std::string code) {
  engine::Runtime& runtime = engine::Runtime::of(*this);
  auto post = runtime.web().postForm(urlEnvio, {{"barcode", code}}, engine::ErrorForm::Exchange);
  co_await engine::waitFor(post);
  if (post->isNetworkError() || post->responseCode() >= 400) {
    txtDownload->setText("");
    checkInfo->ShowMessage("Error del servidor: " + post->error());
    co_return;
  }
  txtDownload->setText("Ok");
  txtDownload->setText("");
  post.reset();
  startRoutine(GetRequest(urlKardex), "GetRequest");
}

engine::Routine QRDecodeTest::GetRequest(std::string address) {
  engine::Runtime& runtime = engine::Runtime::of(*this);
  auto read = runtime.web().get(address, engine::ErrorForm::Exchange);
  co_await engine::waitFor(read);
  if (read->isNetworkError()) {
    if (loaderWaitingToScan && loaderWaitingToScan->activeSelf()) hide(loaderWaitingToScan);
    txtDownload->setText("");
    hide(loaderAnim);
    checkInfo->ShowMessage("Error de consulta de información: " + read->error());
    co_return;
  }
  const std::string text = read->text();
  read.reset();
  txtDownload->setText("OK");
  if (loaderWaitingToScan && loaderWaitingToScan->activeSelf()) hide(loaderWaitingToScan);
  hide(loaderAnim);
  StorageLayout(runtime.dataFolder()).writeRecordCopy(StorageLayout::kBarcodeRecord, text);
  try {
    checkInfo->ReadJson(text);
    actions->ReadJson(text);
    // A record without "data" names no article: the card says so, and so does the scanner.
    if (!checkInfo->hasRecordData()) throw engine::MissingKey(std::string(ContentRecord::kData));
  } catch (const engine::MissingKey& e) {
    engine::Log::warning(std::string("Barcode record: ") + e.what());
    ShowMessage(std::string(kNotRegisteredYet));
    co_return;
  } catch (const engine::ParseError& e) {
    // A reply that is no JSON (an error page): nothing to read, said in the scanner's panel.
    engine::Log::warning(std::string("Barcode record is not JSON: ") + e.what());
    ShowMessage(std::string(kNotRegisteredYet));
    co_return;
  }
  if (loaderWaitingToScan) hide(loaderWaitingToScan);
  txtDownload->setText("");
  runtime.settings().setInt(StorageLayout::kLoaderKey, 0);
}

}  // namespace app
