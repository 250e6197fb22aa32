// fair-demo-content DIR: writes the demo fair into DIR: the files to serve in DIR/content
// (pictures, video, code pictures, pages) and, beside that folder, the lists that must not be
// served because they name every id, barcode and answer: DIR/import.json (the server's import
// file), DIR/targets.json and DIR/codes.json (paths in them are relative to DIR/content).
#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>

#include "tools/demo_fair.h"

int main(int argc, char** argv) {
  CLI::App cli{"Writes a complete small demo fair: DIR/content to serve, the lists beside it"};
  std::string dir;
  fairtools::DemoFairOptions options;
  std::string font_dir = options.font_dir.string();
  bool quiet = false;
  cli.add_option("DIR", dir, "folder to write (created when missing)")->required();
  cli.add_option("--base-url", options.base_url,
                 "public base address of the fair server, used in links and the QR code")
      ->capture_default_str();
  cli.add_option("--font-dir", font_dir, "folder with the DejaVu fonts")->capture_default_str();
  cli.add_flag("-q,--quiet", quiet, "print nothing on success");
  CLI11_PARSE(cli, argc, argv);
  options.font_dir = font_dir;
  try {
    const std::filesystem::path out = dir;
    const auto content = out / "content";
    const auto files = fairtools::DemoFair(options).write(content);
    for (const char* list : {"import.json", "targets.json", "codes.json"}) {
      std::filesystem::rename(content / list, out / list);
    }
    if (!quiet) {
      std::cout << "wrote " << files.size() << " files: the content to serve in "
                << content.string() << ", import.json, targets.json and codes.json in " << dir
                << "\n";
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "fair-demo-content: " << e.what() << "\n";
    return 1;
  }
}
