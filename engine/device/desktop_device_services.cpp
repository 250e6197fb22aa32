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

DesktopDeviceServices::DesktopDeviceServices(std::string opener) : opener_(std::move(opener)) {}

DesktopDeviceServices::~DesktopDeviceServices() {
  reapEnded();
}

void DesktopDeviceServices::vibrate() {
  Log::info("Vibration (no vibration on this device)");
}

void DesktopDeviceServices::shareFile(const std::string& path, const std::string& subject,
                                      const std::string& text) {
  Log::info("Share of " + quotedForMessage(path) + " with subject " + quotedForMessage(subject) +
            " and text " + quotedForMessage(text) + " (no share dialog on this device)");
}

void DesktopDeviceServices::requestGarbageCollection() {
  Log::debug("Garbage collection requested (nothing to collect)");
}

bool DesktopDeviceServices::launchUrl(const std::string& url) {
  reapEnded();
  // The address is one argument of its own and no shell is involved, so nothing in it can be
  // read as a command or an option of something else.
  std::string program = opener_;
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) {
    Log::error("Could not open address " + quotedForMessage(url) + ": starting " +
               quotedForMessage(opener_) + " failed: " + std::strerror(rc));
    return false;
  }
  children_.push_back(pid);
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
