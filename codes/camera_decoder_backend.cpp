#include "codes/camera_decoder_backend.h"

#include "codes/code_reader.h"

namespace codes {

CameraDecoderBackend::CameraDecoderBackend(camera::CameraSource& camera)
    : camera_(camera),
      worker_([this](const camera::Frame& frame) { return decoder_.decode(frame.image); }) {}

CameraDecoderBackend::~CameraDecoderBackend() = default;

void CameraDecoderBackend::deliver(CodeReader& reader) {
  scripted_.deliver(reader);
  auto [text, busy] = worker_.take();
  if (!reader.takesTexts()) return;  // a text read before a stop is not delivered after it
  if (text) {
    reader.reportText(*text);
    return;  // the reader now waits to be resumed
  }
  if (busy) return;
  auto frame = camera_.newerThan(seen_);
  if (!frame) return;
  worker_.submit(std::move(frame));
  ++handedOver_;
}

}  // namespace codes
