// Camera sources on their capture thread, on real files: an MJPG AVI written with OpenCV's video
// writer and a folder of PNG/JPEG pictures, both made here in a temporary folder.
#include <gtest/gtest.h>

#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <thread>

#include "camera/camera_source.h"
#include "camera/camera_spec.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "tests/support/temp_folder.h"

namespace {

using camera::CameraSource;
using camera::CameraSpec;
using namespace std::chrono_literals;

// Any two of these BGR colours differ by 255 in at least one channel, so the tolerance of 40 in
// colourOf absorbs JPEG loss and still matches at most one of them. A colour added here must keep
// that distance, and the 4 in the modulo and loop below must grow with the list.
const cv::Scalar kColours[] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255}};

// Colours repeat every four pictures, so index 5 is green like index 1. The number is drawn from x
// = 20 onwards, which leaves the corner that colourOf samples in the plain colour.
cv::Mat colourFrame(int index) {
  cv::Mat frame(120, 160, CV_8UC3, kColours[index % 4]);
  cv::putText(frame, std::to_string(index), {20, 80}, cv::FONT_HERSHEY_SIMPLEX, 2, {255, 255, 255});
  return frame;
}

// Which of kColours the frame shows (its top-left corner), or -1.
int colourOf(const cv::Mat& frame) {
  // Reading as Vec3b needs an 8-bit, three-channel frame that is at least 3 by 3 pixels.
  const cv::Vec3b px = frame.at<cv::Vec3b>(2, 2);
  for (int i = 0; i < 4; ++i) {
    const cv::Scalar& c = kColours[i];
    if (std::abs(px[0] - c[0]) < 40 && std::abs(px[1] - c[1]) < 40 && std::abs(px[2] - c[2]) < 40)
      return i;
  }
  return -1;
}

// The writer is closed by its destructor on return, so the AVI is complete before a source opens
// it. The check is an EXPECT because gtest's ASSERT macros cannot be used in a function that
// returns a value.
std::string writeVideo(const testsupport::TempFolder& folder, int frames, double fps) {
  const std::string path = (folder.path() / "clip.avi").string();
  cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps, {160, 120});
  EXPECT_TRUE(writer.isOpened());
  for (int i = 0; i < frames; ++i) writer.write(colourFrame(i));
  return path;
}

// Calls done about once a millisecond on the test's own thread, and at least once even with a zero
// limit. Callers rely on this to collect frames inside the condition, so done may have side
// effects and must not block.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The text form carries neither rate nor looping, so both are set after parsing. With fps 0 a
// video keeps the rate stored in its file.
CameraSpec spec(const std::string& text, double fps, bool loop) {
  CameraSpec s = CameraSpec::parse(text);
  s.fps = fps;
  s.loop = loop;
  return s;
}

TEST(CameraSpec, ParsesTheThreeFormsAndRefusesOthersNamingTheForms) {
  struct Case {
    const char* text;
    CameraSpec::Kind kind;
    int device;
    const char* path;
  };
  const Case good[] = {{"webcam", CameraSpec::Kind::Webcam, 0, ""},
                       {"webcam:2", CameraSpec::Kind::Webcam, 2, ""},
                       {"video:/tmp/a b.avi", CameraSpec::Kind::Video, 0, "/tmp/a b.avi"},
                       {"pictures:shots", CameraSpec::Kind::Pictures, 0, "shots"}};
  for (const Case& c : good) {
    const CameraSpec s = CameraSpec::parse(c.text);
    EXPECT_EQ(s.kind, c.kind) << c.text;
    EXPECT_EQ(s.device, c.device) << c.text;
    EXPECT_EQ(s.path, c.path) << c.text;
  }
  // These sit just outside the accepted forms: a missing, negative or half-numeric device, 64
  // where 63 is still accepted, an empty path, an unknown kind, and a capital letter, since the
  // prefix is case-sensitive.
  for (const char* bad : {"", "webcam:", "webcam:x", "webcam:-1", "webcam:1x", "webcam:64",
                          "video:", "pictures:", "usb:0", "Video:/a.avi"}) {
    try {
      CameraSpec::parse(bad);
      // This only records the failure and throws nothing, so the remaining texts are still tried.
      ADD_FAILURE() << "accepted \"" << bad << "\"";
    } catch (const camera::CameraSpecError& e) {
      EXPECT_NE(std::string(e.what()).find("webcam[:N], video:PATH or pictures:DIR"),
                std::string::npos)
          << e.what();
    }
  }
}

TEST(CameraSource, AVideoPlaysEveryFrameInOrderAtItsOwnRateThenStopsWithOneLogLine) {
  testsupport::TempFolder folder;
  const std::string path = writeVideo(folder, 8, 40);
  engine::Engine engine;
  engine::Log::instance().clear();
  // The clock starts before the source exists because capturing begins with construction; started
  // later, it could measure less than the real playing time.
  const auto start = std::chrono::steady_clock::now();
  CameraSource source(spec("video:" + path, 0, false));
  source.attach(engine);
  int mismatches = 0;
  std::uint64_t last = 0;
  // Each poll checks the newest frame by its own number, so a frame missed between polls does not
  // shift the comparison: frame 6 must show colour (6 - 1) % 4 = 1, green. That all 8 were
  // captured is checked separately below.
  ASSERT_TRUE(waitFor([&] {
    // Frame n shows the video's picture n - 1.
    if (auto frame = source.newerThan(last))
      mismatches += colourOf(frame->image) != static_cast<int>((frame->number - 1) % 4);
    return !source.isRunning();
  }));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(source.capturedCount(), 8u);
  // Played at 40 a second, 8 frames take at least 7 intervals: the file's rate paces the thread.
  EXPECT_GE(seconds, 7 / 40.0);
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(source.stopReason(), "the video ended");
  // The stop is logged from the engine's frame, and a second frame is run to show that the line is
  // not repeated.
  engine.frame();
  engine.frame();
  int lines = 0;
  for (const auto& line : engine::Log::instance().lines())
    lines += line.message == "Camera: video " + path + " stopped: the video ended";
  EXPECT_EQ(lines, 1);
  // The last picture stays available after the stop.
  ASSERT_NE(source.newest(), nullptr);
  EXPECT_EQ(source.newest()->number, 8u);
}

