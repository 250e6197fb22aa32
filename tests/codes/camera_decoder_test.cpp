// Decoding codes in camera pictures with ZXing-cpp: the frame decoder on generated frames (codes
// written with ZXing's writer under perspective, rotation, scale, blur and noise; frames without a
// code), and the camera-fed backend on a real picture folder source, with start, stop and resume.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <thread>

#include "camera/camera_source.h"
#include "codes/camera_decoder_backend.h"
#include "codes/code_decoder.h"
#include "codes/code_reader.h"
#include "codes/frame_code_decoder.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "tests/codes/code_frames.h"
#include "tests/support/frame_driver.h"
#include "tests/support/temp_folder.h"

namespace {

using codeframes::Format;
using codeframes::Look;
using namespace std::chrono_literals;

// The last two bytes are one non-ASCII letter in UTF-8, so the comparison also checks that the
// decoder hands text back as UTF-8.
const char* const kQrText = "https://fair.test/c/logo-42?x=\xc3\xbc";

TEST(FrameCodeDecoder, ReadsEveryScannerFormatUnderPerspectiveRotationBlurAndNoise) {
  struct Code {
    Format format;
    const char* text;
  };
  // The retail codes end in their check digit, so a changed digit needs a new one. For
  // 036000291452, 3 × (0+6+0+2+1+5) = 42 plus 3+0+0+9+4 = 16 gives 58, and the final 2 brings it
  // to 60. The UPC-A text must come back with its 12 digits, not as a 13-digit EAN.
  const Code codes[] = {{Format::QRCode, kQrText},  {Format::EAN13, "4006381333931"},
                        {Format::EAN8, "96385074"}, {Format::UPCA, "036000291452"},
                        {Format::UPCE, "01234565"}, {Format::Code128, "B12-2026"}};
  // A linear code is read along lines: ZXing-cpp reads it turned by quarter turns or a few
  // degrees off, not at any angle as a QR code.
  const std::vector<Look> squareLooks = {
      {},
      {.rotation = 25, .tilt = 0.2, .background = 1},
      {.scale = 0.8, .blur = 1.0, .background = 2},
      {.rotation = 90, .noise = 12, .background = 3},
      {.rotation = 180, .scale = 1.2, .tilt = 0.1, .blur = 0.7, .noise = 6},
  };
  // The same index picks from either list and the loop runs to the size of squareLooks, so both
  // lists must have the same length. 183 degrees is a half turn plus 3, within what a linear code
  // allows.
  const std::vector<Look> linearLooks = {
      {},
      {.rotation = 7, .tilt = 0.15, .background = 1},
      {.scale = 0.8, .blur = 0.7, .background = 2},
      {.rotation = 90, .noise = 12, .background = 3},
      {.rotation = 183, .scale = 1.2, .tilt = 0.1, .blur = 0.7, .noise = 6},
  };
  const codes::FrameCodeDecoder decoder;
  for (const Code& code : codes)
    for (std::size_t i = 0; i < squareLooks.size(); ++i) {
      const Look& look = code.format == Format::QRCode ? squareLooks[i] : linearLooks[i];
      const cv::Mat frame = codeframes::codeFrame(code.format, code.text, look);
      EXPECT_EQ(decoder.decode(frame).value_or("(nothing)"), code.text)
          << code.text << ", look " << i;
      // The green channel alone serves as a one-channel picture, so both frame layouts are tested
      // on the same image.
      cv::Mat grey;
      cv::extractChannel(frame, grey, 1);
      EXPECT_EQ(decoder.decode(grey).value_or("(nothing)"), code.text)
          << code.text << ", look " << i << " in grey";
    }
}

TEST(FrameCodeDecoder, FindsNothingWithoutACodeAndRefusesFramesItCannotRead) {
  const codes::FrameCodeDecoder decoder;
  for (int background = 0; background < 4; ++background)
    EXPECT_FALSE(decoder.decode(codeframes::emptyFrame(background, 8))) << background;
  // Frames with no pixels, with float pixels or with four channels give an empty result, not an
  // exception.
  EXPECT_FALSE(decoder.decode(cv::Mat()));
  EXPECT_FALSE(decoder.decode(cv::Mat(48, 64, CV_32FC1, cv::Scalar(0.5))));
  EXPECT_FALSE(decoder.decode(cv::Mat(48, 64, CV_8UC4, cv::Scalar(0, 0, 0, 255))));
}

// Wires a picture folder through the camera backend and reader to a decoder component in a real
// scene, and collects the delivered texts. The lambdas capture this, so the object must stay where
// it was built. The engine is declared before the reader because the reader is constructed from
// it.
struct CameraScanner {
  explicit CameraScanner(const std::string& folder) {
    camera::CameraSpec spec = camera::CameraSpec::parse("pictures:" + folder);
    spec.fps = 60;
    source = std::make_unique<camera::CameraSource>(spec);
    backend = &reader.useBackend<codes::CameraDecoderBackend>(*source);
    engine.registerScene(0, "scanner", [this](engine::Scene& s) {
      engine::GameObject& o = s.createObject("qrScanner", nullptr);
      decoder = &o.addComponent<codes::CodeDecoder>();
      decoder->subscribe([this](const std::string& text) { texts.push_back(text); });
    });
    // The scene function runs within this call, so decoder is set by the time the constructor
    // returns and tests can start a scan at once.
    engine.loadSceneNow(0);
  }
  // The count is the total since construction, not the number of new texts: after one text,
  // waiting for the next means passing 2. Returns false if 10 seconds of real time pass first.
  bool framesUntilText(std::size_t count) {
    return testsupport::runUntilReal(
        engine, [&] { return texts.size() >= count; }, 10s);
  }
  // Runs frames for a while of real time, long enough for several decodes.
  void framesFor(std::chrono::milliseconds time) {
    // The condition is never true, so the full time always passes. That is what lets a test
    // conclude that nothing arrived.
    testsupport::runUntilReal(
        engine, [] { return false; }, time);
  }

