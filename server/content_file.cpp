/*
 * Turns the organiser's JSON text into a Content, writes a Content back as JSON, and lists the
 * files a Content names that the content folder does not have. parse() reads the text into a tree
 * and walks it with a Checker, which notes problems and lets the walk go on, so one run can report
 * many; a single problem is enough to make it throw at the end. Text that is no JSON is read a
 * second time by EntryTracker, just to find the entry where it broke. All messages name an entry
 * in the same form, built by entry().
 */
#include "server/content_file.h"

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "app/shared/content_record.h"
#include "server/content_folder.h"
#include "server/utf8.h"

namespace fairserver {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The limits count bytes, not characters: "ñ" takes two in UTF-8. The messages in Checker::text()
// spell the numbers out, so a changed limit needs its message changed too.
constexpr std::size_t kMaxProblems = 50;
constexpr std::size_t kMaxText = 1024;
constexpr std::size_t kMaxAnswer = 4096;
constexpr std::size_t kMaxLink = 2048;

std::string joinProblems(const std::vector<std::string>& problems) {
  std::string text;
  for (const auto& p : problems) {
    if (!text.empty()) text += '\n';
    text += p;
  }
  return text;
}

// Chooses the checks Checker::text() makes. A Name may be empty while an Identifier may not; an
// Answer may hold line breaks, which a Name may not.
enum class Text { Identifier, Name, Answer, Path, Link };

class Checker {
 public:
  void problem(const std::string& where, const std::string& what) {
    // From the 51st on, problems are dropped without a word. The list is then still not empty, so
    // the import fails all the same.
    if (problems_.size() < kMaxProblems) problems_.push_back(where + ": " + what);
  }
  const std::vector<std::string>& problems() const { return problems_; }

  // Checks that `object` only has keys from `allowed`.
  void onlyKeys(const json& object, const std::string& where,
                std::initializer_list<const char*> allowed) {
    // A misspelt optional key would otherwise vanish silently: "asset_jgp" would simply look like
    // a target without a picture.
    for (const auto& [key, value] : object.items()) {
      bool known = false;
      for (const char* a : allowed) known = known || key == a;
      if (!known) problem(where, "unknown key \"" + Utf8::printable(key, 64) + "\"");
    }
  }

  // An empty result has two meanings: an optional value that was not given, or a bad one that is
  // already noted. A JSON null counts as not given. Callers that must tell the two apart have to
  // look at the object again, as the asset check for target kinds does.
  std::optional<std::string> text(const json& object, const std::string& where, const char* key,
                                  bool required, Text kind) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
      if (required) problem(where, std::string("\"") + key + "\" is missing");
      return std::nullopt;
    }
    if (!it->is_string()) {
      problem(where, std::string("\"") + key + "\" must be a string");
      return std::nullopt;
    }
    std::string value = it->get<std::string>();
    std::string why;
    const std::string label = std::string("\"") + key + "\"";
    switch (kind) {
      case Text::Identifier:
        if (value.empty()) return fail(where, label + " is empty");
        // An identifier also has to pass the checks of a name, so the fall-through is needed.
        [[fallthrough]];
      case Text::Name:
        if (value.size() > kMaxText) return fail(where, label + " is longer than 1024 bytes");
        if (Utf8::hasControl(value)) return fail(where, label + " holds control characters");
        break;
      case Text::Answer:
        if (value.size() > kMaxAnswer) return fail(where, label + " is longer than 4096 bytes");
        if (value.find('\0') != std::string::npos) return fail(where, label + " holds a NUL byte");
        break;
      case Text::Path:
        if (!ContentFolder::isSafeRelative(value, &why)) return fail(where, label + " " + why);
        break;
      case Text::Link:
        if (value.size() > kMaxLink) return fail(where, label + " is longer than 2048 bytes");
        if ((value.rfind("http://", 0) != 0 && value.rfind("https://", 0) != 0) ||
            value.find_first_of(" \"<>\\^`{|}") != std::string::npos || Utf8::hasControl(value)) {
          return fail(where, label + " must be an http:// or https:// address");
        }
        break;
    }
    return value;
  }

  std::optional<std::int64_t> integer(const json& object, const std::string& where,
                                      const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
      problem(where, std::string("\"") + key + "\" is missing");
      return std::nullopt;
    }
    // The number's spelling decides: 5 is an integer, while 5.0 is a floating-point number and is
    // refused. So is a whole number too big for 64 bits, which the library stores as floating
    // point.
    if (!it->is_number_integer()) {
      problem(where, std::string("\"") + key + "\" must be an integer");
      return std::nullopt;
    }
    // The library keeps non-negative integers as unsigned, so 9223372036854775808 gets this far;
    // converted to the signed type without this test it would turn negative.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > INT64_MAX) {
      problem(where, std::string("\"") + key + "\" is too large");
      return std::nullopt;
    }
    return it->get<std::int64_t>();
  }

  // Null means nothing to read: the key is absent or null, which is allowed, or holds another
  // type, which is noted. A file of just {} is therefore valid and gives empty content. The
  // pointer leads into the parsed tree and lives no longer than that.
  const json* array(const json& object, const std::string& where, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    if (!it->is_array()) {
      problem(where, std::string("\"") + key + "\" must be an array");
      return nullptr;
    }
    return &*it;
  }

 private:
  // Returning nullopt_t lets text() note a problem and leave in a single return statement.
  std::nullopt_t fail(const std::string& where, const std::string& what) {
    problem(where, what);
    return std::nullopt;
  }
  std::vector<std::string> problems_;
};

