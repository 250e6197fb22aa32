#pragma once
// The more-information button of the article card: shown while it has a link, it opens the link
// in the system browser when pressed. The product information panel sets the link to the page of
// the table it shows and empties it for tables without one and when the tables close.
#include <string>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/ref.h"

namespace app {

class MoreInfo : public engine::Component {
 public:
  engine::Ref<engine::GameObject> thisButton;  // set in the scene
  std::string url;                             // the link; empty means none

  void GoToMore();

  std::string typeName() const override { return "MoreInfo"; }

 protected:
  void update() override;
};

}  // namespace app
