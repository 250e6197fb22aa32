// Logo recognition on pictures made in code: logos registered from their PNG bytes, camera frames
// that show them under perspective, scale, rotation, blur, noise, light changes and partial
// occlusion, frames without a logo and pictures the endpoint must refuse.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <thread>

#include "server/recognition/descriptor_hash.h"
#include "server/recognition/logo_recognizer.h"
#include "server/recognition/picture_bytes.h"
#include "server/recognition/picture_features.h"
#include "server/recognition/recognition_protocol.h"
#include "tests/server/recognition/logo_frames.h"

namespace {

using logoframes::View;
using nlohmann::json;

// Numbers 0 to 11 are registered; the tests take numbers from 500 up for logos the recognizer does
// not know.
constexpr int kLogos = 12;

std::string idOf(int number) {
  return "logo-" + std::to_string(number);
}

// Registers the logos on the first call and hands the same recognizer to every later one, as
// extracting features from twelve pictures for each test would be slow. Initialisation of a local
// static is thread-safe, and the const reference keeps tests from changing what they share. Logos
// 0, 3, 6 and 9 have no metadata; logo 4, for example, carries {"stand":4}.
const recognition::LogoRecognizer& recognizer() {
  static const recognition::LogoRecognizer r = [] {
    std::vector<recognition::RegisteredLogo> logos;
    for (int i = 0; i < kLogos; ++i)
      logos.push_back(recognition::registerLogo(
          idOf(i), "Stand " + std::to_string(i),
          i % 3 == 0 ? std::nullopt
                     : std::optional<std::string>("{\"stand\":" + std::to_string(i) + "}"),
          logoframes::logoPng(i)));
    return recognition::LogoRecognizer(std::move(logos));
  }();
  return r;
}

// The body is parsed whatever the status, so a refusal must be JSON too: anything else throws and
// fails the test. The status check is an EXPECT because an ASSERT cannot be used in a function
// that returns a value.
json ask(const std::string& bytes, int expectedStatus = 200) {
  const recognition::RecognitionAnswer answer = recognizer().recognize(bytes);
  EXPECT_EQ(answer.status, expectedStatus) << answer.body;
  return json::parse(answer.body);
}

// Compares the hash with distances computed directly. Two random 256-bit descriptors differ in
// about 128 bits, while a query here differs from its own row in at most 8, so the right answer is
// not in doubt.
TEST(DescriptorHash, FindsNearDescriptorsAsExactSearchDoesAndNothingInAnEmptySet) {
  cv::Mat descriptors(20000, 32, CV_8U);
  cv::RNG rng(7);
  rng.fill(descriptors, cv::RNG::UNIFORM, 0, 256);
  const recognition::DescriptorHash hash(descriptors);
  // A step of 97 samples 207 of the 20000 rows and, being odd, runs through all remainders of 8
  // and so all flip counts.
  for (int row = 0; row < descriptors.rows; row += 97) {
    // The row with a few bits flipped: the nearest by far, found again.
    cv::Mat query = descriptors.row(row).clone();
    // One to eight flips: row 97 gets 1 + 97 % 8 = 2. The same bit may be drawn twice and flip
    // back, which only brings the query closer.
    for (int flip = 0; flip < 1 + row % 8; ++flip) {
      const int bit = rng.uniform(0, 256);
      // Bit 77, for example, is bit 5 of byte 9.
      query.at<std::uint8_t>(bit / 8) ^= static_cast<std::uint8_t>(1 << (bit % 8));
    }
    const auto near = hash.nearest(query.ptr<std::uint8_t>());
    ASSERT_EQ(near.first, row);
    EXPECT_EQ(near.firstDistance, cv::norm(query, descriptors.row(row), cv::NORM_HAMMING));
    EXPECT_NE(near.second, near.first);
    // A second neighbour is optional: -1 means the search met no other candidate, and then there
    // is no distance to compare. When there is one, its distance must be exact, though it need not
    // be the true second nearest.
    if (near.second >= 0) {
      EXPECT_EQ(near.secondDistance,
                cv::norm(query, descriptors.row(near.second), cv::NORM_HAMMING));
    }
  }
  // No rows but still 32 columns, the shape of a picture without features. The search must report
  // -1 for both neighbours instead of reading a row.
  const recognition::DescriptorHash none(cv::Mat(0, 32, CV_8U));
  const auto nothing = none.nearest(descriptors.ptr<std::uint8_t>());
  EXPECT_EQ(nothing.first, -1);
  EXPECT_EQ(nothing.second, -1);
}

// Registers a busy, a blank and a lopsided picture to pin both ends of the rating, then sends the
// busy one's features through both stored forms and back.
TEST(LogoRegistration, RatesTrackabilityFromTheFeaturesNumberAndSpreadAndKeepsThemAsBytes) {
  const auto busy = recognition::registerLogo("a", "A", std::nullopt, logoframes::logoPng(1));
  EXPECT_GE(busy.trackingRating, 4);
  EXPECT_GT(busy.features.count(), 300u);

  std::vector<unsigned char> png;
  cv::Mat plain(240, 320, CV_8UC3, cv::Scalar(200, 200, 200));
  cv::imencode(".png", plain, png);
  const auto blank =
      recognition::registerLogo("b", "B", std::nullopt, std::string(png.begin(), png.end()));
  // A picture without features still registers; the rating of 0 is what tells that it cannot be
  // tracked.
  EXPECT_EQ(blank.trackingRating, 0);
  // Features in one corner only: few cells covered, a low rating however many there are.
  cv::Mat corner = plain.clone();
  // 80x60 is a quarter of each side, so the detail covers one sixteenth of the picture.
  logoframes::logo(2)(cv::Rect(0, 0, 80, 60)).copyTo(corner(cv::Rect(0, 0, 80, 60)));
  cv::imencode(".png", corner, png);
  const auto cornered =
      recognition::registerLogo("c", "C", std::nullopt, std::string(png.begin(), png.end()));
  EXPECT_LE(cornered.trackingRating, 1);

  const std::string bytes = busy.features.toBytes();
  const auto back = recognition::PictureFeatures::fromBytes(bytes);
  EXPECT_EQ(back.size, busy.features.size);
  EXPECT_EQ(back.points, busy.features.points);
  // A Hamming norm of 0 means that no bit differs.
  EXPECT_EQ(cv::norm(back.descriptors, busy.features.descriptors, cv::NORM_HAMMING), 0);
  // In turn: nothing, a bare beginning, one byte short, one byte too many, and zeros where the
  // beginning belongs. The exact length counts, so trailing bytes are refused like missing ones.
  for (const std::string& bad :
       {std::string(), std::string("ORB1"), bytes.substr(0, bytes.size() - 1), bytes + "x",
        std::string(16, '\0')})
    EXPECT_THROW(recognition::PictureFeatures::fromBytes(bad), std::invalid_argument);
  // The text form the database keeps: the same features back, and text that is not it refused.
  const auto fromText = recognition::PictureFeatures::fromText(busy.features.toText());
  EXPECT_EQ(fromText.points, busy.features.points);
  EXPECT_EQ(cv::norm(fromText.descriptors, busy.features.descriptors, cv::NORM_HAMMING), 0);
  const std::string text = busy.features.toText();
  // The damaged texts lack their first character, begin with one that does not belong, have '='
  // before the end, or hold a zero byte. That last one needs its explicit length 4, since a plain
  // literal would end at the zero.
  for (const std::string& bad : {text.substr(1), "!" + text.substr(1), text.substr(0, 8) + "=A==",
                                 std::string("\0AAA", 4) + text.substr(4)})
    EXPECT_THROW(recognition::PictureFeatures::fromText(bad), std::invalid_argument);
}

// Asks for each of the 12 logos in each of the 11 views, 132 requests in all. The single effects
// show which one breaks recognition; the last view combines most of them in milder form.
TEST(LogoRecognizer, FindsTheLogoUnderPerspectiveScaleRotationBlurNoiseLightAndOcclusion) {
  const View views[] = {
      {},
      {.tilt = 0.3, .scene = 1},
      {.rotation = 35, .scene = 2},
      {.rotation = -90, .scale = 1.3, .scene = 3},
      {.scale = 0.6, .scene = 4},
      {.blur = 1.5, .scene = 5},
      {.noise = 12, .scene = 6},
      {.light = 0.5, .lightShift = 10, .scene = 7},
      {.light = 1.3, .lightShift = 40, .scene = 8},
      {.occlusion = 0.35, .scene = 9},
      {.rotation = 15,
       .scale = 0.8,
       .tilt = 0.2,
       .blur = 1,
       .noise = 6,
       .light = 0.8,
       .occlusion = 0.2,
       .scene = 10},
  };
  int misses = 0;
  for (int number = 0; number < kLogos; ++number)
    for (std::size_t v = 0; v < std::size(views); ++v) {
      const json answer = ask(logoframes::greyJpeg(logoframes::frame(number, views[v])));
      // A miss is recorded and the loop goes on, so one run lists every failing pair; a wrong name
      // below stops the test at once.
      if (answer[recognition::kResult] == recognition::kNothingFound) {
        ++misses;
        ADD_FAILURE() << idOf(number) << " not found in view " << v;
        continue;
      }
      ASSERT_EQ(answer[recognition::kResult], recognition::kFound);
      // A wrong logo is never acceptable.
      ASSERT_EQ(answer[recognition::kUniqueTargetId], idOf(number)) << "view " << v;
      EXPECT_EQ(answer[recognition::kTargetName], "Stand " + std::to_string(number));
      // Matches the registration rule in recognizer(): logo 4 has metadata, logo 3 must not even
      // have the key.
      EXPECT_EQ(answer.contains(recognition::kMetadata), number % 3 != 0);
      EXPECT_GE(answer[recognition::kTrackingRating].get<int>(), 3);
    }
  EXPECT_EQ(misses, 0);
}

TEST(LogoRecognizer, AnswersNothingFoundWithoutARegisteredLogoInView) {
  for (int scene = 0; scene < 12; ++scene)
    EXPECT_EQ(ask(logoframes::greyJpeg(logoframes::emptyFrame(scene)))[recognition::kResult],
              recognition::kNothingFound)
        << "scene " << scene;
  // Logos that look like the registered ones (same making) but were never registered.
  for (int number = 500; number < 512; ++number)
    EXPECT_EQ(ask(logoframes::greyJpeg(
                  logoframes::frame(number, {.scene = number % 7})))[recognition::kResult],
              recognition::kNothingFound)
        << idOf(number);
  // Plain and one-colour pictures have no features at all.
  std::vector<unsigned char> png;
  // A black PNG with one channel. It is a valid picture, so the answer is "nothing found" with
  // status 200, not a refusal.
  cv::imencode(".png", cv::Mat(480, 640, CV_8UC1, cv::Scalar(0)), png);
  EXPECT_EQ(ask({png.begin(), png.end()})[recognition::kResult], recognition::kNothingFound);
}

// Builds the first 29 bytes of a PNG: the signature, the length and name of the IHDR chunk, then
// its 13 bytes of data. Nothing follows, so the size can be read while the picture cannot be
// decoded. The literal holds zero bytes and needs its explicit length of 16.
std::string pngHeader(unsigned width, unsigned height) {
  std::string b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (unsigned v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<char>(v >> shift & 0xFF));
  // Bit depth 8, grey, then the compression, filter and interlace methods, all 0.
  return b + std::string("\x08\x00\x00\x00\x00", 5);
}

// Pins status and text for each kind of refusal. The header-only pictures show that the size is
// judged before decoding: 50000x40000 gives 413 although no pixel data follows, and 64x64 passes
// the size check and then fails to decode.
TEST(LogoRecognizer, RefusesEmptyOversizedAndUndecodablePicturesWithAClearStatus) {
  const std::string jpeg = logoframes::greyJpeg(logoframes::frame(1, {}));
  std::vector<unsigned char> wide;
  // One pixel over the limit of 4096, in a picture that is otherwise valid and small.
  cv::imencode(".png", cv::Mat(10, 4097, CV_8UC1, cv::Scalar(7)), wide);
  struct Case {
    std::string bytes;
    int status;
    const char* error;
  };
  // The last case starts with a complete JPEG and pads it past the byte limit, so only its length
  // can be the reason for the refusal. The JPEG cut to 40 bytes is still known as one by its start
  // but ends before the part that tells its size.
  const Case cases[] = {
      {"", 400, "the picture is empty"},
      {"GIF89a\x01\x00\x01\x00", 415, "the picture is not a JPEG or PNG"},
      {"<html>hello</html>", 415, "the picture is not a JPEG or PNG"},
      {jpeg.substr(0, 40), 415, "the JPEG picture ends before its size"},
      {pngHeader(50000, 40000), 413,
       "the picture is 50000x40000 pixels; at most 4096 a side are read"},
      {{wide.begin(), wide.end()},
       413,
       "the picture is 4097x10 pixels; at most 4096 a side are read"},
      {pngHeader(64, 64), 415, "the picture does not decode"},
      {jpeg + std::string(recognition::kMaxPictureBytes, '\0'), 413,
       "the picture is larger than 4 MB"},
  };
  for (const Case& c : cases) {
    const json answer = ask(c.bytes, c.status);
    EXPECT_EQ(answer[recognition::kResult], recognition::kRefused);
    EXPECT_EQ(answer[recognition::kError], c.error);
  }
}

// Takes the answers given one at a time as the expected ones, then asks for all at once on the
// same recognizer. State leaking from one request into another would show as a different body.
TEST(LogoRecognizer, AnswersSeveralRequestsAtOnceAsItAnswersThemInTurn) {
  std::vector<std::string> pictures;
  // Pictures 3 and 7 show no logo; the others turn by 10 degrees a step, so picture 5 is at 50.
  // They are made once and used in both passes, because a new emptyFrame() would carry different
  // noise.
  for (int i = 0; i < 8; ++i)
    pictures.push_back(logoframes::greyJpeg(
        i % 4 == 3 ? logoframes::emptyFrame(i) : logoframes::frame(i, {.rotation = 10.0 * i})));
  std::vector<std::string> alone;
  for (const auto& p : pictures) alone.push_back(recognizer().recognize(p).body);
  // Sized beforehand, so each thread writes an element of its own and nothing is reallocated under
  // it; no lock is needed.
  std::vector<std::string> together(pictures.size());
  std::vector<std::thread> threads;
  // `i` is captured by value, as the loop changes it while the threads run.
  for (std::size_t i = 0; i < pictures.size(); ++i)
    threads.emplace_back([&, i] { together[i] = recognizer().recognize(pictures[i]).body; });
  for (auto& t : threads) t.join();
  EXPECT_EQ(together, alone);
}

}  // namespace
