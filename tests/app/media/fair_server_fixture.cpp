/*
 * Sets up a small, complete fair on disk and in a store, then serves it over HTTP for the lifetime
 * of the fixture. Each picture file is written next to the assignment of its relative path, so the
 * records and the content folder stay in step. The records are gathered in `content_`, copied into
 * the freshly migrated store, and only then does the server start on that store. Sizes differ from
 * picture to picture, which lets a test recognise a file by its texture width.
 */
#include "tests/app/media/fair_server_fixture.h"

#include <filesystem>

#include "engine/assets/image_encoding.h"
#include "engine/assets/texture.h"
#include "engine/storage/file_store.h"
#include "tests/support/fair_server_settings.h"

namespace mediatest {

std::string jpegPicture(int width, int height, std::uint8_t red) {
  auto texture = engine::Texture::create(width, height);
  texture->fill({red, 120, 40, 255});
  auto bytes = engine::encodeJpeg(*texture);
  return std::string(bytes.begin(), bytes.end());
}

void FairServerFixture::writePicture(const std::string& relative, int width, int height,
                                     std::uint8_t red) {
  // The stored path is relative to "content", and its subfolders are created first because the
  // file is written straight into them.
  const auto path = folder_.path() / "content" / relative;
  std::filesystem::create_directories(path.parent_path());
  engine::FileStore::writeAllText(path.string(), jpegPicture(width, height, red));
}

FairServerFixture::FairServerFixture() {
  fairserver::Article article;
  article.barcode = kArticle;
  article.targetId = 501;
  article.name = "Aceite de oliva";
  article.picture = "articles/aceite.jpg";
  writePicture(*article.picture, 40, 30, 10);
  // Table k is 20 + k pixels wide, so the first key gives 20 and the second 21, the widths the
  // barcode road test expects.
  for (std::size_t k = 0; k < fairserver::kTableKeys.size(); ++k) {
    const std::string relative = std::string("tables/aceite_") + fairserver::kTableKeys[k] + ".jpg";
    article.tables[k] = relative;
    writePicture(relative, 20 + static_cast<int>(k), 60, static_cast<std::uint8_t>(30 * k));
  }
  for (std::size_t k = 0; k < fairserver::kLinkKeys.size(); ++k)
    article.links[k] = std::string("https://fair.test/more/") + fairserver::kLinkKeys[k];
  content_.articles.push_back(article);

  fairserver::Exhibitor exhibitor;
  exhibitor.key = "olmuhle";
  exhibitor.name = "Ölmühle";
  fairserver::Target target;
  target.uniqueId = kLogo;
  target.name = "olmuhle logo";
  target.targetId = 101;
  target.kind = 11;
  target.assetJpg = "images/olmuhle_2d.jpg";
  writePicture(*target.assetJpg, 64, 48, 200);
  exhibitor.targets.push_back(target);
  for (int i = 1; i <= 3; ++i) {
    fairserver::Product product;
    product.id = "p" + std::to_string(i);
    product.name = "Producto " + std::to_string(i);
    product.picture = "products/p" + std::to_string(i) + ".jpg";
    writePicture(*product.picture, 10 * i, 10, static_cast<std::uint8_t>(50 * i));
    exhibitor.products.push_back(product);
  }
  content_.exhibitors.push_back(exhibitor);

  const fairserver::Settings settings = testsupport::loopbackFairSettings(folder_.path());
  // The order matters: the tables must exist before content goes in, and the content before the
  // first request. The server works on `*store_`, so the store has to outlive it.
  store_ = fairserver::Store::open(settings.db, settings.limits.dbPool);
  store_->migrate();
  store_->replaceContent(content_);
  server_ = std::make_unique<fairserver::FairServer>(settings, *store_);
  server_->start();
}

FairServerFixture::~FairServerFixture() {
  // Stopped before the members go, while the store and the temporary folder it serves from still
  // exist.
  server_->stop();
}

}  // namespace mediatest
