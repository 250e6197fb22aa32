/*
 * Lays printed cards one after another on a timeline counted in frames, then poses, paints and
 * encodes them. The constructor reads the lists and fills cards_ and segments_ in step, so index i
 * means the same card in both, and it then projects each card frame by frame to find when it is in
 * view. After that the state is only read: frame() derives its picture from the index alone, which
 * lets write() call it from several threads and in any order. timeline() reports the ranges found
 * by the constructor, and both use the same pose(), so the JSON agrees with the painted frames.
 */
#include "tools/camera_video.h"

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <thread>

#include "app/shared/content_record.h"
#include "tools/file_output.h"
#include "tools/rng.h"
#include "tools/video_writer.h"

namespace fairtools {

namespace {

using Json = nlohmann::ordered_json;
constexpr int kFps = CameraVideo::kFramesPerSecond;
constexpr double kTau = 2 * std::numbers::pi;

// The timeline, in seconds.
constexpr double kIntro = 3.0;  // the room alone: the app gets to its scanning screen
constexpr double kEnter = 0.5, kLeave = 0.5;
constexpr double kLogoHold = 3.0, kLogoGap = 1.0;
// Codes are held straighter and longer; a long gap after the barcode lets the scanner be
// switched to QR codes once the barcode is out of view.
constexpr double kBarcodeHold = 3.0, kBarcodeGap = 4.0;
// kOutro is passed as the gap after the last card, so the video ends with 45 frames of the empty
// room.
constexpr double kQrHold = 4.0, kOutro = 1.5;

// Each duration is rounded to whole frames by itself and the timeline adds up the rounded counts,
// so no fraction builds up from card to card: 0.5 s is 15 frames, 3.0 s is 90.
int frames_of(double seconds) {
  return static_cast<int>(std::lround(seconds * kFps));
}

Json read_json(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("camera video: cannot read " + file.string());
  // With exceptions turned off the parser returns a discarded value for malformed text, which lets
  // the error below name the file.
  Json j = Json::parse(in, nullptr, false);
  if (j.is_discarded()) throw std::runtime_error("camera video: " + file.string() + " is not JSON");
  return j;
}

Canvas read_picture(const std::filesystem::path& file) {
  int w = 0, h = 0, n = 0;
  // Three channels are requested whatever the file holds, so grey or transparent pictures also
  // arrive in the r, g, b layout of Canvas. The smart pointer frees the pixels even when the
  // Canvas constructor rejects the size.
  std::unique_ptr<stbi_uc, void (*)(void*)> px(stbi_load(file.c_str(), &w, &h, &n, 3),
                                               stbi_image_free);
  if (!px) throw std::runtime_error("camera video: cannot read the picture " + file.string());
  Canvas c(w, h, {0, 0, 0});
  std::copy(px.get(), px.get() + static_cast<std::size_t>(w) * h * 3, c.mutable_pixels().begin());
  return c;
}

// Rows [top, top + height) of the picture.
Canvas rows_of(const Canvas& picture, int top, int height) {
  // The caller keeps top + height within the picture, since at() does not clip as set() does.
  Canvas c(picture.width(), height, {255, 255, 255});
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < picture.width(); ++x) c.set(x, y, picture.at(x, top + y));
  return c;
}

// How a card is held while in view: at rest plus a sway, with its own turn.
struct Hold {
  // The centre of the sway: pose() adds its oscillations to this.
  HeldPose rest;
  double sway = 1;  // share of the full sway
};

// The logo cards' resting poses, in turn: each turned its own way.
const Hold kLogoHolds[] = {
    {{330, 215, 380, 18, -10, 6}, 1}, {{305, 225, 365, -20, 12, -5}, 1},
    {{335, 210, 390, 10, 18, 8}, 1},  {{310, 228, 370, -14, -16, -9}, 1},
    {{325, 220, 385, 24, 6, 3}, 1},   {{315, 225, 375, -8, -20, -4}, 1},
};

}  // namespace

struct CameraVideo::Card {
  std::shared_ptr<const HeldPicture> picture;
  Hold hold;
  // start is a frame number and the other three are lengths. The card owns frames [start, end()):
  // the first one starts at 90, lasts 15 + 90 + 15 frames and ends at 210, so with a gap of 30 the
  // next starts at 240.
  int start = 0, enter = 0, held = 0, leave = 0;  // frames
  bool from_left = true;
  int end() const { return start + enter + held + leave; }
};

