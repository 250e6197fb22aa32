#pragma once
// The code decoder fed by a camera: the newest camera frame is decoded with ZXing-cpp on a
// worker thread of its own, and a decoded text reaches the reader in the events phase
// (CodeReader::reportText), never from the worker.
//
// Frames go to the worker only while the reader takes texts (the decoder started and armed, the
// scanner's camera running): a stopped decoder, or one that delivered a text and waits to be
// resumed, costs no decoding, and a text decoded from an earlier frame is not delivered once the
// reader stopped taking texts. One frame is decoded at a time; frames that arrive meanwhile are
// skipped, so the decoder always works on the newest picture.
//
// The camera sources here (webcams through V4L2, videos, pictures) have no torch: hasTorch() is
// false and the scanner's camera refuses to light one, with its warning.
//
// Texts pushed into scripted() are delivered first, as with the scripted backend, so scenario
// scripts keep working on a run with a camera.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "camera/camera_source.h"
#include "camera/frame_worker.h"
#include "codes/decoder_backend.h"
#include "codes/frame_code_decoder.h"
#include "codes/scripted_decoder_backend.h"

namespace codes {

class CameraDecoderBackend : public DecoderBackend {
 public:
  explicit CameraDecoderBackend(camera::CameraSource& camera);
  ~CameraDecoderBackend() override;
  CameraDecoderBackend(const CameraDecoderBackend&) = delete;
  CameraDecoderBackend& operator=(const CameraDecoderBackend&) = delete;

  ScriptedDecoderBackend& scripted() { return scripted_; }
  // Frames handed to the decoding worker so far.
  std::uint64_t framesDecoded() const { return handedOver_; }

  void deliver(CodeReader& reader) override;
  bool hasTorch() const override { return false; }

 private:
  camera::CameraSource& camera_;
  ScriptedDecoderBackend scripted_;
  FrameCodeDecoder decoder_;
  std::uint64_t seen_ = 0;
  std::uint64_t handedOver_ = 0;
  camera::FrameWorker<std::string> worker_;  // last: decodes with decoder_ on its own thread
};

}  // namespace codes
