#pragma once
// Building blocks of every screen the scenes build: objects, labels, images, canvases, buttons
// bound to an operation, and the plain pictures made in code (a size and a colour each, so a
// script and a report tell them apart by the picture's size).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/assets/sprite.h"
#include "engine/assets/texture.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"

namespace scenes {

// A new object under `parent` (the scene's root when null), shown or hidden from the start.
engine::GameObject& object(engine::Scene& s, const std::string& name, engine::GameObject* parent,
                           bool shown = true);

engine::Label& label(engine::Scene& s, const std::string& name, engine::GameObject* parent,
                     std::string text = "", bool shown = true);

engine::Image& image(engine::Scene& s, const std::string& name, engine::GameObject* parent,
                     bool shown = true);

// A root object with a canvas drawn on the UI layer; a higher sorting order draws over a lower.
engine::GameObject& canvasObject(engine::Scene& s, const std::string& name, int sortingOrder = 0,
                                 bool shown = true);

// A control (an image and a button) whose press runs `operation`; it is named after the operation
// unless `name` says otherwise.
engine::GameObject& button(engine::Scene& s, const std::string& operation,
                           engine::GameObject* parent, std::function<void()> press,
                           bool shown = true, const std::string& name = "");

// A picture of one colour, `width` by `height` pixels, under `name`.
std::shared_ptr<engine::Sprite> picture(const std::string& name, int width, int height,
                                        std::array<std::uint8_t, 4> rgba);

// The header's marks of the code modes, drawn in code on white: a QR code's three finder squares
// around a few modules, and the bars of a barcode.
std::shared_ptr<engine::Sprite> qrMark();
std::shared_ptr<engine::Sprite> barcodeMark();

}  // namespace scenes