TEST(CameraSource, VideosAndPictureFoldersLoopAndKeepOnlyTheNewestFrame) {
  testsupport::TempFolder folder;
  const std::string video = writeVideo(folder, 3, 25);
  const auto shots = folder.path() / "shots";
  std::filesystem::create_directory(shots);
  cv::imwrite((shots / "a.png").string(), colourFrame(0));
  cv::imwrite((shots / "b.jpg").string(), colourFrame(1));
  for (const std::string& text : {"video:" + video, "pictures:" + shots.string()}) {
    // A rate of 500 overrides the file's 25 to keep the wait short. Twelve captures mean four
    // passes over the three-frame video and six over the two pictures.
    CameraSource source(spec(text, 500, true));
    // Nobody takes frames for a while: all but the newest are dropped, and it loops past its end.
    ASSERT_TRUE(waitFor([&] { return source.capturedCount() >= 12; })) << text;
    EXPECT_TRUE(source.isRunning()) << text;
    ASSERT_NE(source.newest(), nullptr);
    // The capture thread keeps running between these reads, so the counts are bounded, not
    // compared for equality. If the newest frame is number 12, the 11 before it were replaced
    // untaken, and later drops can only raise the count.
    const std::uint64_t captured = source.newest()->number;
    EXPECT_GE(source.droppedCount(), captured - 1) << text;
    EXPECT_LE(source.droppedCount(), source.capturedCount() - 1) << text;
  }
}

TEST(CameraSource, PicturesComeInNameOrderSkippingWhatDoesNotDecode) {
  testsupport::TempFolder folder;
  cv::imwrite((folder.path() / "1.png").string(), colourFrame(0));
  // This passes the filter on file names and fails only when decoded, unlike notes.txt, which is
  // not a picture by name.
  std::ofstream(folder.path() / "2.png") << "not a picture";
  std::ofstream(folder.path() / "notes.txt") << "ignored";
  cv::imwrite((folder.path() / "3.JPEG").string(), colourFrame(2));
  cv::imwrite((folder.path() / "4.bmp").string(), colourFrame(3));
  // At 20 pictures a second each one stays newest for about 50 ms while the test polls every
  // millisecond, so none should be dropped. Looping is off so that the source ends by itself.
  CameraSource source(spec("pictures:" + folder.str(), 20, false));
  std::vector<int> seen;
  std::uint64_t last = 0;
  ASSERT_TRUE(waitFor([&] {
    if (auto frame = source.newerThan(last)) seen.push_back(colourOf(frame->image));
    return !source.isRunning();
  }));
  // The last picture can arrive after newerThan has returned nothing but before isRunning turns
  // false. Without this extra take it would sometimes be missing from the list.
  if (auto frame = source.newerThan(last)) seen.push_back(colourOf(frame->image));
  // The exact list also shows that newerThan moves last on, since otherwise each poll would add
  // the same picture again. The upper-case extension of 3.JPEG is accepted too.
  EXPECT_EQ(seen, (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(source.droppedCount(), 0u);
  EXPECT_EQ(source.stopReason(), "the last picture was shown");
}

TEST(CameraSource, ASourceThatCannotStartStopsWithItsReasonAndTheEngineRunsOn) {
  testsupport::TempFolder folder;
  std::filesystem::create_directory(folder.path() / "empty");
  std::ofstream(folder.path() / "empty" / "readme.txt") << "no pictures here";
  std::ofstream(folder.path() / "broken.avi") << "not a video";
  struct Case {
    std::string text;
    std::string reason;
  };
  const Case cases[] = {
      {"webcam:63", "there is no device /dev/video63"},
      {"video:" + (folder.path() / "missing.avi").string(),
       "the video file does not exist or does not open"},
      {"video:" + (folder.path() / "broken.avi").string(),
       "the video file does not exist or does not open"},
      {"pictures:" + (folder.path() / "empty").string(),
       "the folder holds no PNG, JPEG or BMP pictures"},
      {"pictures:" + (folder.path() / "nowhere").string(), "the folder does not exist"},
  };
  for (const Case& c : cases) {
    engine::Engine engine;
    // The log is shared by the whole process, so it is emptied for each case; otherwise a line
    // from an earlier one could satisfy the check.
    engine::Log::instance().clear();
    // Looping is on to show that a source with nothing to play stops instead of trying again for
    // ever.
    CameraSource source(spec(c.text, 0, true));
    source.attach(engine);
    ASSERT_TRUE(waitFor([&] { return !source.isRunning(); })) << c.text;
    engine.frame();
    EXPECT_EQ(source.stopReason(), c.reason) << c.text;
    EXPECT_EQ(source.newest(), nullptr);
    EXPECT_TRUE(engine::Log::instance().contains("Camera: " + source.spec().describe() +
                                                 " stopped: " + c.reason))
        << c.text;
  }
}

}  // namespace
