/*
 * Checks what the app asks of the device before anything happens: web addresses and capture paths
 * are validated here, and accepted ones go on to the launchUrl hook or the file writers.
 * Low-memory notices take two routes: notifyLowMemory calls the listeners at once, while
 * raiseLowMemory just counts under a mutex and deliverRaisedLowMemory later turns that count into
 * notifyLowMemory calls. The mutex covers the counter alone, so the listener list, the data folder
 * and the quit flag need a single thread.
 */
#include "engine/device/device_services.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

#include "engine/assets/image_encoding.h"
#include "engine/core/failures.h"
#include "engine/core/guarded.h"
#include "engine/core/log.h"
#include "engine/device/capture_encoding.h"
#include "engine/storage/file_store.h"

namespace engine {

namespace {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values, which a plain char can hold, hence the
           // casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool endsWithIgnoreCase(std::string_view text, std::string_view end) {
  // The size test comes first because the subtraction would wrap for a text shorter than the
  // ending.
  return text.size() >= end.size() && equalsIgnoreCase(text.substr(text.size() - end.size()), end);
}

}  // namespace

DeviceServices::~DeviceServices() = default;

bool DeviceServices::isWebAddress(std::string_view url) {
  for (char c : url) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return false;  // blanks and control characters
  }
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view scheme = url.substr(0, colon);
  if (!equalsIgnoreCase(scheme, "http") && !equalsIgnoreCase(scheme, "https")) return false;
  std::string_view rest = url.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return false;
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // The last '@' is used, so a user part that itself holds an '@' is dropped whole.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  std::string_view host;
  // A bracketed IPv6 host holds colons of its own, so it is cut at the bracket and not at the
  // port's colon: "[::1]:80" gives "::1".
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(1, close - 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  return !host.empty();
}

bool DeviceServices::openUrl(const std::string& url) {
  if (!isWebAddress(url)) {
    Log::warning("Refused to open address " + quotedForMessage(url) +
                 ": only http and https addresses are opened");
    urlRefused(url);
    return false;
  }
  return launchUrl(url);
}

// Works on the path's text alone, so the file need not exist yet. With the folder "/data",
// "shots/../a.png" becomes "/data/a.png", while "../a.png" becomes "/a.png" and yields "".
std::string DeviceServices::capturePath(const std::string& path) const {
  if (dataFolder_.empty()) return path;
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(dataFolder_).lexically_normal();
  fs::path target = fs::path(path);
  if (target.is_relative()) target = folder / target;
  target = target.lexically_normal();
  // Inside means: the folder's components, then at least one more that is not "..".
  auto [f, t] = std::mismatch(folder.begin(), folder.end(), target.begin(), target.end());
  // A folder set with a trailing slash ends in an empty component ("/", "data", ""). A mismatch on
  // that last one still counts as inside.
  if (f != folder.end() && !(f->empty() && std::next(f) == folder.end())) return "";
  if (t == target.end() || *t == ".." || t->empty()) return "";
  return target.string();
}

bool DeviceServices::captureScreen(const std::string& requested) {
  const std::string path = capturePath(requested);
  if (path.empty()) {
    Log::error("Screen capture refused: " + quotedForMessage(requested) +
               " is not a file of the data folder");
    return false;
  }
  std::shared_ptr<Texture> picture;
  // A false result from guarded ends the capture with no file written. A missing source or a null
  // picture goes on to the grey placeholder instead.
  if (screenSource_ && !guarded("screen capture", [&] { picture = screenSource_(); })) return false;
  if (!picture) {
    picture = Texture::create(64, 64);
    picture->fill({128, 128, 128, 255});
  }
  const bool jpeg = endsWithIgnoreCase(path, ".jpg") || endsWithIgnoreCase(path, ".jpeg");
  // An IoError becomes a false result here; other exceptions pass on to the caller.
  try {
    if (jpeg)
      writeCaptureJpeg(*picture, path);
    else
      FileStore::writeAllBytes(path, encodePng(*picture));
  } catch (const IoError& e) {
    Log::error(std::string("Screen capture not written: ") + e.what());
    return false;
  }
  Log::debug("Screen captured to " + quotedForMessage(path));
  return true;
}

void DeviceServices::quit() {
  quitRequested_ = true;
  Log::info("Quit requested");
}

int DeviceServices::addLowMemoryListener(std::function<void()> listener) {
  // Ids count up from 1 and a removed id is not reused, so a late removal cannot hit a newer
  // listener.
  const int id = nextListenerId_++;
  lowMemoryListeners_.emplace_back(id, std::move(listener));
  return id;
}

void DeviceServices::removeLowMemoryListener(int id) {
  std::erase_if(lowMemoryListeners_, [id](const auto& l) { return l.first == id; });
}

void DeviceServices::notifyLowMemory() {
  // A listener may add or remove listeners; this notice reaches the ones present when it began.
  const auto listeners = lowMemoryListeners_;
  // Because this walks the copy, a listener removed by an earlier one still runs in this notice.
  for (const auto& [id, listener] : listeners)
    if (listener) guarded("low-memory listener", listener);
}

void DeviceServices::raiseLowMemory() {
  const std::lock_guard lock(raisedMutex_);
  ++raisedLowMemory_;
}

int DeviceServices::deliverRaisedLowMemory() {
  int raised;
  {
    const std::lock_guard lock(raisedMutex_);
    // Reading and zeroing happen under one lock, so a notice raised meanwhile is counted either in
    // this delivery or in the next.
    raised = std::exchange(raisedLowMemory_, 0);
  }
  // Outside the lock: a listener may raise another notice (it comes in the next frame).
  for (int i = 0; i < raised; ++i) notifyLowMemory();
  return raised;
}

}  // namespace engine
