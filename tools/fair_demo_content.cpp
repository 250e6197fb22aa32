// fair-demo-content DIR: writes the demo fair into DIR: the files to serve in DIR/content
// (pictures, video, code pictures, pages) and, beside that folder, the lists that must not be
// served because they name every id, barcode and answer: DIR/import.json (the server's import
// file), DIR/targets.json and DIR/codes.json (paths in them are relative to DIR/content); and
// the camera video of the demo with its timeline, DIR/camera.avi and DIR/camera.json (what a
// phone's camera sees while every logo, a product's barcode and the QR code are held up to it).
#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>

#include "tools/camera_video.h"
#include "tools/demo_fair.h"
#include "tools/font_set.h"

int main(int argc, char** argv) {
  CLI::App cli{"Writes a complete small demo fair: DIR/content to serve, the lists beside it"};
  std::string dir;
  fairtools::DemoFairOptions options;
  std::string font_dir = options.font_dir.string();
  bool quiet = false;
  bool camera_video = true;
  cli.add_option("DIR", dir, "folder to write (created when missing)")->required();
  cli.add_option("--base-url", options.base_url,
                 "public base address of the fair server, used in links and the QR code")
      ->capture_default_str();
  cli.add_option("--font-dir", font_dir, "folder with the DejaVu fonts")->capture_default_str();
  cli.add_flag("-q,--quiet", quiet, "print nothing on success");
  cli.add_flag("!--no-camera-video", camera_video,
               "leave out the camera video (camera.avi, camera.json)");
  CLI11_PARSE(cli, argc, argv);
  options.font_dir = font_dir;
  try {
    const std::filesystem::path out = dir;
    const auto content = out / "content";
    const auto files = fairtools::DemoFair(options).write(content);
    for (const char* list : {"import.json", "targets.json", "codes.json"}) {
      std::filesystem::rename(content / list, out / list);
    }
    if (camera_video) {
      const fairtools::FontSet fonts(options.font_dir);
      fairtools::CameraVideo(out, content, fonts).write(out, 4);
    }
    if (!quiet) {
      std::cout << "wrote " << files.size() << " files: the content to serve in "
                << content.string() << ", import.json, targets.json and codes.json in " << dir
                << (camera_video ? ", and the camera video camera.avi with camera.json" : "")
                << "\n";
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "fair-demo-content: " << e.what() << "\n";
    return 1;
  }
}
