// The code decoder stand-in: delivery in the events phase to one handler, start, stop, resume,
// the camera's running flag and torch; and the URL-format test against std::regex.
#include <gtest/gtest.h>

// GCC 12 warns of a maybe-uninitialized std::function inside <regex>'s compiler at -O1 and
// above; the warning is about the library's code, not this file's.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop

#include "codes/code_decoder.h"
#include "codes/code_reader.h"
#include "codes/device_camera_controller.h"
#include "codes/scripted_decoder_backend.h"
#include "codes/url_format.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"

namespace {

// Member order matters here. The engine, the reader and the backend are built by their
// initialisers before the constructor body loads the scene, so the components find a reader when
// they are created. Loading runs the registered function, which fills the two component pointers.
// That function and the text handler capture this, so the struct must stay where it was built.
struct DecoderScene {
  DecoderScene() {
    engine.registerScene(0, "scanner", [this](engine::Scene& s) {
      engine::GameObject& o = s.createObject("qrScanner", nullptr);
      decoder = &o.addComponent<codes::CodeDecoder>();
      camera = &o.addComponent<codes::DeviceCameraController>();
      decoder->subscribe([this](const std::string& text) { texts.push_back(text); });
    });
    engine.loadSceneNow(0);
  }
  engine::Engine engine;
  codes::CodeReader reader{engine};
  codes::ScriptedDecoderBackend& backend = reader.useBackend<codes::ScriptedDecoderBackend>();
  codes::CodeDecoder* decoder = nullptr;
  codes::DeviceCameraController* camera = nullptr;
  std::vector<std::string> texts;
};

TEST(CodeDecoder, ATextReachesTheOneHandlerInTheNextEventsPhaseOncePerScan) {
  DecoderScene s;
  ASSERT_TRUE(s.reader.camera().isRunning());  // the enabled controller runs the camera
  s.backend.pushText("first");
  EXPECT_TRUE(s.texts.empty());  // never at the push
  s.engine.frame();
  EXPECT_EQ(s.texts, (std::vector<std::string>{"first"}));

  s.backend.pushText("second");  // not armed: dropped
  s.engine.frame();
  // Resuming arms the decoder for one more text. The subscription that follows replaces the first
  // handler, so "third" reaches only the new one and texts keeps its single entry.
  s.decoder->resume();
  std::vector<std::string> other;
  s.decoder->subscribe([&](const std::string& text) { other.push_back(text); });
  s.backend.pushText("third");
  s.engine.frame();
  EXPECT_EQ(s.texts, (std::vector<std::string>{"first"}));
  EXPECT_EQ(other, (std::vector<std::string>{"third"}));
}

TEST(CodeDecoder, StopAndTheCameraControllerSwitchTheCameraAndTheResults) {
  DecoderScene s;
  s.decoder->stopScan();
  EXPECT_FALSE(s.reader.camera().isRunning());
  s.backend.pushText("while stopped");
  s.engine.frame();
  // takesTexts reports through the pointer why texts are refused, here because of the decoder and
  // not the camera.
  std::string why;
  EXPECT_FALSE(s.reader.takesTexts(&why));
  EXPECT_EQ(why, "the code decoder is stopped");

  s.decoder->startScan();
  EXPECT_TRUE(s.reader.camera().isRunning());
  EXPECT_TRUE(s.reader.camera().setTorch(true));
  // The decoder stays started here; only the controller goes off. That alone stops the camera,
  // puts out the torch and keeps texts from arriving.
  s.camera->setEnabled(false);  // the menu leaves the code modes
  EXPECT_FALSE(s.reader.camera().isRunning());
  EXPECT_FALSE(s.reader.camera().torchOn());
  s.backend.pushText("camera off");
  s.engine.frame();
  EXPECT_TRUE(s.texts.empty());
  EXPECT_FALSE(s.reader.camera().setTorch(true));  // a camera that does not run

  // No resume is needed after this: the texts pushed while stopped or with the camera off were
  // dropped without using up the scan, so "camera on" is still delivered.
  s.camera->setEnabled(true);
  s.backend.setTorchAvailable(false);
  EXPECT_FALSE(s.reader.camera().setTorch(true));
  s.backend.pushText("camera on");
  s.engine.frame();
  EXPECT_EQ(s.texts, (std::vector<std::string>{"camera on"}));
}

TEST(CodeDecoder, WithoutACodeReaderTheDecoderGetsNothingAndFailsNothing) {
  // No CodeReader is made for this engine, so starting and stopping must cope with its absence,
  // and the decoder must not report itself as started.
  engine::Engine bare;
  codes::CodeDecoder* decoder = nullptr;
  bare.registerScene(0, "bare", [&](engine::Scene& s) {
    decoder = &s.createObject("qrScanner", nullptr).addComponent<codes::CodeDecoder>();
  });
  bare.loadSceneNow(0);
  decoder->startScan();
  decoder->stopScan();
  bare.frame();
  EXPECT_FALSE(decoder->isStarted());
}

TEST(UrlFormat, AgreesWithTheExpressionSearchedByStdRegex) {
  // The comparison uses a search, not a full match: a fitting part anywhere in the text is enough,
  // and isUrlFormat must give the same answer for empty, non-ASCII and very long texts too.
  const std::regex expression(std::string(codes::kUrlFormatEcmaScript));
  const std::string texts[] = {
      "a.b",
      "fair.test",
      "http://fair.test/a?b=1&c=%20",
      "https://x.y",
      "12.34",
      "1234567890123",
      "HELLO",
      "",
      " ",
      " . ",
      ".",
      "a.",
      ".a",
      "a..b",
      "-.-",
      "_._",
      "a-b.c_d",
      "words then a.b",
      "café.com",
      "menú.es",
      "ñandu.ok",
      "日本.jp",
      "x\t.y",
      "x.\ny",
      "tab\t",
      "a,b",
      "a/b",
      "mailto:someone@fair",
      "someone@fair.test",
      "WIFI:S:fair;T:WPA;P:x;;",
      "1.0",
      "v1.2.3",
      std::string(300, 'z'),
      std::string(300, 'z') + ".q",
      std::string(200, '.'),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_EQ(codes::isUrlFormat(text), std::regex_search(text, expression));
  }
}

}  // namespace
