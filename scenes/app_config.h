#pragma once
// The addresses the app's components take as settings: the fair server's endpoints, the fair's
// host for the button exchange, the fair's web pages, the sections menu's video, and an extra CA
// certificate to trust.
// Read from one JSON file; every key is optional and defaults to the demo server of `./run serve`.
#include <map>
#include <string>

namespace scenes {

struct AppConfig {
  std::string targetSubmit = "http://127.0.0.1:8080/target/submit";
  std::string targetRecord = "http://127.0.0.1:8080/record";
  std::string barcodeSubmit = "http://127.0.0.1:8080/barcode/submit";
  std::string barcodeRecord = "http://127.0.0.1:8080/record";
  std::string buttonHost = "https://127.0.0.1:8443";
  // The sites of the fair's six pages (home, privacy, arco, store, office, stand): scheme, host
  // and any leading path; each page's own path is appended by the menu.
  std::map<std::string, std::string> pages = defaultPages();
  std::string moreInfo;
  // The video of the sections menu's video control.
  std::string video = "http://127.0.0.1:8080/files/videos/panaderia.avi";
  std::string caFile;
  // The fair server's logo recognition, to which a camera run sends its frames.
  std::string recognition = "http://127.0.0.1:8080/recognition";
  // The camera's vertical field of view in degrees, for the poses of tracked logos.
  float cameraFov = 60.0f;

  // Reads the file; keys it does not name keep their defaults. A file that cannot be read or is
  // not a JSON object throws std::runtime_error naming the file and the problem.
  static AppConfig load(const std::string& path);
  static AppConfig parse(const std::string& text);

  // The page names "pages" may hold.
  static const char* const kPageNames[6];
  static std::map<std::string, std::string> defaultPages();
  // The site of a page; "" when none is configured.
  std::string page(const std::string& name) const;
};

}  // namespace scenes
