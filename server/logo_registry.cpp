#include "server/logo_registry.h"

#include <unistd.h>

#include <map>
#include <stdexcept>

#include "server/content_folder.h"
#include "server/recognition/logo_recognizer.h"
#include "server/recognition/picture_bytes.h"
#include "server/recognition/recognition_protocol.h"

namespace fairserver {

namespace {

// The whole file, at most one byte more than a picture may have (so a larger one is refused).
std::string readAll(const ContentFolder::Opened& file) {
  std::string bytes;
  char buffer[65536];
  while (static_cast<long>(bytes.size()) <= recognition::kMaxPictureBytes) {
    const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0) throw std::runtime_error("the file cannot be read");
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

}  // namespace

std::vector<StoredLogo> registerLogos(const Content& content, const ContentFolder& folder,
                                      std::vector<std::string>& warnings) {
  std::vector<StoredLogo> logos;
  for (const auto& exhibitor : content.exhibitors)
    for (const auto& target : exhibitor.targets) {
      if (!target.logo) continue;
      const std::string where = "logo " + *target.logo + " of target " + target.uniqueId;
      const auto file = folder.open(ContentFolder::encodeForUrl(*target.logo));
      if (file.result != ContentFolder::Result::Found) {
        warnings.push_back(where + ": no such file in the content folder; not recognisable");
        continue;
      }
      try {
        auto logo =
            recognition::registerLogo(target.uniqueId, target.name, std::nullopt, readAll(file));
        logos.push_back(
            StoredLogo{target.uniqueId, logo.trackingRating, logo.features.toText(), target.name});
      } catch (const std::exception& e) {
        warnings.push_back(where + ": " + e.what() + "; not recognisable");
      }
    }
  return logos;
}

std::unique_ptr<recognition::LogoRecognizer> loadRecognizer(Store& store,
                                                            std::vector<std::string>& warnings) {
  // Each logo's picture as the content folder serves it, so an answer can name it: the path
  // comes from the imported content, never from a request.
  std::map<std::string, std::string> pictures;
  for (const auto& exhibitor : store.loadContent().exhibitors)
    for (const auto& target : exhibitor.targets)
      if (target.logo)
        pictures[target.uniqueId] = "/files/" + ContentFolder::encodeForUrl(*target.logo);
  std::vector<recognition::RegisteredLogo> logos;
  for (const auto& stored : store.loadLogos()) {
    try {
      auto picture = pictures.find(stored.uniqueId);
      logos.push_back(recognition::RegisteredLogo{
          stored.uniqueId, stored.targetName, std::nullopt, stored.trackingRating,
          recognition::PictureFeatures::fromText(stored.features),
          picture == pictures.end() ? std::string() : picture->second});
    } catch (const std::invalid_argument& e) {
      warnings.push_back("stored logo of target " + stored.uniqueId + ": " + e.what() +
                         "; import the content again");
    }
  }
  return std::make_unique<recognition::LogoRecognizer>(std::move(logos));
}

}  // namespace fairserver
