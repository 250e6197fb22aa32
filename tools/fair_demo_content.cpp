// fair-demo-content DIR: writes the demo fair (import file, pictures, video, code pictures, pages).
#include <CLI/CLI.hpp>
#include <iostream>

#include "tools/demo_fair.h"

int main(int argc, char** argv) {
  CLI::App cli{"Writes a complete small demo fair into a content folder"};
  std::string dir;
  fairtools::DemoFairOptions options;
  std::string font_dir = options.font_dir.string();
  bool quiet = false;
  cli.add_option("DIR", dir, "content folder to write (created when missing)")->required();
  cli.add_option("--base-url", options.base_url,
                 "public base address of the fair server, used in links and the QR code")
      ->capture_default_str();
  cli.add_option("--font-dir", font_dir, "folder with the DejaVu fonts")->capture_default_str();
  cli.add_flag("-q,--quiet", quiet, "print nothing on success");
  CLI11_PARSE(cli, argc, argv);
  options.font_dir = font_dir;
  try {
    const auto files = fairtools::DemoFair(options).write(dir);
    if (!quiet) std::cout << "wrote " << files.size() << " files into " << dir << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "fair-demo-content: " << e.what() << "\n";
    return 1;
  }
}
