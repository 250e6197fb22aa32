// The demo's camera video, checked with the parts that watch it in the app: the fair server's
// logo recognition (on frames sent as the app's camera backend sends them), the app's code
// decoder, and the camera's video reader on a stretch written with the video writer.
#include "tools/camera_video.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <set>

#include "camera/video_file_grabber.h"
#include "codes/frame_code_decoder.h"
#include "server/recognition/logo_recognizer.h"
#include "server/recognition/recognition_protocol.h"
#include "tests/support/temp_folder.h"
#include "tools/demo_fair.h"
#include "tools/video_writer.h"

namespace {

namespace fs = std::filesystem;
using fairtools::CameraVideo;
using nlohmann::json;
using Segment = CameraVideo::Segment;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

cv::Mat bgr(const fairtools::Canvas& frame) {
  cv::Mat rgb(frame.height(), frame.width(), CV_8UC3,
              const_cast<std::uint8_t*>(frame.pixels().data()));
  cv::Mat out;
  cv::cvtColor(rgb, out, cv::COLOR_RGB2BGR);
  return out;
}

// As the app's camera backend posts a frame: grey, 480 pixels wide, JPEG of quality 70.
std::string as_posted(const fairtools::Canvas& frame) {
  cv::Mat grey;
  cv::cvtColor(bgr(frame), grey, cv::COLOR_BGR2GRAY);
  cv::resize(grey, grey, {480, 360}, 0, 0, cv::INTER_AREA);
  std::vector<unsigned char> bytes;
  cv::imencode(".jpg", grey, bytes, {cv::IMWRITE_JPEG_QUALITY, 70});
  return {bytes.begin(), bytes.end()};
}

// Frames at the given shares of the stretch in which the whole card is in view.
std::vector<int> held_frames(const Segment& s, std::initializer_list<double> shares) {
  std::vector<int> out;
  for (double share : shares)
    out.push_back(s.whole_from + static_cast<int>(share * (s.whole_to - s.whole_from)));
  return out;
}

class CameraVideoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new testsupport::TempFolder;
    fairtools::DemoFair().write(folder_->path());
    fonts_ = new fairtools::FontSet(fairtools::FontSet::kDefaultDir);
    video_ = new CameraVideo(folder_->path(), folder_->path(), *fonts_);
  }
  static void TearDownTestSuite() {
    delete video_;
    delete fonts_;
    delete folder_;
  }
  static json list(const char* name) { return json::parse(read(folder_->path() / name)); }

  static testsupport::TempFolder* folder_;
  static fairtools::FontSet* fonts_;
  static CameraVideo* video_;
};

testsupport::TempFolder* CameraVideoTest::folder_ = nullptr;
fairtools::FontSet* CameraVideoTest::fonts_ = nullptr;
CameraVideo* CameraVideoTest::video_ = nullptr;

// Every target of targets.json in its order (the 3D ones last), then an article's barcode the
// server knows, then the QR code; each card in view for a few seconds, one after the other,
// after an intro.
TEST_F(CameraVideoTest, TimelineHoldsEveryTargetThenTheBarcodeThenTheQrCode) {
  const json timeline = json::parse(video_->timeline());
  EXPECT_EQ(timeline.at("width"), 640);
  EXPECT_EQ(timeline.at("height"), 480);
  EXPECT_EQ(timeline.at("fps"), CameraVideo::kFramesPerSecond);
  EXPECT_EQ(timeline.at("frames"), video_->frame_count());

  const json targets = list("targets.json"), import = list("import.json"),
             codes = list("codes.json");
  std::vector<std::string> expected, models;
  for (const json& t : targets.at("targets"))
    (t.at("kind") == 10 ? models : expected).push_back(t.at("name"));
  ASSERT_FALSE(models.empty());
  expected.insert(expected.end(), models.begin(), models.end());
  std::set<std::string> barcodes;
  for (const json& a : import.at("articles")) barcodes.insert(a.at("barcode"));
  std::string qr;
  for (const json& c : codes.at("codes"))
    if (c.at("format") == "QRCode") qr = c.at("text");

  const json& segments = timeline.at("segments");
  ASSERT_EQ(segments.size(), expected.size() + 2);
  int previous_last = 2 * CameraVideo::kFramesPerSecond;  // the room alone first
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const json& s = segments[i];
    if (i < expected.size()) {
      EXPECT_EQ(s.at("kind"), "target");
      EXPECT_EQ(s.at("name"), expected[i]);
    } else if (i == expected.size()) {
      EXPECT_EQ(s.at("format"), "EAN-13");
      EXPECT_TRUE(barcodes.count(s.at("text"))) << s.at("text");
    } else {
      EXPECT_EQ(s.at("format"), "QRCode");
      EXPECT_EQ(s.at("text"), qr);
    }
    const int first = s.at("frames")[0], last = s.at("frames")[1];
    const int from = s.at("whole")[0], to = s.at("whole")[1];
    const int held_from = s.at("held")[0], held_to = s.at("held")[1];
    EXPECT_GT(first, previous_last) << i;
    EXPECT_LE(first, from) << i;
    EXPECT_LE(from, held_from) << i;
    EXPECT_LE(held_to, to) << i;
    EXPECT_LE(to, last) << i;
    EXPECT_GE(held_to - held_from, 5 * CameraVideo::kFramesPerSecond / 2) << i;  // 2.5 s or more
    previous_last = last;
  }
  EXPECT_LT(previous_last, video_->frame_count());
}

