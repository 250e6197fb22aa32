/*
 * Builds two glTF models in code, a wine stand and a single bottle, each with the JSON settings
 * that tell the app how it may be handled. Small canvases are painted and encoded as textures,
 * textures go into materials, meshes are built from simple solids, and nodes place them under one
 * root. Node names are the link between the parts: the animation clips, the tappable boards and
 * the signs with links are all found by name. Noise comes from fixed seeds, so the models come out
 * the same each time.
 */
#include "tools/demo_models.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

#include "app/content/model_settings.h"
#include "tools/canvas.h"
#include "tools/gltf_writer.h"
#include "tools/rng.h"

namespace fairtools {

namespace {

using Json = nlohmann::ordered_json;
using Keys = app::ModelSettingsKeys;

// For the wood textures only; pictures with lettering are stored as PNG, which keeps their edges
// sharp.
constexpr int kJpegQuality = 85;

// sRGB byte colour to a linear glTF colour factor (white keeps a texture's own colours).
std::array<double, 4> white() {
  return {1, 1, 1, 1};
}
std::array<double, 4> linear(Rgb c) {
  // A power of 2.2 stands in for the exact sRGB curve: 255 gives 1 and 140 gives about 0.27.
  const auto f = [](std::uint8_t v) { return std::pow(v / 255.0, 2.2); };
  return {f(c.r), f(c.g), f(c.b), 1};
}

// A quaternion holds half the angle, hence 360 and not 180, in the order x, y, z, w. For 90
// degrees the half is 45, giving (0, 0.707, 0, 0.707).
Quatf about_y(double degrees) {
  const double h = degrees * std::numbers::pi / 360;
  return {0, static_cast<float>(std::sin(h)), 0, static_cast<float>(std::cos(h))};
}

// A box collider around a node's own box mesh of `size` (centred on the node).
Json box_collider(std::array<double, 3> size) {
  return {{"collider",
           {{"type", "box"}, {"center", {0.0, 0.0, 0.0}}, {"size", {size[0], size[1], size[2]}}}}};
}
// Lets one size serve both the mesh, in floats, and the collider, in doubles. Written to JSON from
// a float, 0.2 would come out as 0.20000000298023224.
Vec3f to_float(std::array<double, 3> v) {
  return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

// Wood: warm stripes with a little grain, tiled along u.
Canvas wood(std::uint64_t seed, Rgb base) {
  Canvas c(256, 256, base);
  Rng rng(seed);
  for (int x = 0; x < 256; ++x) {
    // Drawn once per column, so the shade holds from top to bottom and forms a stripe; the sine
    // adds slow waves across the stripes.
    const int shade = rng.range(-18, 18) + static_cast<int>(12 * std::sin(x * 0.21));
    for (int y = 0; y < 256; ++y) {
      const int grain = ((x * 7 + y * 3) % 23 == 0) ? -25 : 0;
      // Without the clamp a sum such as 260 would wrap round to 4 and leave a dark speck in a
      // light stripe.
      const auto ch = [&](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
      c.set(
          x, y,
          {ch(base.r + shade + grain), ch(base.g + shade + grain), ch(base.b + shade / 2 + grain)});
    }
  }
  return c;
}

// A barrel's staves with two iron hoops.
Canvas barrel() {
  Canvas c = wood(0xBA881, {150, 95, 55});
  // Sixteen staves of 16 pixels, each starting with a dark gap 2 pixels wide. The hoops are
  // painted afterwards so that they cover the gaps.
  for (int x = 0; x < 256; x += 16) c.fill_rect(x, 0, 2, 256, {90, 55, 30});
  for (int y : {40, 200}) c.fill_rect(0, y, 256, 18, {60, 60, 66});
  return c;
}

// A round board with its number and a word, in the cellar's colours.
Canvas board(const FontSet& fonts, const std::string& number, const std::string& word, Rgb accent) {
  Canvas c(256, 256, {250, 240, 220});
  c.ring(128, 128, 124, 112, accent);
  c.fill_circle(128, 100, 62, accent);
  fonts.sans_bold.draw_centred(c, 128, 130, number, 84, {255, 255, 255});
  // The size is fitted to the word, as "Gran Reserva" is much longer than "Crianza" and has to
  // stay inside the ring.
  const double px = fonts.sans_bold.fit(word, 30, 160);
  fonts.sans_bold.draw_centred(c, 128, 200, word, px, accent);
  return c;
}

// A sign with two lines of text.
Canvas sign(const FontSet& fonts, const std::string& top, const std::string& bottom, Rgb accent) {
  Canvas c(512, 256, accent);
  c.frame_rect(8, 8, 496, 240, 10, {250, 240, 220});
  fonts.sans_bold.draw_centred(c, 256, 110, top, fonts.sans_bold.fit(top, 70, 440),
                               {255, 255, 255});
  fonts.sans.draw_centred(c, 256, 200, bottom, fonts.sans.fit(bottom, 44, 440), {250, 240, 220});
  return c;
}

// A bottle's label, wrapped once around it.
Canvas label(const FontSet& fonts, Rgb accent) {
  // The two texts are centred at 128 and 384, a quarter and three quarters of the width, so they
  // end up on opposite sides of the bottle.
  Canvas c(512, 128, {245, 235, 210});
  c.fill_rect(0, 0, 512, 14, accent);
  c.fill_rect(0, 114, 512, 14, accent);
  fonts.serif_bold.draw_centred(c, 128, 80, "Río Ebro", 44, accent);
  fonts.sans.draw_centred(c, 384, 78, "Crianza 2019", 34, {60, 40, 30});
  return c;
}

// A wine bottle's outline, bottom to top: (radius, height).
std::vector<std::array<float, 2>> bottle_profile(float r, float h, int rows) {
  // The outline starts and ends on the axis, with radius 0, which closes the foot and the top. In
  // between come rows + 1 points at even heights.
  std::vector<std::array<float, 2>> p{{0, 0}};
  for (int i = 0; i <= rows; ++i) {
    const float t = static_cast<float>(i) / rows;  // 0 at the foot, 1 at the lip
    float radius;
    if (t < 0.62f) {
      radius = r;  // body
    } else if (t < 0.8f) {
      // Here s runs from 0 to 1 and the slope is zero at both ends, so body and neck join without
      // a crease. Halfway, at s = 0.5, the radius is 0.66 r.
      const float s = (t - 0.62f) / 0.18f;  // shoulder: a smooth step down to the neck
      radius = r - (r - 0.32f * r) * (3 * s * s - 2 * s * s * s);
    } else {
      // The wider lip needs a row above 0.96 of the height. With 20 rows only the last one
      // qualifies, and with 32 rows the last two do, since 31/32 is about 0.969.
      radius = 0.32f * r + (t > 0.96f ? 0.06f * r : 0.0f);  // neck and lip
    }
    p.push_back({radius, t * h});
  }
  p.push_back({0, h});
  return p;
}

std::string text(const Json& j) {
  return j.dump(2) + "\n";
}

}  // namespace

// Everything is placed in the root's space, with the platform at the origin and the props raised
// by its height of 0.05. The two page addresses are stored in the settings as given.
DemoModel stand_model(const FontSet& fonts, const std::string& wines_page,
                      const std::string& shop_page) {
  const Rgb wine{140, 20, 50};
  GltfWriter gltf;
  const int m_wood = gltf.addMaterial(
      "Tarima", white(),
      gltf.addTexture("tarima", wood(0x7A81, {170, 120, 75}).encode_jpeg(kJpegQuality),
                      "image/jpeg"));
  const int m_barrel = gltf.addMaterial(
      "Barrica", white(),
      gltf.addTexture("barrica", barrel().encode_jpeg(kJpegQuality), "image/jpeg"));
  const int m_glass = gltf.addMaterial("Vidrio", linear({30, 70, 40}), std::nullopt, 0.2);
  const int m_label =
      gltf.addMaterial("Etiqueta", white(),
                       gltf.addTexture("etiqueta", label(fonts, wine).encode_png(), "image/png"));
  const int m_grape = gltf.addMaterial("Uva", linear({80, 30, 90}), std::nullopt, 0.4);

  // The root carries the animator: "Value" 1, 2, 3 plays the animation of board 1, 2, 3.
  Json animator = {{"animator",
                    {{"parameter", app::ModelParts::kAnimatorParameter},
                     {"clips", {{"1", "Logo1Salta"}, {"2", "Logo2Gira"}, {"3", "Logo3Late"}}}}}};
  // The root is added first because children refer to their parent by the index that addNode
  // returns. The clip names in its animator must match the addChannel names below.
  const int root = gltf.addNode({.name = "Bodega", .extras = animator});

  MeshBuilder platform;
  platform.cylinder({0, 0, 0}, 0.5f, 0.05f, 96);
  const int tarima = gltf.addNode(
      {.name = "Tarima", .parent = root, .mesh = gltf.addMesh("Tarima", platform, m_wood)});
  // Posts that hold the boards, under the platform so the model's root keeps only parts and
  // props as direct children.
  MeshBuilder posts;
  // The x and z positions repeat those of the boards, -0.26, 0 and 0.26 at z = -0.3, so both have
  // to move together.
  for (int i = 0; i < 3; ++i) posts.cylinder({-0.26f + 0.26f * i, 0.05f, -0.3f}, 0.012f, 0.45f, 16);
  gltf.addNode(
      {.name = "Postes", .parent = tarima, .mesh = gltf.addMesh("Postes", posts, m_barrel)});

  MeshBuilder cask;
  std::vector<std::array<float, 2>> staves{{0, 0}};
  for (int i = 0; i <= 16; ++i) {
    const float t = i / 16.0f;
    // Half a sine wave gives the belly: radius 0.13 at both ends and 0.165 at half height. The
    // points on the axis before and after the loop close the ends.
    staves.push_back(
        {0.13f + 0.035f * static_cast<float>(std::sin(std::numbers::pi * t)), 0.36f * t});
  }
  staves.push_back({0, 0.36f});
  cask.lathe({0, 0, 0}, staves, 64);
  gltf.addNode({.name = "Barrica",
                .parent = root,
                .mesh = gltf.addMesh("Barrica", cask, m_barrel),
                .translation = {0, 0.05f, -0.12f}});

  for (int b = 0; b < 2; ++b) {
    MeshBuilder glass;
    glass.lathe({0, 0, 0}, bottle_profile(0.035f, 0.3f, 20), 32);
    MeshBuilder band;
    // The label lies just outside the glass, 0.0362 against 0.035, so the two surfaces do not
    // flicker through each other. It ends at 0.15, below the shoulder, which starts at 0.62 x 0.3
    // = 0.186.
    band.lathe({0, 0, 0}, {{0.0362f, 0.06f}, {0.0362f, 0.15f}}, 32);
    const std::string name = b == 0 ? "Botella1" : "Botella2";
    const int bottle =
        gltf.addNode({.name = name,
                      .parent = root,
                      .mesh = gltf.addMesh(name, glass, m_glass),
                      .translation = {b == 0 ? 0.22f : 0.3f, 0.05f, 0.1f - 0.08f * b}});
    // As a child of the bottle the label needs no translation of its own.
    gltf.addNode({.name = name + "Etiqueta",
                  .parent = bottle,
                  .mesh = gltf.addMesh(name + "Etiqueta", band, m_label)});
  }

  MeshBuilder grapes;
  Rng rng(0x6A9E);
  // Rows of 4, 3, 2 and 1 make ten grapes, narrowing downwards. Subtracting half the row's width
  // centres each row, so the first runs from -0.048 to 0.048 before the small random shift.
  for (int row = 0, n = 0; row < 4; ++row)
    for (int i = 0; i < 4 - row; ++i, ++n) {
      const float x = (i - (3 - row) / 2.0f) * 0.032f + static_cast<float>(rng.real(-0.004, 0.004));
      grapes.sphere({x, 0.11f - row * 0.028f, static_cast<float>(rng.real(-0.01, 0.01))}, 0.018f,
                    12, 8);
    }
  gltf.addNode({.name = "Racimo",
                .parent = root,
                .mesh = gltf.addMesh("Racimo", grapes, m_grape),
                .translation = {-0.28f, 0.05f, 0.12f}});

  // The boards: tappable, each with a box collider the size of its mesh and its own animation.
  const std::array<double, 3> board_size{0.2, 0.2, 0.025};
  const char* words[] = {"Crianza", "Reserva", "Gran Reserva"};
  // Keeps the node indices, which the animation channels below need as their targets.
  int boards[3];
  for (int i = 0; i < 3; ++i) {
    const std::string name = "Logo" + std::to_string(i + 1);
    MeshBuilder mesh;
    mesh.box({0, 0, 0}, to_float(board_size));
    // Each board has its own texture and therefore its own material.
    const int m = gltf.addMaterial(
        name, white(),
        gltf.addTexture(name, board(fonts, std::to_string(i + 1), words[i], wine).encode_png(),
                        "image/png"));
    boards[i] = gltf.addNode({.name = name,
                              .parent = root,
                              .mesh = gltf.addMesh(name, mesh, m),
                              .translation = {-0.26f + 0.26f * i, 0.55f, -0.3f},
                              .extras = box_collider(board_size)});
  }
  {  // Logo1 jumps, Logo2 turns once about its vertical axis, Logo3 pulses twice.
    // An animated translation replaces the node's own instead of adding to it, so the keys repeat
    // the resting place of the first board. If that board moves, these numbers must move too, or
    // it will leap away when tapped.
    const float x1 = -0.26f, y = 0.55f, z = -0.3f;
    gltf.addChannel("Logo1Salta", boards[0], "translation", {0, 0.2f, 0.4f, 0.6f, 0.8f},
                    {x1, y, z, x1, y + 0.12f, z, x1, y + 0.16f, z, x1, y + 0.12f, z, x1, y, z});
    // The turn is cut into steps of 45 degrees, nine keys over one second. Rotations are blended
    // along the shorter way, so keys at 0 and 360 degrees alone would show no movement.
    std::vector<float> times, turns;
    for (int k = 0; k <= 8; ++k) {
      times.push_back(k * 0.125f);
      const Quatf q = about_y(45.0 * k);
      turns.insert(turns.end(), q.begin(), q.end());
    }
    gltf.addChannel("Logo2Gira", boards[1], "rotation", times, turns);
    gltf.addChannel("Logo3Late", boards[2], "scale", {0, 0.2f, 0.4f, 0.6f, 0.8f},
                    {1, 1, 1, 1.3f, 1.3f, 1.3f, 1, 1, 1, 1.3f, 1.3f, 1.3f, 1, 1, 1});
  }

  // The signs: link parts, named so that link 4 and link 5 belong to them.
  const std::array<double, 3> sign_size{0.26, 0.13, 0.02};
  // The order counts: the first pair becomes Logo4 and opens the wines page, the second becomes
  // Logo5 and opens the shop page.
  const std::pair<const char*, const char*> signs[] = {{"Nuestros vinos", "Toque para ver"},
                                                       {"Tienda", "Compre en línea"}};
  for (int i = 0; i < 2; ++i) {
    const std::string name = "Logo" + std::to_string(4 + i);
    MeshBuilder mesh;
    mesh.box({0, 0, 0}, to_float(sign_size));
    const int m = gltf.addMaterial(
        name, white(),
        gltf.addTexture(name, sign(fonts, signs[i].first, signs[i].second, wine).encode_png(),
                        "image/png"));
    // The left sign turns by 20 degrees and the right one by -20, so both face slightly towards
    // the middle.
    gltf.addNode({.name = name,
                  .parent = root,
                  .mesh = gltf.addMesh(name, mesh, m),
                  .translation = {-0.16f + 0.32f * i, 0.22f, 0.38f},
                  .rotation = about_y(i == 0 ? 20 : -20),
                  .extras = box_collider(sign_size)});
  }

  // The address list goes by link number, not by its place among the colliders: three entries come
  // first, so wines_page is the fourth, for Logo4. The zoom speed is text here and a number in
  // bottle_model, so both forms occur in the settings.
  const Json settings = {
      {Keys::kZoomIsActive, true},
      {Keys::kZoomSpeed, "0.01"},
      {Keys::kRotateObjectWhitTouch, true},
      {Keys::kTouchRotateAxys, {{Keys::kX, false}, {Keys::kY, true}, {Keys::kZ, false}}},
      {Keys::kClickAssetBundle, true},
      {Keys::kClickThisObjectAndAnimate, {{Keys::kCollidersNames, {"Logo1", "Logo2", "Logo3"}}}},
      {Keys::kOpenUrl, true},
      {Keys::kUrlToOpen,
       {{Keys::kColliders, {"Logo4", "Logo5"}}, {Keys::kUrl, {"", "", "", wines_page, shop_page}}}},
      {Keys::kMainGameObject, "Model"},
  };
  return {"bodegas", gltf.glb(), text(settings), gltf.triangleCount()};
}

// A plain model to turn and zoom, with no colliders, animations or links. The profile is 1 high
// and each part is lowered by half of that, so the bottle turns about its middle and not its foot.
DemoModel bottle_model(const FontSet& fonts) {
  const Rgb wine{140, 20, 50};
  GltfWriter gltf;
  const int m_glass = gltf.addMaterial("Vidrio", linear({25, 60, 35}), std::nullopt, 0.15);
  const int m_label =
      gltf.addMaterial("Etiqueta", white(),
                       gltf.addTexture("etiqueta", label(fonts, wine).encode_png(), "image/png"));
  const int m_cap = gltf.addMaterial("Capsula", linear(wine), std::nullopt, 0.5);

  const int root = gltf.addNode({.name = "Botella"});
  MeshBuilder glass;
  glass.lathe({0, 0, 0}, bottle_profile(0.12f, 1.0f, 32), 48);
  gltf.addNode({.name = "Vidrio",
                .parent = root,
                .mesh = gltf.addMesh("Vidrio", glass, m_glass),
                .translation = {0, -0.5f, 0}});
  MeshBuilder band;
  // The radius of 0.1225 clears the glass at 0.12 even at the middle of its 64 flat sides, where
  // it is still about 0.1223. The label spans heights 0.18 to 0.48, all on the straight body.
  band.lathe({0, 0, 0}, {{0.1225f, 0.18f}, {0.1225f, 0.28f}, {0.1225f, 0.38f}, {0.1225f, 0.48f}},
             64);
  gltf.addNode({.name = "Etiqueta",
                .parent = root,
                .mesh = gltf.addMesh("Etiqueta", band, m_label),
                .translation = {0, -0.5f, 0}});
  MeshBuilder cap;
  // Its node sits at 0.4, which is 0.9 in the bottle's own profile and so on the neck.
  cap.cylinder({0, 0, 0}, 0.045f, 0.12f, 48);
  gltf.addNode({.name = "Capsula",
                .parent = root,
                .mesh = gltf.addMesh("Capsula", cap, m_cap),
                .translation = {0, 0.4f, 0}});

  // Tapping and links are switched off, in keeping with a model that has no part to tap. Unlike
  // the stand, it may also be tilted about x.
  const Json settings = {
      {Keys::kZoomIsActive, true},
      {Keys::kZoomSpeed, 0.01},
      {Keys::kRotateObjectWhitTouch, true},
      {Keys::kTouchRotateAxys, {{Keys::kX, true}, {Keys::kY, true}, {Keys::kZ, false}}},
      {Keys::kClickAssetBundle, false},
      {Keys::kOpenUrl, false},
      {Keys::kMainGameObject, "Model"},
  };
  return {"bodegas_botella", gltf.glb(), text(settings), gltf.triangleCount()};
}

}  // namespace fairtools