// Follows the entries while the library reads the text, so that a failure can name the entry it
// happened in (the library's own message names only a byte position).
class EntryTracker : public nlohmann::json_sax<json> {
 public:
  // The entry the reader is in, in the form the other problems use, e.g. "exhibitors[0].name".
  std::string where() const {
    // Puts the open levels together from the outside in. An object at key "exhibitors", an array
    // with no complete element and an object at key "name" give "exhibitors", "[0]" and ".name".
    // An object whose first key has not been read adds nothing, and with no level to name the
    // result is "the file".
    std::string out;
    for (const auto& level : levels_) {
      if (level.array) {
        out += "[" + std::to_string(level.index) + "]";
      } else if (!level.key.empty()) {
        out += (out.empty() ? "" : ".") + Utf8::printable(level.key, 64);
      }
    }
    return out.empty() ? "the file" : out;
  }
  std::string why;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override {
    levels_.push_back({false, 0, {}});
    return true;
  }
  bool key(string_t& k) override {
    levels_.back().key = k;
    return true;
  }
  bool end_object() override {
    // The level goes first, so that value() counts the finished object as an element of the array
    // around it, not of itself. end_array() follows the same order.
    levels_.pop_back();
    return value();
  }
  bool start_array(std::size_t) override {
    levels_.push_back({true, 0, {}});
    return true;
  }
  bool end_array() override {
    levels_.pop_back();
    return value();
  }
  bool parse_error(std::size_t, const std::string& token,
                   const nlohmann::detail::exception& e) override {
    // Error 406 is a number beyond the range of a double, e.g. 1e400.
    why = e.id == 406 ? "the number " + Utf8::printable(token, 64) + " is out of range"
                      : std::string(e.what());
    // Returning false stops the reading, so levels_ stays as it was at the failure and where() can
    // still describe it.
    return false;
  }

 private:
  bool value() {
    // In an array, the element being read is the one after those complete.
    if (!levels_.empty() && levels_.back().array) ++levels_.back().index;
    return true;
  }
  struct Level {
    bool array;
    std::size_t index;  // complete elements (arrays)
    std::string key;    // the member being read (objects)
  };
  std::vector<Level> levels_;
};

// With an empty base the result is "exhibitors[0]"; with that as base, key "targets" and index 2
// it is "exhibitors[0].targets[2]".
std::string entry(const std::string& base, const char* key, std::size_t index) {
  return (base.empty() ? "" : base + ".") + key + "[" + std::to_string(index) + "]";
}

}  // namespace

// The base class is initialised before the member, so the text is joined from the list before the
// list is moved away.
ContentError::ContentError(std::vector<std::string> problems)
    : std::runtime_error(joinProblems(problems)), problems_(std::move(problems)) {}

