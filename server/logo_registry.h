#pragma once
// The link between the fair's content and the logo recognition: at import, the features of each
// target's logo picture are computed once and stored; at start, the server loads them from the
// database (so every instance on one database recognises the same logos) into a recogniser.
#include <memory>
#include <string>
#include <vector>

#include "server/content.h"
#include "server/store.h"

namespace recognition {
class LogoRecognizer;
}

namespace fairserver {

class ContentFolder;

// The logos of every target that names one, read from the content folder. A logo that is
// missing or not a picture the recognition reads is left out with a line in `warnings`.
std::vector<StoredLogo> registerLogos(const Content& content, const ContentFolder& folder,
                                      std::vector<std::string>& warnings);

// A recogniser over the stored logos; a stored logo whose features do not read is left out
// with a line in `warnings`.
std::unique_ptr<recognition::LogoRecognizer> loadRecognizer(Store& store,
                                                            std::vector<std::string>& warnings);

}  // namespace fairserver
