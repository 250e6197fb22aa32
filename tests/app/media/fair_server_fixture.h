#pragma once
// A real fair-server in the test process on 127.0.0.1 (ephemeral port, SQLite store in a
// temporary folder) with a content folder of real pictures: one exhibitor whose logo shows a 2D
// image and who has products, and one article with its picture, six tables and four links.
#include <memory>
#include <string>

#include "server/content.h"
#include "server/fair_server.h"
#include "server/settings.h"
#include "server/store.h"
#include "tests/support/temp_folder.h"

namespace mediatest {

// A JPEG of one colour, `width`×`height`.
std::string jpegPicture(int width, int height, std::uint8_t red);

class FairServerFixture {
 public:
  static constexpr const char* kArticle = "4006381333931";
  static constexpr const char* kUnknownArticle = "0000000000000";
  static constexpr const char* kLogo = "logo-products";

  FairServerFixture();
  ~FairServerFixture();

  std::string url(const std::string& path) const { return server_->httpUrl() + path; }
  const fairserver::Content& content() const { return content_; }

 private:
  void writePicture(const std::string& relative, int width, int height, std::uint8_t red);

  testsupport::TempFolder folder_;
  fairserver::Content content_;
  std::unique_ptr<fairserver::Store> store_;
  std::unique_ptr<fairserver::FairServer> server_;
};

}  // namespace mediatest