// The room's seed comes from a fixed text, so each run paints the same room. Cards are added in
// the order they are shown, because every add() starts where the previous card and its gap ended.
CameraVideo::CameraVideo(const std::filesystem::path& lists, const std::filesystem::path& content,
                         const FontSet& fonts)
    : shot_(std::make_unique<CameraShot>(hash_text("camera room"))) {
  int at = frames_of(kIntro);
  auto add = [&](Segment segment, const Canvas& print, int border, Hold hold, double held,
                 double gap) {
    Card card;
    card.picture = std::make_shared<const HeldPicture>(held_in_hand(print, border));
    card.hold = hold;
    card.start = at;
    card.enter = frames_of(kEnter);
    card.held = frames_of(held);
    card.leave = frames_of(kLeave);
    // Read before the card is pushed: the first card sees size 0 and enters from the left, the
    // second sees 1 and enters from the right, and so on in turn.
    card.from_left = cards_.size() % 2 == 0;
    at = card.end() + frames_of(gap);
    cards_.push_back(std::move(card));
    segments_.push_back(std::move(segment));
  };

  // The targets in the order of targets.json, the 3D ones last: the visitor's road first meets
  // the pictures, links and messages, then the 3D stands, the largest downloads.
  Json targets = read_json(lists / "targets.json").at("targets");
  // The partition must be stable to keep the order of targets.json within both groups.
  std::stable_partition(targets.begin(), targets.end(), [](const Json& t) {
    return t.at("kind").get<int>() != app::ContentRecord::kKindModel;
  });
  for (const Json& t : targets) {
    Segment s;
    s.kind = Segment::Kind::kTarget;
    s.name = t.at("name").get<std::string>();
    s.id = t.at("id").get<std::string>();
    s.target_id = t.at("target_id").get<int>();
    s.content_kind = t.at("kind").get<int>();
    // The number of cards added so far picks the pose, so a seventh logo would take the first pose
    // again.
    const Hold& hold = kLogoHolds[cards_.size() % std::size(kLogoHolds)];
    add(s, read_picture(content / t.at("logo").get<std::string>()), 36, hold, kLogoHold, kLogoGap);
  }

  // A product pack with its barcode: the article's picture above its EAN-13 label.
  const Json codes = read_json(lists / "codes.json");
  const Json articles = read_json(lists / "import.json").at("articles");
  const Json* barcode = nullptr;
  const Json* qr = nullptr;
  // The first code of each format is taken. The pointers refer to elements inside codes, which
  // must therefore stay alive and unchanged until both cards are built.
  for (const Json& c : codes.at("codes")) {
    if (!barcode && c.at("format") == "EAN-13") barcode = &c;
    if (!qr && c.at("format") == "QRCode") qr = &c;
  }
  if (!barcode || !qr)
    throw std::runtime_error("camera video: codes.json has no EAN-13 or QR code");
  const std::string ean = barcode->at("text").get<std::string>();
  std::string article_picture;
  for (const Json& a : articles)
    if (a.at("barcode") == ean) article_picture = a.at("picture").get<std::string>();
  // An article that matches but has an empty picture name ends up here too. When several articles
  // share the barcode, the last one's picture is used.
  if (article_picture.empty())
    throw std::runtime_error("camera video: no article has the barcode " + ean);
  {
    const Canvas photo = read_picture(content / article_picture);
    const Canvas label = read_picture(content / barcode->at("file").get<std::string>());
    // A tall photo is cropped to its middle 260 rows: one of 400 rows loses 70 at the top and 70
    // at the bottom. With a label of 180 rows the pack is 260 + 10 + 180 = 450 high, the 10 being
    // the white strip between them.
    const int photo_rows = std::min(photo.height(), 260);
    Canvas pack(std::max(photo.width(), label.width()), photo_rows + label.height() + 10,
                {255, 255, 255});
    pack.paste(rows_of(photo, (photo.height() - photo_rows) / 2, photo_rows),
               (pack.width() - photo.width()) / 2, 0);
    pack.paste(label, (pack.width() - label.width()) / 2, photo_rows + 10);
    Segment s;
    s.kind = Segment::Kind::kCode;
    s.name = "EAN-13";
    s.id = ean;
    add(s, pack, 24, {{320, 215, 380, 5, -6, 2}, 0.5}, kBarcodeHold, kBarcodeGap);
  }
  // The fair's QR code with its caption.
  {
    const Canvas code = read_picture(content / qr->at("file").get<std::string>());
    // The code gets 20 white pixels on either side, 10 above and 80 below. The caption's y of
    // code.height() + 60 is 50 pixels under the code's lower edge.
    Canvas print(code.width() + 40, code.height() + 90, {255, 255, 255});
    print.paste(code, 20, 10);
    const std::string caption = "Feria de Alimentación";
    const double px = fonts.sans_bold.fit(caption, 40, print.width() - 20);
    fonts.sans_bold.draw_centred(print, print.width() / 2.0, code.height() + 60, caption, px,
                                 {30, 60, 110});
    Segment s;
    s.kind = Segment::Kind::kCode;
    s.name = "QRCode";
    s.id = qr->at("text").get<std::string>();
    add(s, print, 24, {{320, 220, 330, -12, 10, -6}, 0.7}, kQrHold, kOutro);
  }
  // The gap after the last card is included. With six targets this is 90 + 6 × 150 + 240 + 195 =
  // 1425 frames.
  frames_ = at;

  // Where each card shows: its corners against the frame, frame by frame.
  for (std::size_t i = 0; i < cards_.size(); ++i) {
    const Card& card = cards_[i];
    Segment& s = segments_[i];
    // Both ranges start out inverted (210 and 89 for the first card), so the minimum and maximum
    // below can take any frame of the card, and a range that stays inverted means no frame
    // qualified.
    s.first = s.whole_from = card.end();
    s.last = s.whole_to = card.start - 1;
    s.held_from = card.start + card.enter;
    // Segment ranges include their last frame, unlike end(), hence the - 1: the first card is held
    // in 105 … 194.
    s.held_to = card.start + card.enter + card.held - 1;
    for (int f = card.start; f < card.end(); ++f) {
      const auto corners = CameraShot::card_corners(*card.picture, pose(card, f));
      // The turned card is judged by the upright box around its four corners. For whole this is
      // exact, since a card lies inside the frame when its corners do.
      double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
      for (const Point& p : corners) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
      }
      const bool shows = x1 > 0 && y1 > 0 && x0 < CameraShot::kWidth && y0 < CameraShot::kHeight;
      const bool whole =
          x0 >= 0 && y0 >= 0 && x1 <= CameraShot::kWidth && y1 <= CameraShot::kHeight;
      if (shows) s.first = std::min(s.first, f), s.last = std::max(s.last, f);
      if (whole) s.whole_from = std::min(s.whole_from, f), s.whole_to = std::max(s.whole_to, f);
    }
    if (s.whole_from > s.whole_to)
      throw std::logic_error("camera video: the card of " + s.name + " is never wholly in view");
  }
}

