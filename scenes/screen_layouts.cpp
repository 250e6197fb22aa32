#include "scenes/screen_layouts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/sprite.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/horizontal_layout_group.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_transform.h"

namespace scenes {

namespace {

using engine::Color;
using engine::GameObject;
using engine::Vec2;

constexpr Color kPanel{0.08f, 0.09f, 0.11f, 0.82f};
constexpr Color kAccent{0.0f, 0.62f, 0.86f, 1};
constexpr Color kControl{0.2f, 0.22f, 0.26f, 1};
constexpr Color kCard{0.97f, 0.97f, 0.97f, 1};
constexpr Color kHidden{0, 0, 0, 0};

// A white ring on transparent, for progress and waiting indicators.
std::shared_ptr<engine::Sprite> ringSprite() {
  constexpr int kSide = 128;
  auto texture = engine::Texture::create(kSide, kSide);
  texture->setName("ring");
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const double dx = (x + 0.5) / (kSide / 2.0) - 1, dy = (y + 0.5) / (kSide / 2.0) - 1;
      const double r = std::sqrt(dx * dx + dy * dy);
      // Soft edges over about one pixel at each rim.
      const double edge = std::min((1 - r) * kSide / 2, (r - 0.72) * kSide / 2);
      const auto alpha = static_cast<std::uint8_t>(std::clamp(edge, 0.0, 1.0) * 255);
      texture->setPixel(x, y, {255, 255, 255, alpha});
    }
  return engine::Sprite::ofWholeTexture(texture);
}

// A 1 × 1 plane facing the camera (+Z), its picture upright.
std::shared_ptr<engine::Mesh> planeMesh() {
  auto mesh = std::make_shared<engine::Mesh>("Plane");
  mesh->positions = {{-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, -0.5f, 0}};
  mesh->normals.assign(4, {0, 0, 1});
  mesh->uv0 = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  mesh->indices = {0, 1, 2, 0, 2, 3};
  mesh->recalculateBounds();
  return mesh;
}

// The AR camera's view: a main camera on ARCamera, and until a camera pipeline gives the target
// its pose, the pose a logo held in front of the phone has: 1.6 ahead, facing the camera. The
// 2D image plane gets a plane to draw on when nothing else gave it a mesh.
void placeArView(engine::Scene& s) {
  if (GameObject* camera = s.findIncludingHidden("ARCamera");
      camera && !camera->getComponent<engine::Camera>())
    camera->addComponent<engine::Camera>();
  if (GameObject* target = s.findIncludingHidden("CloudTarget"))
    target->localPosition = {0, 0.1f, -1.6f};
  if (GameObject* plane = s.findIncludingHidden("CloudTarget/ImageD"))
    if (auto* renderer = plane->getComponent<engine::MeshRenderer>(); renderer && !renderer->mesh())
      renderer->setMesh(planeMesh());
}

class Layout {
 public:
  explicit Layout(engine::Scene& s) : s_(s) {}

