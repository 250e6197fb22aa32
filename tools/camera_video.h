#pragma once
// The demo fair's camera video: what a visitor's phone camera sees while a hand holds printed
// cards up in front of it, one after the other, in a room. First every recognition target's logo
// (the very pictures the server registers for recognition, in the order of targets.json with the
// 3D targets last), then
// a product pack with its barcode (an article the server's barcode lookup knows), then the
// fair's QR code. Each card comes into view moving (blurred), is held a few seconds with a
// little sway and leaves; the light changes slowly and every frame has sensor noise.
//
// Written as camera.avi (MPEG-4 Part 2, 640×480 at 30 frames a second) with its timeline
// camera.json: for every card the video frames in which it shows at all, those in which the
// whole card is in view and those in which it is held (at rest but for its sway), with the
// target or code it carries:
//
//   {"video": "camera.avi", "width": 640, "height": 480, "fps": 30, "frames": 1425,
//    "segments": [{"kind": "target", "name": "olmuhle_logo", "unique_target_id": "…",
//                  "target_id": 101, "content_kind": 11, "frames": [93, 206], "whole": [100, 198],
//                  "held": [108, 197]},
//                 …,
//                 {"kind": "code", "format": "EAN-13", "text": "8410000123456", …},
//                 {"kind": "code", "format": "QRCode", "text": "http://…/feria.html", …}]}
//
// Frames are numbered from 0. The same demo fair gives the same bytes.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/camera_shot.h"
#include "tools/font_set.h"

namespace fairtools {

class CameraVideo {
 public:
  static constexpr int kFramesPerSecond = 30;
  static constexpr const char* kVideoFile = "camera.avi";
  static constexpr const char* kTimelineFile = "camera.json";

  struct Segment {
    enum class Kind { kTarget, kCode };
    Kind kind = Kind::kTarget;
    std::string name;  // the target's name, or the code's format ("EAN-13", "QRCode")
    std::string id;    // the target's unique id, or the code's text
    int target_id = 0, content_kind = 0;  // targets only
    // Video frames: the card shows in [first, last], wholly in view in [whole_from, whole_to],
    // held at rest (but for its sway) in [held_from, held_to].
    int first = 0, last = 0, whole_from = 0, whole_to = 0, held_from = 0, held_to = 0;
  };

  // The cards of the demo fair written by DemoFair: the lists (targets.json, codes.json,
  // import.json) in `lists`, the pictures they name in `content`. Throws std::runtime_error when
  // a list or picture is missing or does not read.
  CameraVideo(const std::filesystem::path& lists, const std::filesystem::path& content,
              const FontSet& fonts);
  ~CameraVideo();

  int frame_count() const { return frames_; }
  const std::vector<Segment>& segments() const { return segments_; }
  // Frame `index` (0 … frame_count() - 1) as the camera sees it.
  Canvas frame(int index) const;
  // camera.json's text.
  std::string timeline() const;

  // Writes camera.avi and camera.json into dir, painting frames on up to `threads` threads.
  // Returns the two file names.
  std::vector<std::string> write(const std::filesystem::path& dir, int threads = 4) const;

 private:
  struct Card;
  HeldPose pose(const Card& card, int frame) const;
  const Card* card_at(int frame) const;

  std::unique_ptr<CameraShot> shot_;
  std::vector<Card> cards_;
  std::vector<Segment> segments_;
  int frames_ = 0;
};

}  // namespace fairtools