CameraVideo::~CameraVideo() = default;

// The card's path has three parts: an eased slide in from the side, the swaying hold, and an eased
// drop down and out on the opposite side. Neighbouring parts share the pose at their boundary, so
// the card does not jump there.
HeldPose CameraVideo::pose(const Card& card, int frame) const {
  const double t = static_cast<double>(frame - card.start) / kFps;  // seconds into the card
  auto at_rest = [&](double s) {
    HeldPose p = card.hold.rest;
    // The share scales every amplitude: at 0.5 the card moves 5 pixels sideways rather than 10.
    // The periods all differ, so the motions drift against each other instead of repeating
    // together.
    const double a = card.hold.sway;
    p.x += a * 10 * std::sin(kTau * s / 2.3);
    p.y += a * 6 * std::sin(kTau * s / 1.7 + 1);
    p.yaw += a * 4 * std::sin(kTau * s / 3.1 + 2);
    p.pitch += a * 3 * std::sin(kTau * s / 2.7 + 0.5);
    p.roll += a * 2 * std::sin(kTau * s / 3.7);
    p.width *= 1 + a * 0.04 * std::sin(kTau * s / 4.1);
    return p;
  };
  // Maps 0 to 0, 0.5 to 0.5 and 1 to 1 with no slope at either end, so the card starts and stops
  // gently: a quarter of the time covers about 0.16 of the way.
  auto ease = [](double x) { return x * x * (3 - 2 * x); };
  const double enter = static_cast<double>(card.enter) / kFps;
  const double held = static_cast<double>(card.held) / kFps;
  const double leave = static_cast<double>(card.leave) / kFps;
  const double side = card.from_left ? -1 : 1;
  if (t < enter) {
    // The sway is frozen at the moment the hold begins. Both ends of the slide are then fixed, and
    // the slide arrives exactly where at_rest(t) takes over.
    HeldPose outside = at_rest(enter);
    outside.x += side * 560;
    outside.y += 90;
    outside.yaw += side * 15;
    outside.roll += side * 12;
    return mix(outside, at_rest(enter), ease(t / enter));
  }
  if (t < enter + held) return at_rest(t);
  HeldPose gone = at_rest(enter + held);
  // The sign is opposite to the entry: a card that came from the left moves 300 pixels right while
  // it falls 520.
  gone.x -= side * 300;
  gone.y += 520;
  gone.pitch += 10;
  return mix(at_rest(enter + held), gone, ease(std::min(1.0, (t - enter - held) / leave)));
}

// Cards never overlap, because each starts after the previous end plus a gap, so the first match
// is the sole one. Null stands for the room alone: the intro, the gaps and the outro.
const CameraVideo::Card* CameraVideo::card_at(int frame) const {
  for (const Card& card : cards_)
    if (frame >= card.start && frame < card.end()) return &card;
  return nullptr;
}

