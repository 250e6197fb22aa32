#include "codes/camera_decoder_backend.h"

#include "codes/code_reader.h"

namespace codes {

CameraDecoderBackend::CameraDecoderBackend(camera::CameraSource& camera) : camera_(camera) {
  worker_ = std::thread([this] { work(); });
}

CameraDecoderBackend::~CameraDecoderBackend() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void CameraDecoderBackend::deliver(CodeReader& reader) {
  scripted_.deliver(reader);
  std::optional<std::string> text;
  bool busy;
  {
    std::lock_guard lock(mutex_);
    text.swap(text_);
    busy = busy_;
  }
  if (!reader.takesTexts()) return;  // a text read before a stop is not delivered after it
  if (text) {
    reader.reportText(*text);
    return;  // the reader now waits to be resumed
  }
  if (busy) return;
  auto frame = camera_.newerThan(seen_);
  if (!frame) return;
  {
    std::lock_guard lock(mutex_);
    job_ = std::move(frame);
    busy_ = true;
  }
  ++handedOver_;
  wake_.notify_one();
}

void CameraDecoderBackend::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return quit_ || job_; });
    if (quit_) return;
    auto frame = std::move(job_);
    job_.reset();
    lock.unlock();
    std::optional<std::string> text = decoder_.decode(frame->image);
    frame.reset();
    lock.lock();
    if (text) text_ = std::move(text);
    busy_ = false;
  }
}

}  // namespace codes
