/*
 * Finds ORB features in a grey picture, stores and restores them, and rates how well a picture can
 * be tracked. describePicture scales the picture down, detects more keypoints than wanted, lets
 * spreadOut choose among them and computes descriptors for those. In the result, points[i] belongs
 * to descriptor row i, and points are in pixels of the scaled picture, whose size is kept beside
 * them. toBytes and fromBytes must agree field by field; toText and fromText wrap the same bytes
 * in base64.
 */
#include "server/recognition/picture_features.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

namespace recognition {

namespace {

constexpr std::uint32_t kMagic = 0x4f524231;  // "ORB1"
constexpr int kDescriptorBytes = 32;
constexpr int kEdgeMargin = 31;  // ORB's patch size: no keypoint is closer to an edge

// Writes the value's bytes as they lie in memory, so the stored form has the byte order of the
// machine; take reads it back the same way, and its memcpy allows for unaligned input.
template <class T>
void put(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
T take(std::string_view& in) {
  if (in.size() < sizeof(T)) throw std::invalid_argument("the feature bytes are cut short");
  T value;
  std::memcpy(&value, in.data(), sizeof value);
  in.remove_prefix(sizeof value);
  return value;
}

// Keeps `wanted` keypoints spread over the picture: the strongest of each cell of an 8x8 grid
// first (a fair share per cell), then the strongest of the rest. ORB alone crowds its keypoints
// on the most contrasted part (lettering), which makes pictures that share lettering look alike
// and leaves the rest of the picture untracked.
std::vector<cv::KeyPoint> spreadOut(std::vector<cv::KeyPoint> keypoints, cv::Size size,
                                    int wanted) {
  if (static_cast<int>(keypoints.size()) <= wanted) return keypoints;
  // Strongest first, so the single pass below gives each cell its best keypoints and leaves `rest`
  // in order of strength too.
  std::sort(keypoints.begin(), keypoints.end(),
            [](const cv::KeyPoint& a, const cv::KeyPoint& b) { return a.response > b.response; });
  constexpr int kGrid = 8;
  // With 500 wanted, each of the 64 cells may keep 7, at most 448 in all; the 52 or more places
  // left go to the strongest of `rest`, whatever their cell. Below 64 wanted the division gives 0,
  // hence the minimum of 1.
  const int share = std::max(1, wanted / (kGrid * kGrid));
  int taken[kGrid][kGrid] = {};
  std::vector<cv::KeyPoint> kept, rest;
  kept.reserve(static_cast<std::size_t>(wanted));
  for (const auto& k : keypoints) {
    const int cx = std::clamp(static_cast<int>(k.pt.x * kGrid / size.width), 0, kGrid - 1);
    const int cy = std::clamp(static_cast<int>(k.pt.y * kGrid / size.height), 0, kGrid - 1);
    if (taken[cy][cx] < share) {
      ++taken[cy][cx];
      kept.push_back(k);
    } else {
      rest.push_back(k);
    }
  }
  for (std::size_t i = 0; i < rest.size() && static_cast<int>(kept.size()) < wanted; ++i)
    kept.push_back(rest[i]);
  return kept;
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 3; ++k)
      v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    // n input bytes give n + 1 characters and the rest is padding: the single byte 0x4D makes v =
    // 0x4D0000, whose top two groups of six bits are 19 and 16, so the output is "TQ==".
    for (std::size_t k = 0; k < 4; ++k)
      out.push_back(k <= n ? kBase64[v >> (18 - 6 * k) & 63] : '=');
  }
  return out;
}

// The value of each base64 character, -1 for every other byte (a table: a server's start decodes
// every stored logo).
const std::array<std::int8_t, 256> kBase64Values = [] {
  std::array<std::int8_t, 256> values;
  values.fill(-1);
  for (int i = 0; i < 64; ++i)
    values[static_cast<unsigned char>(kBase64[i])] = static_cast<std::int8_t>(i);
  return values;
}();

std::string unbase64(std::string_view text) {
  if (text.size() % 4 != 0) throw std::invalid_argument("the feature text is not base64");
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::uint32_t v = 0;
    int pad = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      const int value = kBase64Values[static_cast<unsigned char>(c)];
      // Padding counts only as the third or fourth character of the last group, and nothing but
      // more padding may follow it. '=' has no value in the table and so adds zero bits: "TQ=="
      // gives v = 0x4D0000 and pad = 2, and one byte is written.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        ++pad;
      } else if (value < 0 || pad > 0) {
        throw std::invalid_argument("the feature text is not base64");
      }
      v = v << 6 | (value > 0 ? static_cast<std::uint32_t>(value) : 0u);
    }
    for (int k = 0; k < 3 - pad; ++k) out.push_back(static_cast<char>(v >> (16 - 8 * k) & 0xFF));
  }
  return out;
}

}  // namespace

std::string PictureFeatures::toText() const {
  return base64(toBytes());
}

PictureFeatures PictureFeatures::fromText(std::string_view text) {
  return fromBytes(unbase64(text));
}

