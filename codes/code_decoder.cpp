/*
 * Ties the decoder component to its engine's code reader: it registers on awake, and starting or
 * stopping it also switches the reader's camera. Without a reader only its own flags change.
 */
#include "codes/code_decoder.h"

#include "codes/code_reader.h"
#include "engine/core/guarded.h"

namespace codes {

void CodeDecoder::awake() {
  if (CodeReader* reader = CodeReader::of(*this)) reader->attach(*this);
}

void CodeDecoder::onDestroy() {
  if (CodeReader* reader = CodeReader::of(*this)) reader->detach(*this);
}

void CodeDecoder::startScan() {
  started_ = true;
  armed_ = true;
  if (CodeReader* reader = CodeReader::of(*this)) reader->camera().open();
}

void CodeDecoder::stopScan() {
  started_ = false;
  if (CodeReader* reader = CodeReader::of(*this)) reader->camera().close();
}

void CodeDecoder::deliver(const std::string& text) {
  // Disarmed before the handler runs, so a handler that calls resume() leaves the decoder armed.
  armed_ = false;
  if (handler_) engine::guarded("CodeDecoder handler", [&] { handler_(text); });
}

}  // namespace codes