Content ContentFile::parse(std::string_view jsonText) {
  json root;
  try {
    root = json::parse(jsonText);
  } catch (const json::exception&) {
    // Read again to learn the entry: every failure of the text names where it is.
    EntryTracker tracker;
    json::sax_parse(jsonText, &tracker);
    // Looks for the wording EntryTracker::parse_error() gives an out-of-range number, since such
    // text is well-formed JSON and needs another message. The two wordings have to change
    // together.
    if (tracker.why.rfind("the number", 0) == 0) {
      throw ContentError({tracker.where() + ": " + tracker.why});
    }
    throw ContentError({"the file is not valid JSON (in " + tracker.where() + "): " + tracker.why});
  }
  Checker check;
  Content content;
  if (!root.is_object()) throw ContentError({"the file must hold a JSON object"});
  check.onlyKeys(root, "the file", {"exhibitors", "articles", "buttons"});

  // These sets span the whole file, so two exhibitors cannot share a target's "id". Product ids
  // are kept in a set per exhibitor further down and may repeat between exhibitors.
  std::set<std::string> exhibitorKeys, uniqueIds, barcodes, sprites;
  std::map<std::int64_t, std::string> targetIds;  // TargetId -> entry that took it
  auto claimTargetId = [&](std::int64_t id, const std::string& where) {
    if (id <= 0) {
      check.problem(where, "\"target_id\" must be greater than 0");
      return;
    }
    // emplace() keeps the first owner. If exhibitors[0].targets[0] and articles[2] both use 7, the
    // problem is noted at articles[2] and names the target as the one that has it.
    auto [it, inserted] = targetIds.emplace(id, where);
    if (!inserted) {
      check.problem(where,
                    "\"target_id\" " + std::to_string(id) + " is already used by " + it->second);
    }
  };

  if (const json* list = check.array(root, "the file", "exhibitors")) {
    for (std::size_t i = 0; i < list->size(); ++i) {
      const std::string where = entry("", "exhibitors", i);
      const json& e = (*list)[i];
      if (!e.is_object()) {
        check.problem(where, "must be an object");
        continue;
      }
      check.onlyKeys(e, where, {"key", "name", "stand", "targets", "products"});
      Exhibitor exhibitor;
      exhibitor.key = check.text(e, where, "key", true, Text::Identifier).value_or("");
      exhibitor.name = check.text(e, where, "name", true, Text::Name).value_or("");
      exhibitor.stand = check.text(e, where, "stand", false, Text::Name);
      if (!exhibitor.key.empty() && !exhibitorKeys.insert(exhibitor.key).second) {
        check.problem(where, "\"key\" \"" + exhibitor.key + "\" is used by another exhibitor");
      }
      if (const json* targets = check.array(e, where, "targets")) {
        for (std::size_t t = 0; t < targets->size(); ++t) {
          const std::string at = entry(where, "targets", t);
          const json& j = (*targets)[t];
          if (!j.is_object()) {
            check.problem(at, "must be an object");
            continue;
          }
          check.onlyKeys(j, at,
                         {"id", "name", "target_id", "kind", "logo", "asset_jpg", "asset_android",
                          "asset_video"});
          Target target;
          target.uniqueId = check.text(j, at, "id", true, Text::Identifier).value_or("");
          target.name = check.text(j, at, "name", true, Text::Name).value_or("");
          auto targetId = check.integer(j, at, "target_id");
          auto kind = check.integer(j, at, "kind");
          target.logo = check.text(j, at, "logo", false, Text::Path);
          target.assetJpg = check.text(j, at, "asset_jpg", false, Text::Path);
          target.assetAndroid = check.text(j, at, "asset_android", false, Text::Path);
          target.assetVideo = check.text(j, at, "asset_video", false, Text::Path);
          if (targetId) {
            target.targetId = *targetId;
            claimTargetId(*targetId, at);
          }
          if (kind) {
            target.kind = *kind;
            auto need = [&](const char* key, const std::optional<std::string>& value) {
              // Asks whether the key was given, not just whether a value came out. An "asset_jpg"
              // of 5 was already reported as not being a string and should not be called missing
              // as well.
              if (!value && (j.find(key) == j.end() || j.at(key).is_null())) {
                check.problem(at, "kind " + std::to_string(*kind) + " needs \"" + key + "\"");
              }
            };
            // A kind outside these three is accepted and needs no asset.
            if (*kind == app::ContentRecord::kKindModel) {
              need("asset_android", target.assetAndroid);
              need("asset_jpg", target.assetJpg);
            } else if (*kind == app::ContentRecord::kKindImage) {
              need("asset_jpg", target.assetJpg);
            } else if (*kind == app::ContentRecord::kKindVideo) {
              need("asset_video", target.assetVideo);
            }
          }
          if (!target.uniqueId.empty() && !uniqueIds.insert(target.uniqueId).second) {
            check.problem(at, "\"id\" \"" + target.uniqueId + "\" is used by another target");
          }
          // Copied from the enclosing exhibitor rather than read from the target's own object.
          // serialize() does not write it, and parsing the result fills it in again.
          target.exhibitorKey = exhibitor.key;
          exhibitor.targets.push_back(std::move(target));
        }
      }
      if (const json* products = check.array(e, where, "products")) {
        // Declared inside the loop, so each exhibitor starts with an empty set.
        std::set<std::string> productIds;
        for (std::size_t p = 0; p < products->size(); ++p) {
          const std::string at = entry(where, "products", p);
          const json& j = (*products)[p];
          if (!j.is_object()) {
            check.problem(at, "must be an object");
            continue;
          }
          check.onlyKeys(j, at, {"id", "name", "picture"});
          Product product;
          product.id = check.text(j, at, "id", true, Text::Identifier).value_or("");
          product.name = check.text(j, at, "name", true, Text::Name).value_or("");
          product.picture = check.text(j, at, "picture", false, Text::Path);
          if (!product.id.empty() && !productIds.insert(product.id).second) {
            check.problem(at, "\"id\" \"" + product.id + "\" is used by another product");
          }
          exhibitor.products.push_back(std::move(product));
        }
      }
      content.exhibitors.push_back(std::move(exhibitor));
    }
  }

  if (const json* list = check.array(root, "the file", "articles")) {
    for (std::size_t i = 0; i < list->size(); ++i) {
      const std::string where = entry("", "articles", i);
      const json& j = (*list)[i];
      if (!j.is_object()) {
        check.problem(where, "must be an object");
        continue;
      }
      check.onlyKeys(j, where, {"barcode", "target_id", "name", "picture", "tables", "links"});
      Article article;
      article.barcode = check.text(j, where, "barcode", true, Text::Identifier).value_or("");
      if (auto id = check.integer(j, where, "target_id")) {
        article.targetId = *id;
        claimTargetId(*id, where);
      }
      article.name = check.text(j, where, "name", false, Text::Name);
      article.picture = check.text(j, where, "picture", false, Text::Path);
      // Spreads an object with fixed keys over an array whose positions follow `keys`. The same
      // key can land in different places: "MA" is slot 2 of the tables but slot 1 of the links.
      // Keys not given leave their slot empty.
      auto readMap = [&](const char* key, const auto& keys, auto& slots, Text kind) {
        auto it = j.find(key);
        if (it == j.end() || it->is_null()) return;
        const std::string at = where + "." + key;
        if (!it->is_object()) {
          check.problem(where, std::string("\"") + key + "\" must be an object");
          return;
        }
        std::string allowed;
        for (const char* k : keys) allowed += (allowed.empty() ? "" : ", ") + std::string(k);
        for (const auto& [name, value] : it->items()) {
          // The size of the list stands for "not found", as no real slot can have that number.
          std::size_t slot = keys.size();
          for (std::size_t k = 0; k < keys.size(); ++k) {
            if (name == keys[k]) slot = k;
          }
          if (slot == keys.size()) {
            std::string what = "\"";
            what += Utf8::printable(name, 64);
            what += "\" is not one of ";
            what += allowed;
            check.problem(at, what);
            continue;
          }
          // Read by key from the whole object rather than from `value`, so that text() applies its
          // usual checks and messages. A null simply leaves the slot empty.
          slots[slot] = check.text(*it, at, keys[slot], false, kind);
        }
      };
      readMap("tables", kTableKeys, article.tables, Text::Path);
      readMap("links", kLinkKeys, article.links, Text::Link);
      if (!article.barcode.empty() && !barcodes.insert(article.barcode).second) {
        check.problem(where, "\"barcode\" \"" + article.barcode + "\" is used by another article");
      }
      content.articles.push_back(std::move(article));
    }
  }

  if (const json* list = check.array(root, "the file", "buttons")) {
    for (std::size_t i = 0; i < list->size(); ++i) {
      const std::string where = entry("", "buttons", i);
      const json& j = (*list)[i];
      if (!j.is_object()) {
        check.problem(where, "must be an object");
        continue;
      }
      check.onlyKeys(j, where, {"sprite", "answer"});
      Button button;
      button.sprite = check.text(j, where, "sprite", true, Text::Identifier).value_or("");
      button.answer = check.text(j, where, "answer", false, Text::Answer);
      if (!button.sprite.empty() && !sprites.insert(button.sprite).second) {
        check.problem(where, "\"sprite\" \"" + button.sprite + "\" is used by another button");
      }
      content.buttons.push_back(std::move(button));
    }
  }

  // The one way out with a result: callers get either content without a noted problem or an
  // exception, never a part of the file.
  if (!check.problems().empty()) throw ContentError(check.problems());
  return content;
}

