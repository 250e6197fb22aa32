/*
 * Produces the demo fair's bundles together with the web pages and logo that go with them. Every
 * result leaves through the out callback as a relative path and its bytes, so nothing here touches
 * the disk directly. Models are built elsewhere and go through write_bundle(), which packs them
 * before passing them on.
 */
#include "tools/demo_bundles.h"

#include "tools/demo_models.h"
#include "tools/fair-bundle/bundle_pack.h"
#include "tools/rng.h"

namespace fairtools {

namespace {

// Title and line are placed in the markup unchanged, so both must already be valid HTML text.
std::vector<std::uint8_t> page(const std::string& title, const std::string& line) {
  const std::string html =
      "<!DOCTYPE html>\n<html lang=\"es\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
      title + "</title>\n</head>\n<body>\n<h1>" + title + "</h1>\n<p>" + line +
      "</p>\n</body>\n</html>\n";
  return {html.begin(), html.end()};
}

void write_bundle(const DemoModel& model, const std::string& bundle, const ContentOut& out) {
  out(bundle, pack_checked_bundle(model.name, model.glb, model.settings).bytes);
}

}  // namespace

void write_stand_bundle(const FontSet& fonts, const std::string& files_base, const std::string& key,
                        const std::string& exhibitor, const std::string& bundle,
                        const ContentOut& out) {
  // The same relative paths serve for writing the pages and, after files_base, for the addresses
  // given to the model. files_base is joined without a separator, so it must end with its own.
  const std::string wines = "pages/" + key + "_vinos.html", shop = "pages/" + key + "_tienda.html";
  out(wines, page("Nuestros vinos — " + exhibitor,
                  "Crianza, reserva y gran reserva de la Rioja Alta, con notas de cata."));
  out(shop, page("Tienda — " + exhibitor, "Pedidos en línea con envío en 48 horas."));
  write_bundle(stand_model(fonts, files_base + wines, files_base + shop), bundle, out);
}

BottleTarget write_bottle_target(const FontSet& fonts, const LogoPainter& logos,
                                 const std::string& key, const ContentOut& out) {
  // The paths are derived from the key and returned, so the caller can list exactly what was
  // written.
  BottleTarget target{key + "_botella_logo", 106, "logos/" + key + "_botella.png",
                      "bundles/" + key + "_botella.bundle"};
  const LogoStyle style{
      LogoStyle::Layout::kEmblem,
      {30, 10, 20},
      {120, 30, 60},
      {{250, 200, 80}, {170, 20, 60}, {90, 160, 60}, {240, 240, 230}, {60, 0, 20}},
      {245, 235, 210},
      {110, 10, 40},
      LogoStyle::Face::kSerif};
  // The seed is the hash of the target's name, so it changes with the key and stays the same from
  // run to run.
  out(target.logo,
      logos
          .paint("Río Ebro Crianza", "Nuestra botella en 3D", style, hash_text(target.name.c_str()))
          .encode_png());
  write_bundle(bottle_model(fonts), target.bundle, out);
  return target;
}

}  // namespace fairtools