  // Places the object (by path) when the scene has it; returns it or nullptr.
  GameObject* place(const char* path, Vec2 position, Vec2 size, Vec2 anchor = {0.5f, 0.5f}) {
    GameObject* o = s_.findIncludingHidden(path);
    if (!o) return nullptr;
    auto* t = o->getComponent<engine::RectTransform>();
    if (!t) t = &o->addComponent<engine::RectTransform>();
    t->anchoredPosition = position;
    t->sizeDelta = size;
    t->anchorMin = anchor;
    t->anchorMax = anchor;
    return o;
  }
  // The object covers its parent (panels, containers).
  GameObject* stretch(const char* path) {
    GameObject* o = s_.findIncludingHidden(path);
    if (o) stretchObject(*o);
    return o;
  }
  static void stretchObject(GameObject& o) {
    auto* t = o.getComponent<engine::RectTransform>();
    if (!t) t = &o.addComponent<engine::RectTransform>();
    t->stretchOverParent();
  }
  void color(const char* path, Color c) {
    if (GameObject* o = s_.findIncludingHidden(path))
      if (auto* image = o->getComponent<engine::Image>()) image->setColor(c);
  }
  void text(const char* path, int size, Color c, bool bold = false) {
    if (GameObject* o = s_.findIncludingHidden(path))
      if (auto* label = o->getComponent<engine::Label>()) {
        label->fontSize = size;
        label->setColor(c);
        label->bold = bold;
      }
  }
  // A button's caption, drawn on the button itself.
  void button(const char* path, Vec2 position, Vec2 size, const char* caption, Color back,
              Vec2 anchor = {0.5f, 0.5f}, Color ink = Color::white) {
    GameObject* o = place(path, position, size, anchor);
    if (!o) return;
    color(path, back);
    if (!caption) return;
    auto* label = o->getComponent<engine::Label>();
    // A caption the scene gave as a child label covers the button instead.
    for (const auto& child : o->children())
      if (auto* own = child->getComponent<engine::Label>(); own && !label) {
        stretchObject(*child);
        label = own;
      }
    if (!label) label = &o->addComponent<engine::Label>(caption);
    label->fontSize = 40;
    label->setColor(ink);
    label->bold = true;
  }
  // A panel over its parent with a dark background: its buttons in a column from the top,
  // captioned with their names when they have no text, its pictures above and its texts between.
  void panel(const char* path, Color back = kPanel) {
    GameObject* o = stretch(path);
    if (!o) return;
    if (!o->getComponent<engine::Image>() && !o->getComponent<engine::RawImage>())
      o->addComponent<engine::Image>().setColor(back);
    else if (auto* image = o->getComponent<engine::Image>(); image && !image->sprite())
      image->setColor(back);
    float buttonY = -260, pictureY = -520, textY = 200;
    for (const auto& child : o->children()) {
      GameObject& c = *child;
      if (c.getComponent<engine::RectTransform>()) continue;
      const std::string p = std::string(path) + "/" + c.name();
      if (c.getComponent<engine::Button>()) {
        const bool closes = c.name().rfind("Close", 0) == 0 || c.name().rfind("CLose", 0) == 0;
        if (closes) {
          button(p.c_str(), {-100, -100}, {140, 140}, "\u2715", kPanel, {1, 1});
        } else {
          button(p.c_str(), {0, buttonY}, {800, 110}, c.name().c_str(), kAccent, {0.5f, 1});
          buttonY -= 130;
        }
      } else if (c.getComponent<engine::Label>()) {
        place(p.c_str(), {0, textY}, {900, 300});
        text(p.c_str(), 40, Color::white);
        textY -= 320;
      } else if (c.getComponent<engine::Image>() || c.getComponent<engine::RawImage>()) {
        place(p.c_str(), {0, pictureY}, {900, 700}, {0.5f, 1});
        pictureY -= 20;
      }
    }
  }
  // The buttons among the object's children in a column from `top` (reference pixels below the
  // parent's top), captioned with their names when they have no text.
  void column(const char* path, float top, Color back = kAccent) {
    GameObject* o = s_.findIncludingHidden(path);
    if (!o) return;
    for (const auto& child : o->children())
      if (child->getComponent<engine::Button>()) {
        const std::string p = std::string(path) + "/" + child->name();
        button(p.c_str(), {0, top}, {820, 120}, child->name().c_str(), back, {0.5f, 1});
        top -= 140;
      }
  }
  void ring(const char* path, Vec2 position, float side, Color c, bool filled) {
    GameObject* o = place(path, position, {side, side});
    if (!o) return;
    if (auto* image = o->getComponent<engine::Image>()) {
      image->setSprite(ring_);
      image->setColor(c);
      image->type = filled ? engine::Image::Type::Filled : engine::Image::Type::Simple;
    }
  }