// ordered_json keeps keys in the order they are added, where plain json would sort them, so the
// statement order here is the key order in the file. dump() throws on text that is not valid
// UTF-8, which matters for content that did not come from parse().
std::string ContentFile::serialize(const Content& content) {
  ordered_json root = ordered_json::object();
  auto put = [](ordered_json& j, const char* key, const std::optional<std::string>& v) {
    // An empty optional leaves the key out, while an empty string is written as "", so the two
    // stay distinct when the file is read again.
    if (v) j[key] = *v;
  };
  ordered_json exhibitors = ordered_json::array();
  for (const auto& e : content.exhibitors) {
    ordered_json je;
    je["key"] = e.key;
    je["name"] = e.name;
    put(je, "stand", e.stand);
    ordered_json targets = ordered_json::array();
    for (const auto& t : e.targets) {
      ordered_json jt;
      jt["id"] = t.uniqueId;
      jt["name"] = t.name;
      jt["target_id"] = t.targetId;
      jt["kind"] = t.kind;
      put(jt, "logo", t.logo);
      put(jt, "asset_jpg", t.assetJpg);
      put(jt, "asset_android", t.assetAndroid);
      put(jt, "asset_video", t.assetVideo);
      targets.push_back(std::move(jt));
    }
    // Targets and products are written even when empty, unlike an article's tables and links,
    // which appear only if at least one is set. parse() accepts both forms.
    je["targets"] = std::move(targets);
    ordered_json products = ordered_json::array();
    for (const auto& p : e.products) {
      ordered_json jp;
      jp["id"] = p.id;
      jp["name"] = p.name;
      put(jp, "picture", p.picture);
      products.push_back(std::move(jp));
    }
    je["products"] = std::move(products);
    exhibitors.push_back(std::move(je));
  }
  root["exhibitors"] = std::move(exhibitors);
  ordered_json articles = ordered_json::array();
  for (const auto& a : content.articles) {
    ordered_json ja;
    ja["barcode"] = a.barcode;
    ja["target_id"] = a.targetId;
    put(ja, "name", a.name);
    put(ja, "picture", a.picture);
    ordered_json tables = ordered_json::object();
    for (std::size_t k = 0; k < kTableKeys.size(); ++k) put(tables, kTableKeys[k], a.tables[k]);
    if (!tables.empty()) ja["tables"] = std::move(tables);
    ordered_json links = ordered_json::object();
    for (std::size_t k = 0; k < kLinkKeys.size(); ++k) put(links, kLinkKeys[k], a.links[k]);
    if (!links.empty()) ja["links"] = std::move(links);
    articles.push_back(std::move(ja));
  }
  root["articles"] = std::move(articles);
  ordered_json buttons = ordered_json::array();
  for (const auto& b : content.buttons) {
    ordered_json jb;
    jb["sprite"] = b.sprite;
    put(jb, "answer", b.answer);
    buttons.push_back(std::move(jb));
  }
  root["buttons"] = std::move(buttons);
  return root.dump(2) + "\n";
}

