#pragma once
// A text label of the UI.
#include <string>
#include <utility>

#include "engine/core/component.h"
#include "engine/ui/color.h"

namespace engine {

class Label : public Component {
 public:
  Label() = default;
  explicit Label(std::string text) : text_(std::move(text)) {}

  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }
  Color color() const { return color_; }
  void setColor(Color color) { color_ = color; }

 private:
  std::string text_;
  Color color_ = Color::black;
};

}  // namespace engine
