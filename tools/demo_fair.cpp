/*
 * Builds a small invented food fair from built-in tables and writes it into a content folder as
 * pictures, videos, model bundles, HTML pages and three JSON indexes. The constructor tidies and
 * checks the base address; write() then walks the exhibitors, the articles and the buttons in
 * turn, and paints each file before naming it in the JSON. Every file goes through one output
 * function that also records its path, which is how the returned list comes about. Random-looking
 * detail is seeded from hashes of names and paths, never from a clock, so a run can be repeated
 * byte for byte.
 */
#include "tools/demo_fair.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/shared/content_record.h"
#include "tools/codes.h"
#include "tools/demo_bundles.h"
#include "tools/file_output.h"
#include "tools/font_set.h"
#include "tools/logo_painter.h"
#include "tools/picture_painter.h"
#include "tools/rng.h"
#include "tools/table_painter.h"
#include "tools/video_writer.h"

namespace fairtools {

namespace {

using app::ContentRecord;

using Json = nlohmann::ordered_json;
using Item = PicturePainter::Item;
using Layout = LogoStyle::Layout;
using Face = LogoStyle::Face;

// Shared by all the JPEG pictures written here; changing it changes the bytes of each of them.
constexpr int kJpegQuality = 88;

// The id names the picture file and also seeds its painting, so it must be unique across all
// exhibitors: two products with one id would write the same "products/ID.jpg", and the later one
// would win.
struct Product {
  std::string id, name;
  Item item;
};

// The key is the stem of the logo, image, video and bundle paths and of the target's name, so it
// must be unique and fit for a file name. The style colours only the logo; the accent colours the
// stand, poster, video and product pictures. The kind decides which content write() makes.
struct Exhibitor {
  std::string key, name, stand, tagline;
  LogoStyle style;
  Rgb accent;
  int target_id;
  int kind;
  std::vector<Product> products;
};

// Both amounts are ready-made text and nothing computes one from the other, so they must be kept
// in step by hand: 18 g of fat per 100 g with a 30 g portion is 18 x 0.3 = "5,4 g". The sub flag
// marks a row that details the one above, such as the saturated part of the fats.
struct Nutrient {
  std::string name, per_100, per_portion;
  bool sub = false;
};

// The key is the stem of the article's picture, table, page and code files. The unit and portion
// become column headings after the word "Por", so they are written to read on from it. Ingredients
// are pairs of name and share, in the order they are listed in the table.
struct Article {
  std::string key, barcode, name, brand;
  int target_id;
  Item item;
  Rgb accent;
  std::string unit, portion;  // "100 g", "ración (30 g)"
  std::vector<Nutrient> nutrition;
  std::vector<std::pair<std::string, std::string>> ingredients;
  std::string allergens;
  std::string maker, address, origin, lot, keep;
};

// The list is built on the first call and lives until the program ends, so references to its
// entries stay valid. Entries are filled by position: reordering the members of the struct or of
// LogoStyle means reordering every entry. The list's order is also the order in the JSON files and
// on the fair page.
const std::vector<Exhibitor>& exhibitors() {
  static const std::vector<Exhibitor> list = {
      {"olmuhle",
       "Ölmühle Hermanos",
       "B12",
       "Almazara familiar desde 1921",
       {Layout::kTopBand,
        {46, 64, 20},
        {196, 200, 60},
        {{90, 120, 30}, {230, 190, 40}, {220, 110, 20}, {30, 50, 10}, {160, 200, 90}},
        {255, 252, 235},
        {40, 60, 15},
        Face::kSerif},
       {90, 120, 30},
       101,
       ContentRecord::kKindImage,
       {{"olmuhle-aceite", "Aceite de oliva virgen extra", Item::kBottle},
        {"olmuhle-girasol", "Aceite de girasol alto oleico", Item::kBottle},
        {"olmuhle-vinagre", "Vinagre de Jerez reserva", Item::kJar}}},
      {"bodegas",
       "Bodegas Río Ebro",
       "A03",
       "Vinos de la Rioja Alta",
       {Layout::kCentreBox,
        {90, 10, 30},
        {60, 20, 90},
        {{170, 20, 60}, {240, 120, 160}, {250, 200, 80}, {110, 0, 40}, {200, 170, 230}},
        {250, 240, 220},
        {100, 10, 35},
        Face::kSans},
       {140, 20, 50},
       102,
       ContentRecord::kKindModel,
       {{"bodegas-crianza", "Vino tinto crianza 2019", Item::kBottle},
        {"bodegas-blanco", "Vino blanco verdejo", Item::kBottle},
        {"bodegas-cava", "Cava brut nature", Item::kBottle}}},
      {"panaderia",
       "Panadería Núñez",
       "C07",
       "Pan de masa madre cada mañana",
       {Layout::kBottomBand,
        {250, 225, 160},
        {150, 90, 40},
        {{120, 60, 20}, {230, 140, 40}, {200, 40, 30}, {255, 240, 200}, {70, 40, 20}},
        {70, 35, 15},
        {255, 235, 190},
        Face::kMono},
       {180, 110, 50},
       103,
       ContentRecord::kKindVideo,
       {{"panaderia-masa-madre", "Pan de masa madre", Item::kLoaf},
        {"panaderia-ensaimada", "Ensaimada de Mallorca", Item::kLoaf},
        {"panaderia-magdalenas", "Magdalenas caseras", Item::kBox}}},
      {"queseria",
       "Quesería Peñalara",
       "D21",
       "Quesos de oveja de la sierra",
       {Layout::kLeftColumn,
        {120, 180, 240},
        {250, 240, 170},
        {{20, 60, 160}, {250, 200, 30}, {80, 140, 220}, {10, 20, 70}, {255, 250, 200}},
        {255, 220, 60},
        {15, 30, 90},
        Face::kSans},
       {30, 70, 160},
       104,
       99,  // none of the content kinds: the app shows its "not registered" message
       {{"queseria-curado", "Queso curado de oveja", Item::kWheel},
        {"queseria-tierno", "Queso tierno", Item::kWheel}}},
      {"conservas",
       "Conservas Cantábrico",
       "E05",
       "Bonito del norte en aceite de oliva",
       {Layout::kEmblem,
        {10, 30, 70},
        {20, 120, 130},
        {{0, 160, 170}, {220, 40, 40}, {240, 240, 250}, {0, 70, 110}, {250, 170, 60}},
        {255, 255, 255},
        {190, 20, 30},
        Face::kSerif},
       {0, 110, 140},
       105,
       ContentRecord::kKindImage,
       {{"conservas-bonito", "Bonito del norte", Item::kTin},
        {"conservas-anchoas", "Anchoas del Cantábrico", Item::kTin}}},
  };
  return list;
}

// Each barcode must carry a correct check digit or write() throws. For 8410000123456 the first
// twelve digits, weighted 1 and 3 in turn, give 15 + 3 x 13 = 54, and 6 more reach the next
// multiple of ten, which is the last digit.
const std::vector<Article>& articles() {
  static const std::vector<Article> list = {
      {"galletas",
       "8410000123456",
       "Galletas María Dorada",
       "María",
       501,
       Item::kBox,
       {200, 120, 30},
       "100 g",
       "ración (30 g)",
       {{"Valor energético", "1850 kJ / 440 kcal", "555 kJ / 132 kcal"},
        {"Grasas", "18 g", "5,4 g"},
        {"de las cuales saturadas", "7,5 g", "2,3 g", true},
        {"Hidratos de carbono", "62 g", "18,6 g"},
        {"de los cuales azúcares", "22 g", "6,6 g", true},
        {"Fibra alimentaria", "3,1 g", "0,9 g"},
        {"Proteínas", "7,0 g", "2,1 g"},
        {"Sal", "0,85 g", "0,26 g"}},
       {{"Harina de trigo", "62 %"},
        {"Azúcar", "20 %"},
        {"Aceite de girasol", "12 %"},
        {"Jarabe de glucosa y fructosa", "4 %"},
        {"Gasificantes y sal", "2 %"}},
       "Contiene gluten. Puede contener trazas de leche y soja.",
       "Galletas Doradas S.L.",
       "Polígono Los Álamos, Sevilla",
       "España",
       "L2419-08",
       "Lugar fresco y seco"},
      {"aceite",
       "8410000678901",
       "Aceite de oliva virgen extra 1 l",
       "Ölmühle",
       502,
       Item::kBottle,
       {90, 120, 30},
       "100 ml",
       "ración (10 ml)",
       {{"Valor energético", "3404 kJ / 828 kcal", "340 kJ / 83 kcal"},
        {"Grasas", "92 g", "9,2 g"},
        {"de las cuales saturadas", "13 g", "1,3 g", true},
        {"monoinsaturadas", "71 g", "7,1 g", true},
        {"poliinsaturadas", "8 g", "0,8 g", true},
        {"Hidratos de carbono", "0 g", "0 g"},
        {"Proteínas", "0 g", "0 g"},
        {"Sal", "0 g", "0 g"}},
       {{"Aceite de oliva virgen extra", "100 %"},
        {"Variedad picual", "70 %"},
        {"Variedad hojiblanca", "30 %"}},
       "Sin alérgenos.",
       "Ölmühle Hermanos S.A.",
       "Camino de la Almazara 4, Jaén",
       "España",
       "L2431-02",
       "Protéjase de la luz y del calor"},
      {"yogur",
       "8420000111117",
       "Yogur natural con miel",
       "Peñalara",
       503,
       Item::kJar,
       {30, 70, 160},
       "100 g",
       "unidad (125 g)",
       {{"Valor energético", "410 kJ / 98 kcal", "513 kJ / 123 kcal"},
        {"Grasas", "3,2 g", "4,0 g"},
        {"de las cuales saturadas", "2,1 g", "2,6 g", true},
        {"Hidratos de carbono", "13,5 g", "16,9 g"},
        {"de los cuales azúcares", "13,0 g", "16,3 g", true},
        {"Proteínas", "3,6 g", "4,5 g"},
        {"Sal", "0,12 g", "0,15 g"}},
       {{"Leche entera de oveja", "88 %"},
        {"Miel de brezo", "9 %"},
        {"Leche en polvo", "3 %"},
        {"Fermentos lácticos", "—"}},
       "Contiene leche.",
       "Quesería Peñalara S.Coop.",
       "Carretera de Rascafría km 3, Madrid",
       "España",
       "L2502-11",
       "Entre 1 °C y 6 °C"},
  };
  return list;
}

// Goes into import.json as it stands; no picture is written for the sprite.
struct Button {
  std::string sprite, answer;
};

// The second answer names stand B12 in plain text, so it has to follow if that stand's number
// changes in exhibitors().
const std::vector<Button>& buttons() {
  static const std::vector<Button> list = {
      {"Logo1", "Gracias por su visita"},
      {"Logo2", "Le esperamos en el stand B12: cata de aceites a las 12:00"},
      {"Logo3", "Oferta de feria: 10 % de descuento en su primer pedido"},
  };
  return list;
}

// The recognition service's unique id of a target: 32 hexadecimal digits derived from its name.
std::string unique_target_id(const std::string& name) {
  // Two 16-digit numbers and the closing zero need 33 characters, so 40 is enough.
  char text[40];
  // The zero padding keeps the length at 32 even when a hash begins with zeros. Hashing the name
  // again with a suffix fills the second half with a different value instead of a copy of the
  // first. The id depends on the name alone, so renaming a target gives it a new id.
  std::snprintf(text, sizeof text, "%016llx%016llx",
                static_cast<unsigned long long>(hash_text(name.c_str())),
                static_cast<unsigned long long>(hash_text((name + "#target").c_str())));
  return text;
}

// An article's tables, by the record key the server fills with each ("AssetVN" holds table
// "VN"); the import file names a table by the key without its prefix.
constexpr std::string_view kAssetPrefix = "Asset";
// The order must match the order in which tables_of() appends its tables, because write() pairs
// the two by index. Swapping two entries on one side only would file a table under another table's
// key without any error.
constexpr std::string_view table_record_keys[] = {ContentRecord::kAssetVN, ContentRecord::kAssetRS,
                                                  ContentRecord::kAssetMA, ContentRecord::kAssetIN,
                                                  ContentRecord::kAssetEM, ContentRecord::kAssetCI};
// Cuts the prefix by length and does not check that it is there. With "AssetRS" the five letters
// go and "RS" is left.
std::string table_key(std::size_t i) {
  return std::string(table_record_keys[i].substr(kAssetPrefix.size()));
}
// The tables the record links to a more-information page ("UrlRS" ...); VN and CI have none.
bool has_page(std::size_t i) {
  // As a string_view the key is compared by its characters, not by its address.
  const std::string_view key = table_record_keys[i];
  return key != ContentRecord::kAssetVN && key != ContentRecord::kAssetCI;
}

// Used for file names, where the key "VN" becomes the "vn" of "tables/galletas_vn.png". The
// unsigned char parameter matters: passing a negative char to tolower is undefined behaviour.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Returns six tables in the order of table_record_keys: nutrition, social responsibility,
// environment, ingredients, company, storage. The rows serve twice, since write() paints them as a
// picture and, for the tables with a page, turns the same cells into paragraphs.
std::vector<TableSpec> tables_of(const Article& a) {
  std::vector<TableSpec> out;
  TableSpec vn;
  vn.title = "Información nutricional";
  vn.header = {"", "Por " + a.unit, "Por " + a.portion};
  // One share for each header cell; here and in the tables below the shares add up to 1.
  vn.column_shares = {0.40, 0.30, 0.30};
  vn.accent = {25, 95, 55};
  // The row's second member carries the sub flag through to the painter.
  for (const auto& n : a.nutrition) vn.rows.push_back({{n.name, n.per_100, n.per_portion}, n.sub});
  out.push_back(vn);

  // Four of the six tables share this form and differ only in title, colour and rows. The rows
  // come in by value, so the temporary lists passed below need no longer life.
  auto two_columns = [](std::string title, Rgb accent,
                        std::vector<std::pair<std::string, std::string>> rows) {
    TableSpec t;
    t.title = std::move(title);
    t.header = {"Aspecto", "Detalle"};
    t.column_shares = {0.38, 0.62};
    t.accent = accent;
    for (auto& [k, v] : rows) t.rows.push_back({{k, v}});
    return t;
  };
  // Only the first row depends on the article; the other rows are the same for all of them, and so
  // is the case in the environment table.
  out.push_back(two_columns("Responsabilidad social", {150, 60, 20},
                            {{"Compromiso de", a.maker},
                             {"Proveedores", "Cooperativas locales, contratos a 5 años"},
                             {"Empleo", "92 % de la plantilla de la comarca"},
                             {"Donaciones", "1 % de las ventas a bancos de alimentos"},
                             {"Formación", "40 horas al año por persona"}}));
  out.push_back(two_columns("Medio ambiente", {30, 110, 40},
                            {{"Producto", a.name},
                             {"Envase", "Reciclable: contenedor amarillo"},
                             {"Huella de carbono", "0,9 kg CO2e por unidad"},
                             {"Energía", "Fábrica con energía solar (60 %)"},
                             {"Transporte", "Ferrocarril y camión de gas natural"}}));
  // Built by hand because its headings, its shares and its closing row differ from the shared
  // two-column form.
  TableSpec in;
  in.title = "Ingredientes";
  in.header = {"Ingrediente", "Proporción"};
  in.column_shares = {0.7, 0.3};
  in.accent = {120, 70, 140};
  for (const auto& [k, v] : a.ingredients) in.rows.push_back({{k, v}});
  // The allergen row has one cell in a two-column table and is the only row that sets the third
  // member of a row. It must stay last to close the list, and having one cell it becomes a
  // paragraph without a joining colon on the page.
  in.rows.push_back({{"Alérgenos: " + a.allergens}, false, true});
  out.push_back(in);
  out.push_back(two_columns("Empresa", {40, 70, 130},
                            {{"Fabricante", a.maker},
                             {"Dirección", a.address},
                             {"Origen", a.origin},
                             {"Atención al cliente", "900 000 000 (gratuito)"}}));
  // The barcode is repeated here as text, from the same field that the code picture is drawn from,
  // so the two cannot differ.
  out.push_back(two_columns("Conservación e información", {90, 90, 90},
                            {{"Conservación", a.keep},
                             {"Consumo preferente", "Ver fecha en el envase"},
                             {"Lote", a.lot},
                             {"Código EAN-13", a.barcode}}));
  return out;
}

// One pass over the input, so the ampersand of an entity just written is not escaped again: "a<b"
// becomes "a&lt;b". Going byte by byte does not harm UTF-8, since the bytes of accented letters
// never equal one of these ASCII characters.
std::string html_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Title and paragraphs are plain text and are escaped here, so callers must pass neither markup
// nor text that is already escaped. The charset line is needed for the accents to show. An empty
// list gives a page with only its heading.
std::string html_page(const std::string& title, const std::vector<std::string>& paragraphs) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"es\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>" +
      html_escape(title) + "</title>\n</head>\n<body>\n<h1>" + html_escape(title) + "</h1>\n";
  for (const auto& p : paragraphs) out += "<p>" + html_escape(p) + "</p>\n";
  return out + "</body>\n</html>\n";
}

// Indents by two spaces. The library's dump throws on text that is not valid UTF-8, so the string
// literals of this file must be saved and compiled as UTF-8.
std::string json_text(const Json& j) {
  return j.dump(2) + "\n";
}

}  // namespace