std::string PictureFeatures::toBytes() const {
  std::string out;
  // A header of four 4-byte fields, then 40 bytes a feature: 500 features take 20016 bytes, or
  // 26688 characters as base64.
  out.reserve(16 + count() * (8 + kDescriptorBytes));
  put(out, kMagic);
  put<std::int32_t>(out, size.width);
  put<std::int32_t>(out, size.height);
  put<std::int32_t>(out, static_cast<std::int32_t>(count()));
  for (std::size_t i = 0; i < count(); ++i) {
    put(out, points[i].x);
    put(out, points[i].y);
    out.append(reinterpret_cast<const char*>(descriptors.ptr(static_cast<int>(i))),
               kDescriptorBytes);
  }
  return out;
}

PictureFeatures PictureFeatures::fromBytes(std::string_view in) {
  if (take<std::uint32_t>(in) != kMagic)
    throw std::invalid_argument("the bytes are no picture features");
  PictureFeatures f;
  f.size.width = take<std::int32_t>(in);
  f.size.height = take<std::int32_t>(in);
  const std::int32_t n = take<std::int32_t>(in);
  // The count must match the remaining bytes exactly before anything is allocated, so a wrong
  // count cannot ask for a huge matrix, and the reads in the loop below cannot run short.
  if (n < 0 || f.size.width < 0 || f.size.height < 0 ||
      in.size() != static_cast<std::size_t>(n) * (8 + kDescriptorBytes))
    throw std::invalid_argument("the feature bytes do not add up");
  f.points.reserve(static_cast<std::size_t>(n));
  f.descriptors.create(n, kDescriptorBytes, CV_8U);
  for (int i = 0; i < n; ++i) {
    // Separate declarators are evaluated left to right, so x is read before y; as two arguments of
    // one call the order would not be fixed.
    const float x = take<float>(in), y = take<float>(in);
    f.points.emplace_back(x, y);
    std::memcpy(f.descriptors.ptr(i), in.data(), kDescriptorBytes);
    in.remove_prefix(kDescriptorBytes);
  }
  return f;
}

PictureFeatures describePicture(const cv::Mat& grey, const FeatureSettings& settings) {
  PictureFeatures f;
  if (grey.empty()) return f;
  cv::Mat scaled = grey;
  const int longer = std::max(grey.cols, grey.rows);
  if (longer > settings.maxSide) {
    // Pictures are only ever shrunk: with maxSide 800, 1600x1200 becomes 800x600. The resize
    // allocates new pixels for `scaled`, so the caller's picture stays untouched.
    const double s = static_cast<double>(settings.maxSide) / longer;
    cv::resize(grey, scaled, {}, s, s, cv::INTER_AREA);
  }
  f.size = scaled.size();
  // A logo is framed in a plain grey border as wide as ORB's edge margin, as it would sit on a
  // card, so corners along its edges count too.
  const int border = settings.toTheEdges ? kEdgeMargin : 0;
  cv::Mat framed = scaled;
  if (border > 0)
    cv::copyMakeBorder(scaled, framed, border, border, border, border, cv::BORDER_CONSTANT,
                       cv::Scalar(cv::mean(scaled)[0]));
  // Four times the wanted number, so spreadOut has weaker keypoints from quieter areas to choose
  // from. Each descriptor bit compares two points (the 2), which is what makes plain Hamming
  // distance the right measure between descriptors.
  auto orb = cv::ORB::create(settings.features * 4, 1.2f, 8, kEdgeMargin, 0, 2,
                             cv::ORB::HARRIS_SCORE, kEdgeMargin, 12);
  std::vector<cv::KeyPoint> keypoints;
  orb->detect(framed, keypoints);
  keypoints = spreadOut(std::move(keypoints), framed.size(), settings.features);
  orb->compute(framed, keypoints, f.descriptors);
  // Read the points only after compute: it may drop or reorder keypoints, and the list it leaves
  // is the one that matches the descriptor rows. Subtracting the border returns them to the
  // unframed picture's pixels.
  f.points.reserve(keypoints.size());
  for (const auto& k : keypoints)
    f.points.emplace_back(k.pt.x - static_cast<float>(border), k.pt.y - static_cast<float>(border));
  if (f.descriptors.empty()) f.descriptors.create(0, kDescriptorBytes, CV_8U);
  return f;
}

// Rates from 0 to 5 by the weaker of two shares: features out of 400, and cells of a 4x4 grid
// holding at least 4 features. 500 features covering 8 cells give min(1, 0.5), so 2.5, which
// rounds up to 3. A 5 takes at least 360 features and 15 covered cells.
int trackingRating(const PictureFeatures& features) {
  if (features.count() == 0 || features.size.width <= 0 || features.size.height <= 0) return 0;
  int cells[4][4] = {};
  for (const auto& p : features.points) {
    const int cx = std::clamp(static_cast<int>(p.x * 4 / features.size.width), 0, 3);
    const int cy = std::clamp(static_cast<int>(p.y * 4 / features.size.height), 0, 3);
    ++cells[cy][cx];
  }
  int covered = 0;
  for (const auto& row : cells)
    for (int c : row) covered += c >= 4;
  const double number = std::min(1.0, static_cast<double>(features.count()) / 400);
  const double spread = covered / 16.0;
  return static_cast<int>(std::floor(5 * std::min(number, spread) + 0.5));
}

}  // namespace recognition
