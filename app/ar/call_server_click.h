#pragma once
// A button that reports itself to the fair's web server: a press posts the name of the sprite its
// image shows to "/recibir.php", then reads "/mandar.php" and stores the answer as
// "/ServerResponse" without interpreting it. The button does not react to presses while its
// exchange runs; it reacts again when the exchange ends, successful or not.
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class Button;
class Image;
}  // namespace engine

namespace app {

class CallServerClick : public engine::Component {
 public:
  // The fair web server's secure address, such as "https://fair.example:8443"; a bare host name
  // gets "https://" in front. Set in the scene before creation. Any other scheme is refused: the
  // exchange then has no address and every press fails with a logged error.
  std::string fairHost;

  std::string urlEnvio;   // receives the post; set at creation to fairHost + "/recibir.php"
  std::string urlKardex;  // returns the answer; set at creation to fairHost + "/mandar.php"
  engine::Ref<engine::Image> btnImage;  // its sprite's name identifies the button; set in the scene
  engine::Ref<engine::Button> btnClick;  // the button itself; set in the scene

  static constexpr const char* kPostPath = "/recibir.php";
  static constexpr const char* kReadPath = "/mandar.php";

  void CallS();
  void DownloadThis(const std::string& id, const std::string& name);
  engine::Routine Upload(std::string id, std::string name);
  engine::Routine GetRequest(std::string address);

  // The secure address for a fair host setting, without a trailing "/"; "" when the setting is
  // empty or names a scheme other than https.
  static std::string secureAddress(const std::string& host);

 protected:
  void awake() override;
  // Hiding the button's object ends a running exchange; the button then reacts again.
  void onDisable() override;

 private:
  void setReacting(bool reacting);
  bool exchanging_ = false;
};

}  // namespace app