DemoFair::DemoFair(DemoFairOptions options) : options_(std::move(options)) {
  while (!options_.base_url.empty() && options_.base_url.back() == '/')
    options_.base_url.pop_back();
  if (options_.base_url.rfind("http://", 0) != 0 && options_.base_url.rfind("https://", 0) != 0)
    throw std::invalid_argument("the base address must start with http:// or https://");
}

// Files are written as the work goes on and nothing is rolled back, so an exception leaves a
// partly filled folder. The three JSON files come last, when all they name has been dealt with.
std::vector<std::string> DemoFair::write(const std::filesystem::path& dir) const {
  const FontSet fonts(options_.font_dir);
  const LogoPainter logos(fonts);
  const TablePainter tables(fonts);
  const PicturePainter pictures(fonts);
  std::vector<std::string> written;
  // Takes text as well as byte vectors, which is why the second parameter is generic. The path is
  // recorded only after write_file has returned. When it is handed on as a ContentOut the copy
  // still refers to the same list, so files written by the bundle functions are recorded too.
  auto out = [&](const std::string& rel, const auto& bytes) {
    write_file(dir / rel, bytes);
    written.push_back(rel);
  };
  // Only links that are opened from outside get this absolute prefix; pictures, tables, videos and
  // bundles are named relative to the content folder.
  const std::string files = options_.base_url + "/files/";

  Json import_exhibitors = Json::array();
  Json target_list = Json::array();
  // Each exhibitor yields its logo, the content its kind asks for, its product pictures and its
  // targets. A kind that matches no branch below still gets its logo, target and products, but the
  // target has no asset entry at all.
  for (const Exhibitor& e : exhibitors()) {
    const std::string logo = "logos/" + e.key + ".png";
    out(logo, logos.paint(e.name, e.tagline, e.style, hash_text(e.key.c_str())).encode_png());

    Json target;
    target["id"] = unique_target_id(e.key + "_logo");
    target["name"] = e.key + "_logo";
    target["target_id"] = e.target_id;
    target["kind"] = e.kind;
    target["logo"] = logo;
    // A model target gets a flat picture as well as a bundle. The bundle path is read back from
    // the target for the call, so the record and the file written cannot disagree.
    if (e.kind == ContentRecord::kKindModel) {
      const std::string stand = "images/" + e.key + "_stand.jpg";
      out(stand, pictures.stand(e.name, e.stand, e.accent).encode_jpeg(kJpegQuality));
      target["asset_jpg"] = stand;
      target["asset_android"] = "bundles/" + e.key + ".bundle";
      write_stand_bundle(fonts, files, e.key, e.name, target["asset_android"].get<std::string>(),
                         out);
    } else if (e.kind == ContentRecord::kKindImage) {
      const std::string image = "images/" + e.key + "_2d.jpg";
      if (e.key != "conservas")  // this one stays missing: its fetch shows "404 Not Found"
        out(image, pictures.poster(e.name, e.tagline, e.accent, hash_text(image.c_str()))
                       .encode_jpeg(kJpegQuality));
      target["asset_jpg"] = image;
    } else if (e.kind == ContentRecord::kKindVideo) {
      const std::string video = "videos/" + e.key + ".avi";
      // 36 frames at 12 per second make a clip of 3 seconds. The frame count is also passed to the
      // painter, which is told the position of each frame within the whole.
      constexpr int kFrames = 36, kFps = 12;
      VideoWriter avi(320, 240, kFps);
      for (int f = 0; f < kFrames; ++f)
        avi.add_frame(pictures.video_frame(e.name, f, kFrames, e.accent));
      out(video, avi.finish());
      target["asset_video"] = video;
    }

    Json products = Json::array();
    for (std::size_t i = 0; i < e.products.size(); ++i) {
      const Product& p = e.products[i];
      const std::string picture = "products/" + p.id + ".jpg";
      out(picture, pictures.product(p.name, p.item, e.accent, hash_text(p.id.c_str()))
                       .encode_jpeg(kJpegQuality));
      products.push_back({{"id", p.id}, {"name", p.name}, {"picture", picture}});
    }

    // Calling array() outright makes a list of one target; plain braces around a single value can
    // be taken by the JSON library as a copy of that value.
    Json targets = Json::array({target});
    if (e.kind == ContentRecord::kKindModel) {  // a second 3D target: the bottle
      // The second target shares the flat picture of the stand and brings its own logo and bundle.
      // It is added before the loop below, so it reaches targets.json as well as import.json.
      const BottleTarget bottle = write_bottle_target(fonts, logos, e.key, out);
      targets.push_back({{"id", unique_target_id(bottle.name)},
                         {"name", bottle.name},
                         {"target_id", bottle.target_id},
                         {"kind", ContentRecord::kKindModel},
                         {"logo", bottle.logo},
                         {"asset_jpg", target["asset_jpg"]},
                         {"asset_android", bottle.bundle}});
    }
    // The recogniser's list is flat across exhibitors, so each entry gains the exhibitor's key and
    // drops the asset paths, which stay in import.json.
    for (const Json& t : targets)
      target_list.push_back({{"id", t["id"]},
                             {"name", t["name"]},
                             {"target_id", t["target_id"]},
                             {"kind", t["kind"]},
                             {"exhibitor", e.key},
                             {"logo", t["logo"]}});
    import_exhibitors.push_back({{"key", e.key},
                                 {"name", e.name},
                                 {"stand", e.stand},
                                 {"targets", targets},
                                 {"products", products}});
  }

  Json import_articles = Json::array();
  Json code_list = Json::array();
  for (const Article& a : articles()) {
    // Checked before any file of this article is written.
    if (!is_valid_ean13(a.barcode))
      throw std::logic_error("article " + a.key + " has a bad EAN-13 check digit");
    const std::string picture = "articles/" + a.key + ".jpg";
    out(picture, pictures.article(a.name, a.brand, a.item, a.accent).encode_jpeg(kJpegQuality));
    // Both start as null and become objects at the first assignment by key. Since the JSON type
    // keeps insertion order, the keys appear in the order of the tables.
    Json table_files, links;
    const std::vector<TableSpec> specs = tables_of(a);
    // The index stands for the same table in specs, table_key() and has_page(), so specs must not
    // hold more tables than there are record keys.
    for (std::size_t i = 0; i < specs.size(); ++i) {
      const std::string key = table_key(i);
      const std::string file = "tables/" + a.key + "_" + lower(key) + ".png";
      out(file, tables.paint(specs[i]).encode_png());
      table_files[key] = file;
      if (has_page(i)) {
        const std::string page = "pages/" + a.key + "_" + lower(key) + ".html";
        std::vector<std::string> lines;
        // Joins the filled cells of a row with a colon, so the cells "Harina de trigo" and "62 %"
        // become "Harina de trigo: 62 %". Skipping empty cells avoids a dangling colon.
        for (const auto& row : specs[i].rows) {
          std::string line;
          for (const auto& cell : row.cells)
            if (!cell.empty()) line += (line.empty() ? "" : ": ") + cell;
          lines.push_back(line);
        }
        out(page, html_page(specs[i].title + " — " + a.name, lines));
        links[key] = files + page;
      }
    }
    const std::string code_file = "codes/" + a.key + "_ean13.png";
    out(code_file, ean13_picture(a.barcode, fonts.sans).encode_png());
    code_list.push_back({{"file", code_file}, {"format", "EAN-13"}, {"text", a.barcode}});
    import_articles.push_back({{"barcode", a.barcode},
                               {"target_id", a.target_id},
                               {"name", a.name},
                               {"picture", picture},
                               {"tables", table_files},
                               {"links", links}});
  }

  // The page and its QR code use one path, so a scanned code leads to the file just written,
  // provided the server answers at the base address.
  const std::string fair_page = "pages/feria.html";
  std::vector<std::string> fair_lines = {"Bienvenidos a la Feria de Alimentación."};
  for (const Exhibitor& e : exhibitors()) fair_lines.push_back("Stand " + e.stand + ": " + e.name);
  out(fair_page, html_page("Feria de Alimentación", fair_lines));
  const std::string qr_file = "codes/feria_qr.png";
  out(qr_file, qr_picture(files + fair_page, 300).encode_png());
  code_list.push_back({{"file", qr_file}, {"format", "QRCode"}, {"text", files + fair_page}});

  Json import_buttons = Json::array();
  for (const Button& b : buttons())
    import_buttons.push_back({{"sprite", b.sprite}, {"answer", b.answer}});

  // The nested braces become JSON objects because each inner pair starts with a string.
  out("import.json", json_text({{"exhibitors", import_exhibitors},
                                {"articles", import_articles},
                                {"buttons", import_buttons}}));
  out("targets.json", json_text({{"targets", target_list}}));
  out("codes.json", json_text({{"codes", code_list}}));
  // The order of writing follows the loops above; sorting gives callers a stable list that does
  // not depend on it.
  std::sort(written.begin(), written.end());
  return written;
}

}  // namespace fairtools
