/*
 * Creates the start screen's objects under one canvas and ties them to the TouchToStart component
 * on that canvas. The two buttons call its methods, and two of the objects made here are handed to
 * it as pointers.
 */
#include "scenes/start_screen_scene.h"

#include "app/shell/touch_to_start.h"
#include "scenes/scene_widgets.h"
#include "scenes/screen_layouts.h"

namespace scenes {

void buildStartScreenScene(engine::Scene& s) {
  engine::GameObject& canvas = canvasObject(s, "Canvas");
  auto& start = canvas.addComponent<app::TouchToStart>();

  image(s, "splash", &canvas).setSprite(picture("splash", 1080, 1920, {18, 52, 86, 255}));
  label(s, "txtTouch", &canvas, "Toca la pantalla para comenzar");
  button(s, "OnClickScreen", &canvas, [&start] { start.OnClickScreen(); });
  engine::GameObject& loader = image(s, "loader", &canvas).gameObject();
  label(s, "txtLoading", &loader, "Cargando…");
  engine::GameObject& emergency = object(s, "emercengyMessage", &canvas, false);
  label(s, "txtEmergency", &emergency,
        "La aplicación no pudo continuar. Toca el botón para reiniciar.");
  button(s, "RestartScene", &emergency, [&start] { start.RestartScene(); });

  // The component gets pointers to objects the scene made, set once both exist; the layout call
  // comes last, when the whole tree stands.
  start.loader = &loader;
  start.emercengyMessage = &emergency;
  layOutStartScreenScene(s);
}

}  // namespace scenes