// The server's recognition finds each card's logo while it is held, and nothing in the room
// alone or on the code cards.
TEST_F(CameraVideoTest, EveryHeldLogoIsRecognisedAndNothingElseIs) {
  std::vector<recognition::RegisteredLogo> logos;
  const fs::path content = folder_->path();
  const json targets = list("targets.json");
  for (const json& t : targets.at("targets"))
    logos.push_back(recognition::registerLogo(t.at("id").get<std::string>(),
                                              t.at("name").get<std::string>(), std::nullopt,
                                              read(content / t.at("logo").get<std::string>())));
  const recognition::LogoRecognizer recognizer(std::move(logos));
  auto answer = [&](int frame) {
    const auto reply = recognizer.recognize(as_posted(video_->frame(frame)));
    EXPECT_EQ(reply.status, 200) << reply.body;
    const json j = json::parse(reply.body);
    return j.value(recognition::kTargetName, std::string(j.at(recognition::kResult)));
  };
  const auto& segments = video_->segments();
  for (const Segment& s : segments) {
    const std::string want = s.kind == Segment::Kind::kTarget ? s.name : "nothing found";
    for (int frame : held_frames(s, {0.1, 0.5, 0.9}))
      EXPECT_EQ(answer(frame), want) << "frame " << frame << " of " << s.name;
  }
  EXPECT_EQ(answer(10), "nothing found");                                          // the intro
  EXPECT_EQ(answer((segments[0].last + segments[1].first) / 2), "nothing found");  // a gap
}

// The app's code decoder reads the barcode and the QR code off their held cards, and no code
// off a logo card.
TEST_F(CameraVideoTest, CodesReadBackFromTheirHeldCards) {
  const codes::FrameCodeDecoder decoder;
  for (const Segment& s : video_->segments()) {
    for (int frame : held_frames(s, {0.1, 0.5, 0.9})) {
      const std::optional<std::string> text = decoder.decode(bgr(video_->frame(frame)));
      if (s.kind == Segment::Kind::kCode) {
        EXPECT_EQ(text.value_or("nothing"), s.id) << "frame " << frame << " of " << s.name;
      } else {
        EXPECT_FALSE(text) << "frame " << frame << " of " << s.name << ": " << *text;
      }
    }
  }
}

// Frames are a function of their number; written as MPEG-4 they give the same bytes every time
// and read back, with the camera's video reader, as the pictures painted.
TEST_F(CameraVideoTest, WrittenFramesAreBitExactAndReadBackAsPainted) {
  const Segment& first = video_->segments().front();
  const int from = first.first;  // the card coming in, blurred, then held
  constexpr int kFrames = 20;
  EXPECT_EQ(video_->frame(from + 3).pixels(), video_->frame(from + 3).pixels());
  auto write = [&] {
    fairtools::VideoWriter writer(640, 480, CameraVideo::kFramesPerSecond,
                                  fairtools::VideoCodec::kMpeg4);
    for (int f = from; f < from + kFrames; ++f) writer.add_frame(video_->frame(f));
    return writer.finish();
  };
  const std::vector<std::uint8_t> bytes = write();
  EXPECT_EQ(bytes, write());
  const fs::path file = folder_->path() / "stretch.avi";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));

  camera::VideoFileGrabber grabber(file.string(), 0, false);
  ASSERT_TRUE(grabber.isOpen());
  EXPECT_DOUBLE_EQ(grabber.frameRate(), CameraVideo::kFramesPerSecond);
  cv::Mat frame;
  std::string why;
  int count = 0;
  while (grabber.grab(frame, why)) {
    ASSERT_EQ(frame.cols, 640);
    ASSERT_EQ(frame.rows, 480);
    const cv::Mat painted = bgr(video_->frame(from + count));
    EXPECT_LT(cv::norm(frame, painted, cv::NORM_L1) / painted.total() / 3, 6.0) << count;
    ++count;
  }
  EXPECT_EQ(count, kFrames);
  EXPECT_EQ(why, "the video ended");
}

TEST(CameraVideoErrors, AMissingListOrPictureIsNamed) {
  const testsupport::TempFolder empty;
  const fairtools::FontSet fonts(fairtools::FontSet::kDefaultDir);
  try {
    CameraVideo video(empty.path(), empty.path(), fonts);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("targets.json"), std::string::npos) << e.what();
  }
  std::ofstream(empty.path() / "targets.json")
      << R"({"targets": [{"name": "a", "id": "1", "target_id": 1, "kind": 11, "logo": "x.png"}]})";
  try {
    CameraVideo video(empty.path(), empty.path(), fonts);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("x.png"), std::string::npos) << e.what();
  }
}

}  // namespace
