/*
 * Makes a uniquely named folder with mkdtemp, which fills in the X's inside the string itself, and
 * ignores deletion errors in the destructor.
 */
#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>

namespace testsupport {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "fairtest.XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace testsupport