 private:
  engine::Scene& s_;
  std::shared_ptr<engine::Sprite> ring_ = ringSprite();
};

// The article card over the code scanner: the picture (or the open table) in the upper half, the
// six tables' buttons in one row under it, the picture's controls under those and the close
// button in the corner. Placed before the card's panel, which then leaves these alone.
void layOutArticleCard(Layout& l) {
  // The table panel reaches below the picture, so its more-information button covers nothing.
  const Vec2 picture{0, 340}, pictureSize{900, 560};
  l.place("qrCanvas/ContentProduct/Logo/center", picture, pictureSize);
  l.ring("qrCanvas/ContentProduct/Logo/logoLoader", picture, 180, kAccent, false);
  l.place("qrCanvas/ContentProduct/imageTable", picture, pictureSize);
  l.stretch("qrCanvas/ContentProduct/imageTable/imgNutriTable");
  l.place("qrCanvas/ContentProduct/nutriTable", {0, 270}, {900, 700});
  l.ring("qrCanvas/ContentProduct/nutriTable/loading", {0, 70}, 180, kAccent, false);
  l.place("qrCanvas/ContentProduct/nutriTable/txtLoading", {0, 70}, {400, 100});
  l.text("qrCanvas/ContentProduct/nutriTable/txtLoading", 40, Color::white, true);
  l.button("qrCanvas/ContentProduct/nutriTable/CloseNutriInfo", {-55, -55}, {90, 90}, "\u2715",
           kPanel, {1, 1});
  l.stretch("qrCanvas/ContentProduct/nutriTable/moreInfo");
  l.button("qrCanvas/ContentProduct/nutriTable/moreInfo/GoToMore", {0, 70}, {560, 110},
           "M\u00E1s informaci\u00F3n", kAccent, {0.5f, 0});

  // The row lays its buttons out itself: equal cells over its width, a little apart.
  if (GameObject* row =
          l.place("qrCanvas/ContentProduct/horizontalLayoutGroup", {0, -175}, {1060, 150}))
    if (auto* group = row->getComponent<engine::HorizontalLayoutGroup>()) group->spacing = 8;
  const struct {
    const char* control;
    const char* caption;
  } tables[] = {{"ShowTableNutr", "Nutrici\u00F3n"}, {"ShowTableResp", "Social"},
                {"ShowTableMA", "Ambiente"},         {"ShowTableIN", "Ingredientes"},
                {"ShowTableEM", "Empresa"},          {"ShowTableCI", "Conservaci\u00F3n"}};
  for (const auto& table : tables) {
    const std::string path =
        std::string("qrCanvas/ContentProduct/horizontalLayoutGroup/") + table.control;
    l.button(path.c_str(), {0, 0}, {0, 0}, table.caption, kAccent);
    l.text(path.c_str(), 20, Color::white, true);
  }

  const struct {
    const char* control;
    const char* caption;
    float x;
  } controls[] = {{"ShowLogo", "Ver foto", -390},
                  {"HideLogo", "Ocultar foto", -130},
                  {"MaximizeImageTable", "Ampliar", 130},
                  {"CLoseTablesContent", "Cerrar tabla", 390}};
  for (const auto& c : controls) {
    const std::string path = std::string("qrCanvas/ContentProduct/") + c.control;
    l.button(path.c_str(), {c.x, -345}, {240, 120}, c.caption, kControl);
    l.text(path.c_str(), 30, Color::white, true);
  }
  // The card's message closes from a button of its own low on the screen: the panels' corner
  // is under the header's logo, which takes the touch.
  for (const char* close :
       {"qrCanvas/ContentProduct/message/CloseMessage", "qrCanvas/qrScanner/message/CloseMessage"})
    l.button(close, {0, 420}, {400, 120}, "Cerrar", kAccent, {0.5f, 0});
  l.button("qrCanvas/ContentProduct/CLoseTables", {-90, -250}, {140, 140}, "\u2715", kControl,
           {1, 1});
}

}  // namespace