  engine::Engine engine;
  codes::CodeReader reader{engine};
  std::unique_ptr<camera::CameraSource> source;
  codes::CameraDecoderBackend* backend = nullptr;
  codes::CodeDecoder* decoder = nullptr;
  std::vector<std::string> texts;
};

TEST(CameraDecoderBackend, DeliversOneTextPerScanInTheEventsPhaseAndNothingWhileStopped) {
  testsupport::TempFolder folder;
  cv::imwrite((folder.path() / "a.png").string(),
              codeframes::codeFrame(Format::QRCode, kQrText, {.rotation = 15, .tilt = 0.1}));
  // A picture without a code shares the folder, so a scan has to carry on past frames that give
  // nothing.
  cv::imwrite((folder.path() / "b.jpg").string(), codeframes::emptyFrame(1));
  CameraScanner scanner(folder.str());
  scanner.decoder->startScan();

  ASSERT_TRUE(scanner.framesUntilText(1));
  EXPECT_EQ(scanner.texts[0], kQrText);
  // Armed once per scan: the code stays in view but nothing more comes, and nothing is decoded.
  const std::uint64_t decoded = scanner.backend->framesDecoded();
  scanner.framesFor(300ms);
  EXPECT_EQ(scanner.texts.size(), 1u);
  EXPECT_EQ(scanner.backend->framesDecoded(), decoded);

  // Resuming arms the scan again, and the same text must be delivered a second time: repeats are
  // not filtered out.
  scanner.decoder->resume();
  ASSERT_TRUE(scanner.framesUntilText(2));
  EXPECT_EQ(scanner.texts[1], kQrText);

  scanner.decoder->stopScan();
  // Resuming after a stop must not arm the scan; only startScan does, as the third text below
  // shows.
  scanner.decoder->resume();
  scanner.framesFor(300ms);
  EXPECT_EQ(scanner.texts.size(), 2u);

  scanner.decoder->startScan();
  ASSERT_TRUE(scanner.framesUntilText(3));
}

TEST(CameraDecoderBackend, HasNoTorchAndKeepsScriptedTexts) {
  testsupport::TempFolder folder;
  cv::imwrite((folder.path() / "a.png").string(), codeframes::emptyFrame(0));
  CameraScanner scanner(folder.str());
  scanner.decoder->startScan();
  // Cleared after the scan has started, so the torch line found below can only come from the torch
  // calls.
  engine::Log::instance().clear();
  EXPECT_FALSE(scanner.reader.camera().torchSupported());
  EXPECT_FALSE(scanner.reader.camera().setTorch(true));
  EXPECT_FALSE(scanner.reader.camera().torchOn());
  EXPECT_TRUE(engine::Log::instance().contains("Torch: this camera has no torch"));

  scanner.backend->scripted().pushText("4006381333931");
  // One frame is enough for a scripted text, which does not wait for a picture to be decoded. The
  // folder shows no code, so this text can only be the scripted one.
  scanner.engine.frame();
  EXPECT_EQ(scanner.texts, std::vector<std::string>{"4006381333931"});
  // The scripted text used up the scan, so it is armed again to make the backend look at pictures.
  // The count of decoded frames then proves that the camera was read and found nothing, not that
  // it stood idle.
  scanner.decoder->resume();
  scanner.framesFor(200ms);
  EXPECT_EQ(scanner.texts.size(), 1u);  // the camera shows no code
  EXPECT_GT(scanner.backend->framesDecoded(), 0u);
}

}  // namespace
