#include "engine/device/desktop_device_services.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/core/log.h"
#include "engine/storage/file_store.h"

extern char** environ;

namespace engine {

DesktopDeviceServices::DesktopDeviceServices(std::string opener, std::string mailer)
    : opener_(std::move(opener)), mailer_(std::move(mailer)) {}

DesktopDeviceServices::~DesktopDeviceServices() {
  reapEnded();
}

void DesktopDeviceServices::vibrate() {
  Log::info("Vibration (no vibration on this device)");
}

void DesktopDeviceServices::shareFile(const std::string& path, const std::string& subject,
                                      const std::string& text) {
  reapEnded();
  // Every text is an argument of its own after its option, so none can become an option or a
  // command; a path starting with "-" is made explicit so it stays a file name.
  std::vector<std::string> argv{mailer_};
  if (!subject.empty()) argv.insert(argv.end(), {"--subject", subject});
  if (!text.empty()) argv.insert(argv.end(), {"--body", text});
  argv.insert(argv.end(), {"--attach", !path.empty() && path[0] == '-' ? "./" + path : path});
  if (const int rc = spawn(std::move(argv)); rc != 0) {
    Log::error("Could not share " + quotedForMessage(path) + ": starting " +
               quotedForMessage(mailer_) + " failed: " + std::strerror(rc));
    return;
  }
  Log::info("Sharing " + quotedForMessage(path) + " through the desktop's mail dialog");
}

int DesktopDeviceServices::spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0].c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc == 0) children_.push_back(pid);
  return rc;
}

void DesktopDeviceServices::requestGarbageCollection() {
  Log::debug("Garbage collection requested (nothing to collect)");
}

bool DesktopDeviceServices::launchUrl(const std::string& url) {
  reapEnded();
  // The address is one argument of its own and no shell is involved, so nothing in it can be
  // read as a command or an option of something else.
  const int rc = spawn({opener_, url});
  if (rc != 0) {
    Log::error("Could not open address " + quotedForMessage(url) + ": starting " +
               quotedForMessage(opener_) + " failed: " + std::strerror(rc));
    return false;
  }
  Log::info("Opening address " + quotedForMessage(url));
  return true;
}

void DesktopDeviceServices::reapEnded() {
  std::erase_if(children_, [](pid_t pid) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

void DesktopDeviceServices::waitForOpeners() {
  for (pid_t pid : children_) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  children_.clear();
}

}  // namespace engine
