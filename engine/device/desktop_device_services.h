#pragma once
// Device services of a desktop host. Addresses open in the desktop's browser through an opener
// program ("xdg-open" by default) started directly with posix_spawnp: no shell, the address is
// one argument of its own. A shared file goes to the desktop's mail dialog the same way, through
// a mailer program ("xdg-email" by default) run as: mailer [--subject S] [--body B] --attach PATH.
// Vibration and garbage collection are logged; quit sets the flag the host reads.
#include <sys/types.h>

#include <string>
#include <vector>

#include "engine/device/device_services.h"

namespace engine {

class DesktopDeviceServices : public DeviceServices {
 public:
  // `opener` is the program run as: opener <url>, found on PATH.
  explicit DesktopDeviceServices(std::string opener = "xdg-open", std::string mailer = "xdg-email");
  ~DesktopDeviceServices() override;

  void vibrate() override;
  void shareFile(const std::string& path, const std::string& subject,
                 const std::string& text) override;
  void requestGarbageCollection() override;

  // Waits for every opener started so far to end (tests; the destructor only reaps ended ones).
  void waitForOpeners();

 protected:
  bool launchUrl(const std::string& url) override;

 private:
  void reapEnded();
  // Starts `argv[0]` found on PATH with those arguments; returns 0 or the error number.
  int spawn(std::vector<std::string> argv);
  std::string opener_;
  std::string mailer_;
  std::vector<pid_t> children_;
};

}  // namespace engine
