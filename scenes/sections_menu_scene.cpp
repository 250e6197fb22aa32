/*
 * Builds the sections menu screen: a header, the menu with its actions drawer, the hidden panels
 * and the more-information page. One controller object carries the components that do the work,
 * and the buttons' presses call into them. The objects are created first and their addresses are
 * then written into the components' fields, which is enough because presses come only after the
 * build. The layout runs last, since it finds the finished objects by path.
 */
#include "scenes/sections_menu_scene.h"

#include "app/media/download_video.h"
#include "app/media/more_info.h"
#include "app/shell/controll_options.h"
#include "app/shell/menu_behaviour_solva.h"
#include "app/shell/sections_edu_menu.h"
#include "ar/ar_camera.h"
#include "ar/ar_engine.h"
#include "engine/core/engine.h"
#include "engine/runtime/video_player.h"
#include "engine/ui/tween.h"
#include "scenes/scene_widgets.h"
#include "scenes/screen_layouts.h"

namespace scenes {

using engine::GameObject;
using engine::Scene;

namespace {

// The number loadScene gets for the AR scanning screen; it has to match that scene's place in the
// engine's numbering.
inline constexpr int kArScanningScene = 0;

// A panel starts hidden and waits for its open call. The title is a child label, so it belongs to
// the panel and needs no handling of its own.
GameObject& panel(Scene& s, const char* name, GameObject* parent, const std::string& title) {
  GameObject& o = object(s, name, parent, false);
  label(s, "txtTitle", &o, title);
  return o;
}

}  // namespace

void buildSectionsMenuScene(Scene& s, const AppConfig& config) {
  GameObject& camera = object(s, "ARCamera", nullptr);
  camera.addComponent<ar::ArCamera>();

  GameObject& canvas = canvasObject(s, "Canvas");
  GameObject& controller = object(s, "SectionsMenu", &canvas);
  // The presses below capture these components by reference, so they must live as long as the
  // buttons and stay in place when later components join the same object.
  auto& sections = controller.addComponent<app::SectionsEduMenu>();
  auto& solva = controller.addComponent<app::MenuBehaviourSolva>();
  auto& options = controller.addComponent<app::ControllOptions>();
  auto& tween = controller.addComponent<engine::Tween>();
  auto& download = controller.addComponent<app::DownloadVideo>();

  GameObject& blackBack = image(s, "blackBack", &canvas).gameObject();
  GameObject& backGround = image(s, "backGround", &canvas).gameObject();
  GameObject& header = object(s, "header", &canvas);
  auto& logo = image(s, "Logo", &header);
  GameObject& menuButton = button(
      s, "OpenManual", &header, [&solva] { solva.OpenManual(); }, true, "menuButton");
  GameObject& actionsMenuButton = button(
      s, "toggle", &header, [&tween] { tween.toggle(); }, true, "actionsMenuButton");

  // The menu: the three sections, the AR camera, the video and the AR scanning screen.
  GameObject& menu = object(s, "menu", &canvas);
  // The layout puts the menu's direct button children in one column, 140 apart, in child order:
  // OpenTarvo lands at -1160, OpenMirel at -1300 and GoToScan, the fifth, at -1720. A button added
  // between them shifts the ones after it.
  button(s, "OpenTarvo", &menu, [&sections] { sections.OpenTarvo(); });
  button(s, "OpenMirel", &menu, [&sections] { sections.OpenMirel(); });
  button(s, "OpenQuenda", &menu, [&sections] { sections.OpenQuenda(); });
  button(s, "OpenARCamera", &menu, [&sections] { sections.OpenARCamera(); });
  // On to the AR scanning screen, which recognises logos from its first frame: the image tracker
  // this menu stopped at creation runs again.
  button(s, "GoToScan", &menu, [&s] {
    // Either lookup may give null; the scanning screen is then loaded all the same, without a
    // tracker start.
    if (ar::ArEngine* arEngine = ar::ArEngine::of(s.engine()))
      if (ar::ImageTracker* tracker = arEngine->imageTracker()) tracker->start();
    s.engine().loadScene(kArScanningScene);
  });
  button(s, "ReturnToMenu", &canvas, [&sections] { sections.ReturnToMenu(); });
  // The actions drawer of the menu, opened and closed by the menu's tween: the video, settings
  // and questions.
  GameObject& actionsMenu = object(s, "actionsMenu", &menu, false);
  button(s, "OpenVideo", &actionsMenu, [&sections] { sections.OpenVideo(); });
  // The fair's video: the player panel opens and the video is fetched once, then played.
  GameObject& videoControl = button(
      s, "showVideoPlayer", &actionsMenu,
      [&s] { s.findIncludingHidden("videoPlayer")->setActive(true); }, true, "DownloadVideoPath");
  // A second binding on the same button, so one touch both opens the panel and asks for the video.
  // The address is copied into the press because config is only a reference, which may be gone
  // once the builder has returned.
  videoControl.getComponent<engine::Button>()->bind(
      "DownloadVideoPath",
      [&download, address = config.video] { download.DownloadVideoPath(address); });
  button(s, "OpenAjustes", &actionsMenu, [&options] { options.OpenAjustes(); });
  button(s, "OpenDudas", &actionsMenu, [&options] { options.OpenDudas(); });

  GameObject& tarvo = panel(s, "tarvo", &canvas, "Tarvo");
  button(s, "CloseTarvo", &tarvo, [&sections] { sections.CloseTarvo(); });
  GameObject& mirel = panel(s, "mirel", &canvas, "Mirel");
  button(s, "CloseMirel", &mirel, [&sections] { sections.CloseMirel(); });
  GameObject& quenda = panel(s, "quenda", &canvas, "Quenda");
  button(s, "CloseQuenda", &quenda, [&sections] { sections.CloseQuenda(); });
  GameObject& videoPlayer = panel(s, "videoPlayer", &canvas, "Video");
  GameObject& myVideo = object(s, "myVideo", &videoPlayer);
  download.myVideo = &myVideo.addComponent<engine::VideoPlayer>();
  download.txtDownload = &label(s, "txtDownload", &videoPlayer);
  download.loaderImage = &image(s, "loaderImage", &videoPlayer, false).gameObject();
  // Playback stops before the panel is hidden, so the video does not run on behind a closed panel.
  button(s, "CloseVideo", &videoPlayer, [&videoPlayer, &download] {
    download.myVideo->Stop();
    videoPlayer.setActive(false);
  });

  // The manual, questions, settings and terms panels.
  GameObject& manual = panel(s, "manual", &canvas, "Manual");
  button(s, "CloseManual", &manual, [&solva] { solva.CloseManual(); });
  GameObject& dudas = panel(s, "dudas", &canvas, "Preguntas frecuentes");
  button(s, "CloseDudas", &dudas, [&options] { options.CloseDudas(); });
  GameObject& ajustes = panel(s, "ajustes", &canvas, "Ajustes");
  button(s, "OpenTerminos", &ajustes, [&solva] { solva.OpenTerminos(); });
  button(s, "CloseAjustes", &ajustes, [&options] { options.CloseAjustes(); });
  // The terms panel is a child of the settings panel, not of the canvas: it covers the settings it
  // was opened from, and the layout looks for it under Canvas/ajustes/terminos.
  GameObject& terminos = panel(s, "terminos", &ajustes, "Términos y condiciones");
  button(s, "CloseTerminos", &terminos, [&solva] { solva.CloseTerminos(); });

  // The fair's more-information page.
  GameObject& moreInfo = object(s, "moreInfo", &canvas);
  auto& more = moreInfo.addComponent<app::MoreInfo>();
  // The page object is shown from the start but its button is not; MoreInfo receives the button
  // and the address just below.
  GameObject& thisButton = button(
      s, "GoToMore", &moreInfo, [&more] { more.GoToMore(); }, false, "thisButton");
  more.thisButton = &thisButton;
  more.url = config.moreInfo;

  sections.tarvo = &tarvo;
  sections.mirel = &mirel;
  sections.quenda = &quenda;
  sections.menu = &menu;
  sections.videoPlayer = &videoPlayer;
  sections.backGround = &backGround;
  sections.Logo = &logo;
  // The heights differ by one pixel so that the logo's current picture can be told by size: 400 by
  // 102 is Mirel, 400 by 103 is Quenda.
  sections.SpriteSolva = picture("Solva", 400, 100, {30, 30, 30, 255});
  sections.SpriteTarvo = picture("Tarvo", 400, 101, {200, 60, 40, 255});
  sections.SpriteMirel = picture("Mirel", 400, 102, {40, 160, 60, 255});
  sections.SpriteQuenda = picture("Quenda", 400, 103, {40, 60, 200, 255});
  logo.setSprite(sections.SpriteSolva);
  sections.menuButton = &menuButton;
  sections.actionsMenuButton = &actionsMenuButton;
  sections.blackBack = &blackBack;
  sections.menuTween = &tween;
  // The header's toggle press was bound before this target was set, which works because it holds
  // the tween by reference.
  tween.target = &actionsMenu;

  // The questions and settings panels are held by both solva and options, so a change of either
  // panel has to reach both components.
  solva.manual = &manual;
  solva.dudas = &dudas;
  solva.ajustes = &ajustes;
  solva.terminos = &terminos;
  options.ajsutes = &ajustes;
  options.dudas = &dudas;
  // Names and parents given above form the layout's paths, such as
  // Canvas/menu/actionsMenu/OpenVideo. It passes over a path it cannot find, so a renamed object
  // goes unplaced without an error.
  layOutSectionsMenuScene(s);
}

}  // namespace scenes
