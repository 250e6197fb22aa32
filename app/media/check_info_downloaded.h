#pragma once
// The product information panel: the article card with its picture and six information tables.
// For now only its record entry exists, which the exchanges call after the content dispatch.
#include <string>

#include "engine/core/component.h"

namespace app {

class CheckInfoDownloaded : public engine::Component {
 public:
  void ReadJson(const std::string& text);
};

}  // namespace app