void layOutArScanningScene(engine::Scene& s) {
  placeArView(s);
  Layout l(s);
  const Vec2 bottom{0.5f, 0}, top{0.5f, 1}, topLeft{0, 1}, topRight{1, 1};
  const Vec2 bottomLeft{0, 0}, bottomRight{1, 0};

  for (const char* container : {"BG", "containerBtnTest", "containerStandVirtual", "serverButtons",
                                "safeArea", "screenProducts", "bgPreview", "bgPreviewBC"})
    l.stretch(container);
  l.stretch("BG/bgTxtScan/txtScan");
  l.stretch("loader/txtLoader");
  l.stretch("messageNoInternet/txtNoInternet");

  // The scan hint and the screen's controls.
  l.place("BG/bgTxtScan", {0, 330}, {980, 200}, bottom);
  l.color("BG/bgTxtScan", kPanel);
  l.text("BG/bgTxtScan/txtScan", 42, Color::white);
  l.place("BG/scanLine", {0, 0}, {900, 6});
  l.color("BG/scanLine", {0.2f, 0.85f, 1, 0.85f});
  l.button("BG/ClickOnScreenToScan", {0, 0}, {1080, 1920}, nullptr, kHidden);
  l.stretch("BG/ClickOnScreenToScan");
  for (const char* hiddenControl :
       {"BG/StopToScanTracking", "BG/ChangeMessage", "BG/EraeList", "BG/ResetAr", "BG/OnReset"})
    l.button(hiddenControl, {0, 0}, {0, 0}, nullptr, kHidden);
  l.button("BG/ResetScan", {110, -250}, {140, 140}, "\u21BB", kPanel, topLeft);
  l.button("BG/btnCloseTarget", {270, -250}, {140, 140}, "\u2715", kPanel, topLeft);
  l.button("BG/btnClose", {-270, -250}, {140, 140}, "\u2715", kPanel, topRight);
  l.button("BG/btnScan", {0, 110}, {520, 130}, "Escanear", kAccent, bottom);
  l.button("BG/btnScreenshot", {-150, 110}, {220, 130}, "Foto", kPanel, bottomRight);
  l.button("BG/btnProducts", {150, 110}, {260, 130}, "Productos", kPanel, bottomLeft);

  // The header over the screen: the menu button, the title and the scan mode's logo.
  l.place("headerCanvas/btnMenu", {90, -90}, {130, 130}, topLeft);
  l.button("headerCanvas/btnMenu", {90, -90}, {130, 130}, "\u2630", kPanel, topLeft);
  l.place("headerCanvas/txtTitle", {0, -90}, {600, 110}, top);
  l.text("headerCanvas/txtTitle", 44, Color::white, true);
  for (const char* logo : {"headerCanvas/arLogo", "headerCanvas/qrLogo", "headerCanvas/bcLogo"})
    l.place(logo, {-90, -90}, {110, 110}, topRight);

  // The first-run walkthrough over everything: its page, next and skip.
  l.panel("cnv/walkTrought", {0.05f, 0.06f, 0.08f, 1});
  l.place("cnv/walkTrought/imgTuto", {0, -820}, {1080, 1600}, top);
  l.button("cnv/walkTrought/btnNext", {-200, 120}, {340, 130}, "Siguiente", kAccent, bottomRight);
  l.button("cnv/walkTrought/Omitir", {200, 120}, {340, 130}, "Omitir", kPanel, bottomLeft);

  layOutArticleCard(l);

  // The panels of the menu layer, the code scanner and the article card.
  l.stretch("Canvas/MenuLayer");
  for (const char* p :
       {"Canvas/MenuLayer/menuContent", "Canvas/MenuLayer/instructions",
        "Canvas/MenuLayer/settings", "Canvas/MenuLayer/settings/terminosYCondiciones",
        "Canvas/MenuLayer/questions", "Canvas/MenuLayer/miPerfil", "Canvas/MenuLayer/borrarCache",
        "qrCanvas/qrScanner", "qrCanvas/ContentProduct", "qrCanvas/ContentProduct/message",
        "qrCanvas/qrScanner/message"})
    l.panel(p);
  // The card is a sheet of its own: the scanner's controls under it do not show through.
  l.color("qrCanvas/ContentProduct", {kPanel.r, kPanel.g, kPanel.b, 1});
  l.ring("Canvas/MenuLayer/loaderAnim", {0, 0}, 260, kAccent, false);
  l.stretch("Canvas/MenuLayer/loaderAnim/txtLoader");
  l.stretch("qrCanvas");
  l.button("BG/btnRealoadScan", {-110, -250}, {140, 140}, "\u21BB", kPanel, topRight);

  // Indicators.
  l.ring("loader", {0, 0}, 320, kAccent, true);
  l.text("loader/txtLoader", 48, Color::white, true);
  l.ring("loaderWaiting", {0, 0}, 220, {1, 1, 1, 0.8f}, false);
  l.ring("loaderClickWait", {0, 0}, 220, {1, 1, 1, 0.8f}, false);
  l.ring("logoLoader", {0, -300}, 180, kAccent, false);
  l.ring("LoaderTargetMarkless", {0, -300}, 180, kAccent, false);
  l.place("downloadProgress", {0, -230}, {900, 80});
  l.text("downloadProgress", 40, Color::white);
  l.place("cloudTargetInfo", {0, -420}, {1000, 90}, top);
  l.text("cloudTargetInfo", 34, Color::white);
  l.place("CloudActivityIcon", {-60, -360}, {40, 40}, topRight);
  l.color("CloudActivityIcon", kAccent);
  l.place("CloudIdleIcon", {-120, -360}, {40, 40}, topRight);

  // The fair's server buttons: a row under the top controls.
  float x = -330;
  for (const char* logo :
       {"serverButtons/btnLogo1", "serverButtons/btnLogo2", "serverButtons/btnLogo3"}) {
    l.place(logo, {x, -400}, {0, 0}, top);
    x += 330;
  }

  // Panels.
  l.place("MessageGO", {0, 0}, {920, 560});
  l.color("MessageGO", kCard);
  if (auto* panel = s.findIncludingHidden("MessageGO");
      panel && !panel->getComponent<engine::Image>())
    panel->addComponent<engine::Image>().setColor(kCard);
  l.place("MessageGO/txtMessage", {0, 60}, {820, 340});
  l.text("MessageGO/txtMessage", 44, {0.1f, 0.1f, 0.12f, 1});
  l.button("MessageGO/CloseMessageGO", {0, 90}, {400, 120}, "Cerrar", kAccent, bottom);
  l.place("messageNoInternet", {0, 500}, {920, 160});
  if (auto* notice = s.findIncludingHidden("messageNoInternet");
      notice && !notice->getComponent<engine::Image>())
    notice->addComponent<engine::Image>().setColor(kPanel);
  l.text("messageNoInternet/txtNoInternet", 38, Color::white);

  l.place("standCanvas", {0, 200}, {900, 700});
  l.place("standCanvas/virtualStandImg", {0, 0}, {900, 600});
  l.button("standCanvas/CloseCanvas", {-40, -40}, {100, 100}, "\u2715", kPanel, topRight);

  if (auto* panel = s.findIncludingHidden("screenProducts");
      panel && !panel->getComponent<engine::Image>())
    panel->addComponent<engine::Image>().setColor({0.12f, 0.13f, 0.15f, 1});
  l.place("screenProducts/productImage", {0, 150}, {860, 860});
  l.place("screenProducts/txtProductName", {0, -400}, {900, 120});
  l.text("screenProducts/txtProductName", 48, Color::white, true);
  l.button("screenProducts/btnPrevProduct", {-380, -620}, {200, 140}, "\u25C0", kAccent);
  l.button("screenProducts/btnNextProduct", {380, -620}, {200, 140}, "\u25B6", kAccent);
  l.button("screenProducts/CloseProductsScreen", {-110, -110}, {140, 140}, "\u2715", kPanel,
           topRight);

  l.place("standVritual", {0, -600}, {300, 200});
  for (const char* panel : {"bgPreview", "bgPreviewBC"}) {
    if (auto* o = s.findIncludingHidden(panel); o && !o->getComponent<engine::Image>())
      o->addComponent<engine::Image>().setColor({0, 0, 0, 0.9f});
  }
  for (const char* picture : {"bgPreview/previewScreenshot", "bgPreviewBC/previewScreenshotCB"})
    l.place(picture, {0, 120}, {810, 1440});
  for (const char* share : {"bgPreview/Share", "bgPreviewBC/Share"})
    l.button(share, {-220, 140}, {380, 130}, "Compartir", kAccent, bottom);
  for (const char* close : {"bgPreview/ClosePreview", "bgPreviewBC/ClosePreview"})
    l.button(close, {220, 140}, {380, 130}, "Cerrar", kPanel, bottom);
}

