#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace fairtools {

struct DemoFairOptions {
  // Public base address of the fair server; the more-information links and the QR code point here.
  std::string base_url = "http://127.0.0.1:8080";
  std::filesystem::path font_dir = "/usr/share/fonts/truetype/dejavu";
};

// A complete small fair written into a content folder:
//   import.json   exhibitors with their targets and products, articles, buttons (server import)
//   targets.json  every recognition target with its logo picture (for the recogniser)
//   codes.json    every code picture in codes/ with its format and text (for the code scanner)
//   logos/ images/ videos/ products/ articles/ tables/ codes/ pages/
// One address is missing on purpose: one target's 2D image.
//   bundles/      the 3D targets' model bundles (bundle_pack.h), pages/ also holds their links
// The output depends only on the options: the same options give the same bytes.
class DemoFair {
 public:
  explicit DemoFair(DemoFairOptions options = {});

  // Writes everything into dir (created when missing) and returns the written files' paths
  // relative to dir, sorted. Throws std::runtime_error on any failure.
  std::vector<std::string> write(const std::filesystem::path& dir) const;

 private:
  DemoFairOptions options_;
};

}  // namespace fairtools
