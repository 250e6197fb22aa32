// The code scanner view: what each decoded text leads to in QR mode, in barcode mode and with
// both marker files, the one-text-per-scan rule, the torch and the scene-load percentage.
#include <gtest/gtest.h>

#include "codes/url_format.h"
#include "engine/core/log.h"
#include "tests/app/media/scanner_screen.h"

using app::StorageLayout;
using mediatest::ScannerScreen;
using testsupport::Reply;

namespace {

constexpr const char* kNotQr = "Esto no es un código QR, busca un código QR para escanear.";
constexpr const char* kNotBarcode =
    "Esto no es un código de barras, busca un código de barras para escanear.";

TEST(CodeScanner, QrTextsOpenWebAddressesThroughTheBrowserServiceOnly) {
  struct Row {
    std::string text;
    std::string opened;   // what the browser opens; "" for nothing
    std::string refused;  // what the browser service refuses; "" for nothing
    bool notQrMessage;
  };
  const std::string longPath = "fair.test/" + std::string(10 * 1024, 'p');
  const std::string longWords(10 * 1024, 'w');
  const Row rows[] = {
      {"fair.test/stand/b12", "http://fair.test/stand/b12", "", false},
      {"https://fair.test/a?b=1", "https://fair.test/a?b=1", "", false},
      {"http://fair.test", "http://fair.test", "", false},
      {"a.b", "http://a.b", "", false},
      {"12.34", "http://12.34", "", false},
      // Words before an address that names its scheme: passed on unchanged, and the browser
      // service refuses it (a blank is no part of an address).
      {"visit http://fair.test now", "", "visit http://fair.test now", false},
      // No scheme named: "http://" goes in front, the blank still makes it no address.
      {"see fair.test", "", "http://see fair.test", false},
      {"4006381333931", "", "", true},
      {"HELLO", "", "", true},
      {"", "", "", true},
      {"   ", "", "", true},
      {"café.com", "", "", true},
      {"menú.es/x", "", "", true},
      {"ñandu.ok/menú", "http://ñandu.ok/menú", "", false},
      {"ñandú.ok", "", "", true},
      {longWords, "", "", true},
      {longPath, "http://" + longPath, "", false},
      // The scheme put in front makes it a plain http address with a host "javascript".
      {"javascript:alert(1)//x.y", "http://javascript:alert(1)//x.y", "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text.substr(0, 40));
    ScannerScreen screen;
    screen.chooseMode(StorageLayout::kQrMarker);
    screen.decode(row.text);
    const auto& opened = screen.device->openedUrls();
    const auto& refused = screen.device->refusedUrls();
    EXPECT_EQ(opened.empty() ? "" : opened.front(), row.opened);
    EXPECT_EQ(refused.empty() ? "" : refused.front(), row.refused);
    EXPECT_EQ(screen.shown("qrScanner/message"), row.notQrMessage);
    if (row.notQrMessage) {
      EXPECT_EQ(screen.text("qrScanner/message/txtMessage"), kNotQr);
    }
    EXPECT_EQ(screen.device->vibrations(), 1);
    EXPECT_FALSE(screen.shown("loaderWaitingToScan"));
    EXPECT_FALSE(screen.shown("ContentProduct"));
  }
}

TEST(CodeScanner, EachModeTakesOnlyItsKindOfText) {
  struct Row {
    const char* what;
    bool qr, barcode;
    const char* text;
    bool opens;
    const char* message;  // the scanner's panel; nullptr: hidden
    bool lookup;          // the barcode is posted
  };
  const Row rows[] = {
      {"neither marker", false, false, "fair.test", false, nullptr, false},
      {"barcode mode, a code", false, true, "4006381333931", false, nullptr, true},
      {"barcode mode, a code with form characters", false, true, "ÑB&c=1 2+%", false, nullptr,
       true},
      {"barcode mode, digits joined by a dot", false, true, "400.638", false, kNotBarcode, false},
      {"barcode mode, an address", false, true, "https://fair.test", false, kNotBarcode, false},
      // Both markers: the QR step, then the barcode step, for the same text.
      {"both, an address", true, true, "fair.test", true, kNotBarcode, false},
      {"both, a code", true, true, "4006381333931", false, kNotQr, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScannerScreen screen;
    screen.server.route("/barcode/submit", Reply{.body = "ok"});
    screen.server.route("/record", Reply{.body = R"({"status":"unknown"})"});
    screen.chooseMode(StorageLayout::kQrMarker);
    if (!row.qr) screen.layout().deleteFile(StorageLayout::kQrMarker);
    if (row.barcode) screen.layout().writeMarker(StorageLayout::kBarcodeMarker);
    screen.decode(row.text);
    EXPECT_EQ(screen.device->openedUrls().size(), row.opens ? 1u : 0u);
    EXPECT_EQ(screen.shown("qrScanner/message"), row.message != nullptr);
    if (row.message) {
      EXPECT_EQ(screen.text("qrScanner/message/txtMessage"), row.message);
    }
    EXPECT_EQ(screen.shown("ContentProduct"), row.lookup);
    EXPECT_EQ(screen.loaderSetting(), row.lookup ? 1 : 0);
    if (row.lookup) {
      EXPECT_EQ(screen.text("qrScanner/UiText"), row.text);
      EXPECT_TRUE(screen.shown("qrScanner/resetBtn"));
      EXPECT_FALSE(screen.shown("qrScanner/scanLineObj"));
      EXPECT_EQ(screen.sprite("ContentProduct/Logo/center")->name(), "defaultSprite");
      ASSERT_TRUE(screen.settle());
      ASSERT_EQ(screen.server.requestsTo("/barcode/submit").size(), 1u);
      EXPECT_EQ(screen.server.requestsTo("/barcode/submit")[0].formFields(),
                (testsupport::HeaderList{{"barcode", row.text}}));
    }
    EXPECT_EQ(screen.device->vibrations(), 1);
  }
}

TEST(CodeScanner, OneTextPerScanUntilResetAndNoneWhileStoppedOrTheCameraIsOff) {
  ScannerScreen screen;
  screen.chooseMode(StorageLayout::kQrMarker);
  screen.decode("one.test");
  screen.decode("two.test");  // the decoder waits to be resumed
  EXPECT_EQ(screen.device->openedUrls(), (std::vector<std::string>{"http://one.test"}));
  screen.press("qrScanner/Stop");
  EXPECT_FALSE(screen.shown("qrScanner/scanLineObj"));
  screen.press("qrScanner/Play");  // resets and starts: armed again
  EXPECT_TRUE(screen.shown("qrScanner/scanLineObj"));
  screen.decode("three.test");
  screen.scanner().Reset();
  // The menu switches the scanner's camera off: nothing is read.
  screen.object("qrScanner").getComponent<codes::DeviceCameraController>()->setEnabled(false);
  screen.decode("four.test");
  EXPECT_EQ(screen.device->openedUrls(),
            (std::vector<std::string>{"http://one.test", "http://three.test"}));
  EXPECT_EQ(screen.device->vibrations(), 2);
}

TEST(CodeScanner, TheTorchFollowsTheCameraAndWhatItHas) {
  ScannerScreen screen;
  auto torchSprite = [&] { return screen.sprite("qrScanner/torchImage")->name(); };
  screen.press("qrScanner/torchImage");  // the scanner's camera is not running yet
  EXPECT_FALSE(screen.scanner().isTorchOn);
  EXPECT_EQ(torchSprite(), "torchOff");

  screen.chooseMode(StorageLayout::kQrMarker);
  screen.press("qrScanner/torchImage");
  EXPECT_TRUE(screen.scanner().isTorchOn);
  EXPECT_TRUE(screen.codeReader.camera().torchOn());
  EXPECT_EQ(torchSprite(), "torchOn");
  screen.press("qrScanner/torchImage");
  EXPECT_FALSE(screen.codeReader.camera().torchOn());
  EXPECT_EQ(torchSprite(), "torchOff");

  // A camera without a torch: the button keeps showing it off and the log says why.
  screen.decoderBackend.setTorchAvailable(false);
  screen.press("qrScanner/torchImage");
  EXPECT_FALSE(screen.scanner().isTorchOn);
  EXPECT_EQ(torchSprite(), "torchOff");
  EXPECT_TRUE(engine::Log::instance().contains("Torch: this camera has no torch"));
}

TEST(CodeScanner, ThePromptFollowsTheMarkersAndTheSceneLoadCountsToAHundred) {
  ScannerScreen screen;
  screen.chooseMode(StorageLayout::kQrMarker);
  screen.press("qrScanner/ChangeScan");
  EXPECT_EQ(screen.text("qrScanner/txtScan"), "Escanea un código QR.");
  screen.layout().writeMarker(StorageLayout::kBarcodeMarker);  // both: the barcode prompt wins
  screen.press("qrScanner/ChangeScan");
  EXPECT_EQ(screen.text("qrScanner/txtScan"), "Escanea un Código de Barras.");

  // Back to the AR scanning scene, loaded asynchronously: the percentage is the load's progress
  // times 111 each frame (0.9, shown in the frame the new scene takes over, reads "100%").
  engine::Scene* before = screen.runtime.scene();
  screen.press("qrScanner/ReturnMain");
  // Held past the scene's end, to read what the last frame of the old scene showed.
  auto label =
      std::static_pointer_cast<engine::Label>(screen.object("qrScanner/loaderAnim/txtLoader")
                                                  .getComponent<engine::Label>()
                                                  ->shared_from_this());
  std::vector<std::string> seen{label->text()};
  while (screen.runtime.scene() == before && seen.size() < 8) {
    screen.runtime.frame();
    seen.push_back(label->text());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"0%", "33%", "67%", "100%"}));
  EXPECT_NE(screen.runtime.scene(), before);

  // A scene by its name, at once; a name the build does not have is said in the log.
  before = screen.runtime.scene();
  screen.scanner().GotoNextScene("no such screen");
  EXPECT_FALSE(screen.codeReader.camera().isRunning());  // the decoder stopped
  screen.runtime.frame();
  EXPECT_EQ(screen.runtime.scene(), before);
  EXPECT_TRUE(engine::Log::instance().contains(
      "Scene 'no such screen' couldn't be loaded: it is not in the build"));
  screen.scanner().GotoNextScene("AR scanning");
  screen.runtime.frame();
  EXPECT_NE(screen.runtime.scene(), before);
}

}  // namespace

