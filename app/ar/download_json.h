#pragma once
// The target exchange: posts a recognised target's unique id and name to the fair's server, then
// reads the content record, stores it as "/JsonData" and hands its text to the scan screen
// controller's dispatch and then to the product information panel.
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/json/json_value.h"

namespace app {

class CloudContentManager;
class CheckInfoDownloaded;

class DownloadJSON : public engine::Component {
 public:
  engine::Ref<CloudContentManager> _cloudContentManager;  // found by type at creation
  engine::JsonValue itemData;
  std::string urlEnvio;   // endpoint that receives the posted target; set in the scene
  std::string urlKardex;  // endpoint that returns the content record; set in the scene
  engine::Ref<CheckInfoDownloaded> checkInfoDownloaded;  // found by type at creation

  void DownloadThis(const std::string& trackingId, const std::string& targetName);
  engine::Routine Upload(std::string id, std::string name);
  engine::Routine GetRequest(std::string address);

 protected:
  void awake() override;
};

}  // namespace app
