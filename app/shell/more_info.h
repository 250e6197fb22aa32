#pragma once
// The more-information button: shown only while it has a link, and opening that link in the
// system browser. The article card sets `url` to the link of the information table it shows
// (empty for a table without one) and empties it when the tables close. The frame update shows
// and hides the button, so the button is a child of this component's object, never the object
// itself (a hidden object gets no frame updates).
#include <string>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/ref.h"

namespace app {

class MoreInfo : public engine::Component {
 public:
  engine::Ref<engine::GameObject> thisButton;
  std::string url;

  void GoToMore();

 protected:
  void update() override;
};

}  // namespace app
