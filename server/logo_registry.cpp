/*
 * Turns the logo pictures named by the content into stored features, and serves recognition from
 * an index built out of them. The import side calls registerLogos, which gives the rows to store;
 * the server side runs watch on its own thread, which polls the store and has rebuild load those
 * rows through loadRecognizer. The finished recogniser sits in current_, guarded by mutex_
 * together with stop_, and requests take a shared copy of it. Loading and indexing run without
 * that mutex, so a request waits at most for a pointer copy or swap.
 */
#include "server/logo_registry.h"

#include <unistd.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "server/content_folder.h"
#include "server/recognition/picture_bytes.h"
#include "server/recognition/recognition_protocol.h"
#include "server/request_log.h"

namespace fairserver {

namespace {

using Clock = std::chrono::steady_clock;

// The whole file, at most one byte more than a picture may have (so a larger one is refused).
std::string readAll(const ContentFolder::Opened& file) {
  // The size is tested before each read, so reading stops after the chunk that takes it past the
  // limit. A huge file therefore costs at most one buffer beyond the limit, and its result is
  // still too long to pass as a picture.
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
      // open is given the percent-encoded form of the name, the same form loadRecognizer puts
      // behind /files/.
      const auto file = folder.open(ContentFolder::encodeForUrl(*target.logo));
      if (file.result != ContentFolder::Result::Found) {
        warnings.push_back(where + ": no such file in the content folder; not recognisable");
        continue;
      }
      // Caught per logo, so one unreadable or unsuitable picture costs only its own entry; the
      // error of readAll ends up here too.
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
  // Only targets that name a logo get an entry, keyed by the id that the stored logos carry as
  // well.
  for (const auto& exhibitor : store.loadContent().exhibitors)
    for (const auto& target : exhibitor.targets)
      if (target.logo)
        pictures[target.uniqueId] = "/files/" + ContentFolder::encodeForUrl(*target.logo);
  std::vector<StoredLogo> stored = store.loadLogos();
  std::vector<recognition::RegisteredLogo> logos;
  logos.reserve(stored.size());
  for (auto& s : stored) {
    // Only features that do not parse are forgiven here. Errors of the store pass through to the
    // caller, so a database failure is not mistaken for an empty set of logos.
    try {
      auto picture = pictures.find(s.uniqueId);
      // A stored logo whose target has no picture in the content stays recognisable, with an empty
      // picture path.
      logos.push_back(
          recognition::RegisteredLogo{s.uniqueId, s.targetName, std::nullopt, s.trackingRating,
                                      recognition::PictureFeatures::fromText(s.features),
                                      picture == pictures.end() ? std::string() : picture->second});
    } catch (const std::invalid_argument& e) {
      warnings.push_back("stored logo of target " + s.uniqueId + ": " + e.what() +
                         "; import the content again");
    }
    // Swapping with a temporary gives the memory back at once, where clear() would keep the
    // capacity. It stands after the try, so a logo that was left out is freed as well.
    std::string().swap(s.features);  // the text is the larger part: not kept beside its features
  }
  return std::make_unique<recognition::LogoRecognizer>(std::move(logos));
}

LogoRegistry::LogoRegistry(Store& store, std::chrono::milliseconds poll)
    : store_(store), poll_(poll) {}

// A std::thread destroyed while joinable ends the process, so the thread is joined before the
// members go.
LogoRegistry::~LogoRegistry() {
  stop();
}

void LogoRegistry::start() {
  // A second start while the thread exists does nothing; after stop() the thread is no longer
  // joinable and can be started again. thread_ has no lock of its own, so start and stop must not
  // run at the same time.
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this] { watch(); });
}

void LogoRegistry::stop() {
  {
    // Set under the mutex, so the change cannot fall between the watcher's test of stop_ and its
    // going to sleep, where the wake-up would be lost.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // Joined with the mutex released: a build in progress still needs it to swap its result in, and
  // holding it here would deadlock.
  if (thread_.joinable()) thread_.join();
}

std::shared_ptr<const recognition::LogoRecognizer> LogoRegistry::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

recognition::RecognitionAnswer LogoRegistry::recognize(std::string_view pictureBytes) const {
  // The local pointer keeps this recogniser alive through the whole call, even if a rebuild
  // replaces it meanwhile.
  const auto recognizer = current();
  if (!recognizer)
    return {503, nlohmann::json{{recognition::kResult, recognition::kRefused},
                                {recognition::kError,
                                 "the logo recognition is starting: its index of the registered "
                                 "logos is being built; try again in a moment"}}
                     .dump()};
  return recognizer->recognize(pictureBytes);
}

void LogoRegistry::watch() {
  // Empty until the first build succeeds; an empty optional differs from every number, so the
  // first pass builds whatever the generation is.
  std::optional<std::int64_t> built;
  bool failing = false;  // a failure is logged once, not at every poll until it mends
  for (;;) {
    try {
      // Read before the load, so an import during the load is not missed: with 7 read here and 8
      // reached while loading, 7 is recorded and the next poll loads again.
      const std::int64_t generation = store_.contentGeneration();
      if (generation != built) {
        if (built) RequestLog::note("recognition: the content changed; loading the logos again");
        rebuild();
        // Reached only when rebuild did not throw; after a failure the old value stays and the
        // next poll tries again.
        built = generation;
      }
      if (failing) RequestLog::note("recognition: the database answers again");
      failing = false;
    } catch (const std::exception& e) {
      if (!failing)
        RequestLog::note(std::string("recognition: the logos could not be loaded (") + e.what() +
                         "); " +
                         (current() ? "the logos loaded before stay in use"
                                    : "recognition answers 503 meanwhile") +
                         "; trying again");
      failing = true;
    }
    std::unique_lock lock(mutex_);
    // Returns true at once if stop_ is already set, and false after a full poll without it. The
    // lock ends with each pass, so it is not held during the store calls above.
    if (wake_.wait_for(lock, poll_, [this] { return stop_; })) return;
  }
}

void LogoRegistry::rebuild() {
  const auto start = Clock::now();
  std::vector<std::string> warnings;
  std::shared_ptr<const recognition::LogoRecognizer> recognizer = loadRecognizer(store_, warnings);
  for (const auto& w : warnings) RequestLog::note(w);
  // Taken before the swap, after which this pointer holds the previous recogniser, or null on the
  // first build.
  const std::size_t logos = recognizer->size();
  {
    std::lock_guard lock(mutex_);
    current_.swap(recognizer);
  }
  // The recogniser replaced (if no request holds it still) is freed here, off the serving threads.
  recognizer.reset();
  RequestLog::note(
      "recognition: " + std::to_string(logos) + (logos == 1 ? " logo" : " logos") +
      " ready (loaded and indexed in " +
      std::to_string(
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()) +
      " ms)");
}

}  // namespace fairserver
