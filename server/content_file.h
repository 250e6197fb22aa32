#pragma once
// The import/export file of the fair's content (JSON). Parsing checks the whole file before
// anything is stored and names every entry that is wrong, e.g.
//   exhibitors[0].targets[1]: "kind" must be an integer
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "server/content.h"

namespace fairserver {

class ContentFolder;

class ContentError : public std::runtime_error {
 public:
  explicit ContentError(std::vector<std::string> problems);
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  std::vector<std::string> problems_;
};

class ContentFile {
 public:
  // Throws ContentError listing the problems found (at most 50).
  static Content parse(std::string_view jsonText);
  // The same format back, keys in the documented order, optional keys only where set.
  static std::string serialize(const Content& content);
  // Paths of the content that name no file in the folder, as "entry: path" lines. Not an error:
  // assets may arrive later.
  static std::vector<std::string> missingFiles(const Content& content, const ContentFolder& folder);
};

}  // namespace fairserver
