/*
 * Parses record texts; the foreign marker is searched in raw text, without JSON parsing.
 */
#include "app/shared/content_record.h"

namespace app {

bool ContentRecord::isForeign(std::string_view text) {
  return text.find(kForeignMarker) != std::string_view::npos;
}

ContentRecord::ContentRecord(std::string_view text) : root_(engine::JsonValue::parse(text)) {}

}  // namespace app