namespace {

TEST(BarcodeLookup, EachFailureIsShownWhereTheScannerPromises) {
  struct Row {
    const char* what;
    Reply post;
    std::string record;  // "" with deadRecord: the read finds no server
    bool deadRecord;
    const char* card;     // the card's message; nullptr: hidden
    const char* scanner;  // the scanner's message; nullptr: hidden
    bool read;            // the record was read and stored
  };
  const Row rows[] = {
      {"post answered 500", Reply{.status = 500}, "{}", false,
       "Error del servidor: HTTP/1.1 500 Internal Server Error", nullptr, false},
      {"record read without a server", Reply{}, "", true,
       "Error de consulta de información: Couldn't connect to server", nullptr, false},
      {"record that is no JSON", Reply{}, "<html>Service Unavailable</html>", false, nullptr,
       "Este artículo no esta registrado aún.", true},
      {"record with empty data", Reply{}, R"({"data":{}})", false, "El target no tiene contenido",
       nullptr, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScannerScreen screen([&](scenes::AppConfig& c) {
      if (row.deadRecord) c.barcodeRecord = "http://127.0.0.1:1/record";
    });
    screen.server.route("/barcode/submit", row.post);
    screen.server.route("/record", Reply{.body = row.record});
    screen.chooseMode(StorageLayout::kBarcodeMarker);
    screen.decode("8410076472946");
    ASSERT_TRUE(screen.settle());
    EXPECT_EQ(screen.shown("ContentProduct/message"), row.card != nullptr);
    if (row.card) {
      EXPECT_EQ(screen.text("ContentProduct/message/txtMessage"), row.card);
    }
    EXPECT_EQ(screen.shown("qrScanner/message"), row.scanner != nullptr);
    if (row.scanner) {
      EXPECT_EQ(screen.text("qrScanner/message/txtMessage"), row.scanner);
    }
    EXPECT_EQ(screen.layout().fileExists(StorageLayout::kBarcodeRecord), row.read);
    if (row.post.status >= 400) {
      EXPECT_TRUE(screen.server.requestsTo("/record").empty());
    }
    EXPECT_FALSE(screen.shown("qrScanner/loaderWaitingToScan"));
  }
}

}  // namespace