// Reports where a path is named, not just the path, so a file used twice and absent appears twice.
// Links and button answers are not looked at, as they name no files of the folder.
std::vector<std::string> ContentFile::missingFiles(const Content& content,
                                                   const ContentFolder& folder) {
  std::vector<std::string> missing;
  auto check = [&](const std::string& where, const char* key,
                   const std::optional<std::string>& path) {
    if (!path) return;
    // resolve() is given the URL form of a path, hence the encoding first. Any result other than
    // Found puts the path on the list, whatever the reason.
    if (folder.resolve(ContentFolder::encodeForUrl(*path)) != ContentFolder::Result::Found) {
      missing.push_back(where + ": \"" + key + "\" " + *path);
    }
  };
  for (std::size_t i = 0; i < content.exhibitors.size(); ++i) {
    const auto& e = content.exhibitors[i];
    // The position in the vector equals that in the imported file, because parse() throws whenever
    // it had to skip an entry.
    const std::string where = entry("", "exhibitors", i);
    for (std::size_t t = 0; t < e.targets.size(); ++t) {
      const std::string at = entry(where, "targets", t);
      check(at, "logo", e.targets[t].logo);
      check(at, "asset_jpg", e.targets[t].assetJpg);
      check(at, "asset_android", e.targets[t].assetAndroid);
      check(at, "asset_video", e.targets[t].assetVideo);
    }
    for (std::size_t p = 0; p < e.products.size(); ++p) {
      check(entry(where, "products", p), "picture", e.products[p].picture);
    }
  }
  for (std::size_t i = 0; i < content.articles.size(); ++i) {
    const auto& a = content.articles[i];
    const std::string where = entry("", "articles", i);
    check(where, "picture", a.picture);
    for (std::size_t k = 0; k < kTableKeys.size(); ++k) {
      // A table is named by its slot's key, so an absent first table of the first article reads
      // articles[0].tables: "VN" followed by its path.
      check(where + ".tables", kTableKeys[k], a.tables[k]);
    }
  }
  return missing;
}

}  // namespace fairserver