Canvas CameraVideo::frame(int index) const {
  if (index < 0 || index >= frames_) throw std::out_of_range("camera video: no such frame");
  const double t = static_cast<double>(index) / kFps;
  // A slow swell of the light, a passing shade and a colour cast that drifts.
  Light light;
  // Two slow waves move the gain by at most 0.15 either way. The last term is a bell-shaped dip of
  // up to 0.18 that is deepest at 9 s and returns every 13 s, so the gain stays between 0.67 and
  // 1.15.
  light.gain = 1 + 0.1 * std::sin(kTau * t / 7.3) + 0.05 * std::sin(kTau * t / 2.9) -
               0.18 * std::exp(-std::pow((std::fmod(t, 13.0) - 9.0) / 0.8, 2));
  light.red = 1 + 0.05 * std::sin(kTau * t / 11.0);
  // Blue moves against red while green stays at 1, so the cast swings between warm and cold.
  light.blue = 1 - 0.05 * std::sin(kTau * t / 11.0);
  // The phone's hand shakes a little.
  const Point shake{3 * std::sin(kTau * t / 1.9) + 1.5 * std::sin(kTau * t / 0.7),
                    2 * std::sin(kTau * t / 2.3 + 1) + 1.0 * std::sin(kTau * t / 0.9)};
  const Card* card = card_at(index);
  // Each frame has its own noise seed, derived from its index and not from a running generator, so
  // painting order cannot change the result.
  const std::uint64_t noise = static_cast<std::uint64_t>(index) + 1;
  if (!card) return shot_->paint(nullptr, {}, {}, shake, light, noise);
  const HeldPose now = pose(*card, index);
  // The blur runs from the previous frame's pose to this one. A card's first frame has no earlier
  // pose of its own, so it is painted without motion.
  const HeldPose before = index > card->start ? pose(*card, index - 1) : now;
  return shot_->paint(card->picture.get(), before, now, shake, light, noise);
}

std::string CameraVideo::timeline() const {
  // The ordered JSON type keeps keys as inserted, so the order of these assignments is the order
  // in the file.
  Json segments = Json::array();
  for (const Segment& s : segments_) {
    Json j;
    if (s.kind == Segment::Kind::kTarget) {
      j["kind"] = "target";
      j["name"] = s.name;
      j["unique_target_id"] = s.id;
      j["target_id"] = s.target_id;
      j["content_kind"] = s.content_kind;
    } else {
      j["kind"] = "code";
      j["format"] = s.name;
      j["text"] = s.id;
    }
    j["frames"] = {s.first, s.last};
    j["whole"] = {s.whole_from, s.whole_to};
    j["held"] = {s.held_from, s.held_to};
    segments.push_back(j);
  }
  const Json doc = {
      {"video", kVideoFile}, {"width", CameraShot::kWidth}, {"height", CameraShot::kHeight},
      {"fps", kFps},         {"frames", frames_},           {"segments", segments}};
  return doc.dump(2) + "\n";
}

std::vector<std::string> CameraVideo::write(const std::filesystem::path& dir, int threads) const {
  // Zero or a negative count becomes 1. A batch of 0 would keep the loop below from advancing.
  threads = std::clamp(threads, 1, 16);
  VideoWriter video(CameraShot::kWidth, CameraShot::kHeight, kFps, VideoCodec::kMpeg4);
  // Frames are painted in batches on the threads, then encoded in order.
  const int batch = 8 * threads;
  // Canvas has no default constructor, so empty slots need optional. At most one batch of painted
  // frames is held in memory.
  std::vector<std::optional<Canvas>> painted(static_cast<std::size_t>(batch));
  for (int first = 0; first < frames_; first += batch) {
    const int count = std::min(batch, frames_ - first);
    std::vector<std::thread> workers;
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(threads));
    for (int w = 0; w < threads; ++w)
      workers.emplace_back([&, w] {
        try {
          // Worker w takes every threads-th slot: with 4 threads and a batch of 32, worker 1
          // paints 1, 5, … 29. No two workers touch the same slot, so no lock is needed.
          for (int i = w; i < count; i += threads) painted[i].emplace(frame(first + i));
        } catch (...) {
          // An exception leaving a thread's function would end the program, so it is carried over
          // to the calling thread.
          failures[w] = std::current_exception();
        }
      });
    // All workers are joined before anything is rethrown, because destroying a thread that is
    // still joinable also ends the program.
    for (std::thread& worker : workers) worker.join();
    for (const std::exception_ptr& failure : failures)
      if (failure) std::rethrow_exception(failure);
    for (int i = 0; i < count; ++i) {
      video.add_frame(*painted[i]);
      painted[i].reset();
    }
  }
  // Both files are written after the last frame is encoded, so a failure while painting leaves
  // neither behind.
  write_file(dir / kVideoFile, video.finish());
  write_file(dir / kTimelineFile, timeline());
  return {kVideoFile, kTimelineFile};
}

}  // namespace fairtools
