#pragma once
// A small fair for the tests: real PNG and JPEG pictures, a bundle and a video file in a content
// folder, and the import file that names them.
#include <filesystem>
#include <string>

namespace servertest {

class TestContent {
 public:
  // Writes the files under `folder` (created if needed).
  explicit TestContent(const std::filesystem::path& folder);

  const std::filesystem::path& folder() const { return folder_; }

  // The import file: exhibitors "olmuhle" (targets of kind 10 and 11) and "cine" (kind 12 and
  // the unknown kind 13), two articles, buttons Logo1 (with an answer) and Logo2 (without).
  static std::string importJson();

  // Unique target ids and barcodes of that file.
  static constexpr const char* kModelTarget = "tgt-model-0001";
  static constexpr const char* kImageTarget = "tgt-image-0002";
  static constexpr const char* kVideoTarget = "tgt-video-0003";
  static constexpr const char* kOddTarget = "tgt-odd-0004";
  static constexpr const char* kFullArticle = "4006381333931";
  static constexpr const char* kPictureArticle = "8410076472946";

  // `n` targets "bulk-<i>" with TargetId 1000 + i, kind 11, for load tests.
  static std::string bulkJson(int n);

  static std::string readFile(const std::filesystem::path& file);
  static void writeFile(const std::filesystem::path& file, const std::string& bytes);
  // A w x h picture with a colour pattern, encoded as PNG or JPEG.
  static std::string png(int w, int h);
  static std::string jpeg(int w, int h);

 private:
  std::filesystem::path folder_;
};

}  // namespace servertest