void layOutStartScreenScene(engine::Scene& s) {
  Layout l(s);
  l.stretch("Canvas/splash");
  l.place("Canvas/txtTouch", {0, 260}, {900, 160}, {0.5f, 0});
  l.text("Canvas/txtTouch", 48, Color::white, true);
  l.button("Canvas/OnClickScreen", {0, 0}, {0, 0}, nullptr, kHidden);
  l.stretch("Canvas/OnClickScreen");
  l.ring("Canvas/loader", {0, 0}, 260, kAccent, false);
  l.place("Canvas/loader/txtLoading", {0, -200}, {800, 90});
  l.text("Canvas/loader/txtLoading", 40, Color::white);
  l.panel("Canvas/emercengyMessage", kCard);
  l.text("Canvas/emercengyMessage/txtEmergency", 44, {0.1f, 0.1f, 0.12f, 1});
}

void layOutSectionsMenuScene(engine::Scene& s) {
  Layout l(s);
  const Vec2 topLeft{0, 1}, topRight{1, 1};
  l.stretch("Canvas/blackBack");
  l.color("Canvas/blackBack", Color::black);
  l.stretch("Canvas/backGround");
  l.stretch("Canvas/SectionsMenu");
  l.stretch("Canvas/header");
  l.place("Canvas/header/Logo", {0, -100}, {420, 150}, {0.5f, 1});
  l.button("Canvas/header/menuButton", {90, -100}, {130, 130}, "\u2630", kPanel, topLeft);
  l.button("Canvas/header/actionsMenuButton", {-90, -100}, {130, 130}, "\u22EE", kPanel, topRight);
  l.button("Canvas/ReturnToMenu", {90, -260}, {130, 130}, "\u2190", kPanel, topLeft);
  l.stretch("Canvas/menu");
  l.column("Canvas/menu", -1160);
  l.place("Canvas/menu/actionsMenu", {-270, -520}, {540, 640}, topRight);
  if (auto* menu = s.findIncludingHidden("Canvas/menu/actionsMenu");
      menu && !menu->getComponent<engine::Image>())
    menu->addComponent<engine::Image>().setColor(kPanel);
  float y = -90;
  for (const char* action :
       {"Canvas/menu/actionsMenu/OpenVideo", "Canvas/menu/actionsMenu/DownloadVideoPath",
        "Canvas/menu/actionsMenu/OpenAjustes", "Canvas/menu/actionsMenu/OpenDudas"}) {
    const char* name = std::strrchr(action, '/') + 1;
    l.button(action, {0, y}, {500, 120}, name, kAccent, {0.5f, 1});
    y -= 145;
  }
  for (const char* p :
       {"Canvas/tarvo", "Canvas/mirel", "Canvas/quenda", "Canvas/videoPlayer", "Canvas/manual",
        "Canvas/dudas", "Canvas/ajustes", "Canvas/ajustes/terminos"})
    l.panel(p);
  l.place("Canvas/videoPlayer/myVideo", {0, 0}, {1000, 600});
  l.ring("Canvas/videoPlayer/loaderImage", {0, -450}, 200, kAccent, false);
  l.stretch("Canvas/moreInfo");
  l.button("Canvas/moreInfo/thisButton", {0, 120}, {600, 120}, "M\u00E1s informaci\u00F3n", kAccent,
           {0.5f, 0});
}

}  // namespace scenes
