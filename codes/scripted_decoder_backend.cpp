/*
 * Hands each queued text to the reader once, even if the reader refuses it.
 */
#include "codes/scripted_decoder_backend.h"

#include "codes/code_reader.h"

namespace codes {

void ScriptedDecoderBackend::deliver(CodeReader& reader) {
  // Emptied before the loop, so texts that a handler pushes meanwhile wait for the next call.
  auto texts = std::move(queue_);
  queue_.clear();
  for (const std::string& text : texts) reader.reportText(text);
}

}  // namespace codes
