#include "app/media/check_info_downloaded.h"

#include "engine/core/log.h"

namespace app {

void CheckInfoDownloaded::ReadJson(const std::string& text) {
  engine::Log::debug("CheckInfoDownloaded.ReadJson: the article card is not built yet (" +
                     std::to_string(text.size()) + " bytes)");
}

}  // namespace app
