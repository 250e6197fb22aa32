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

  // Height of the letters in reference pixels (the 1080×1920 screen the UI is laid out on).
  int fontSize = 40;
  // Lines are wrapped to the label's rectangle and centred vertically in it.
  enum class Align { Left, Center, Right };
  Align align = Align::Center;
  bool bold = false;

 private:
  std::string text_;
  Color color_ = Color::black;
};

}  // namespace engine
