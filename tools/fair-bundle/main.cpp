// fair-bundle: packs a model and its settings into an asset bundle, and checks a bundle the way
// the app would load it.
//   fair-bundle pack MODEL.glb SETTINGS.json -o OUT.bundle [--name NAME]
//   fair-bundle check BUNDLE
// Exit codes: 0 fine; 1 refused or failing (the report says why); 2 unusable input (a file that
// cannot be read or written, a bad name, a usage error).
#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "tools/fair-bundle/bundle_pack.h"
#include "tools/file_output.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) throw std::runtime_error(path.string() + " is a folder");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

int pack(const fs::path& model, const fs::path& settings, const fs::path& out, std::string name) {
  if (name.empty()) {  // the file name up to its first ".": "stand.v2.glb" gives "stand"
    name = model.filename().string();
    name = name.substr(0, name.find('.'));
  }
  const std::vector<std::uint8_t> glb = read_file(model);
  const std::vector<std::uint8_t> text = read_file(settings);
  const fairtools::PackedBundle packed =
      fairtools::pack_bundle(name, glb, std::string(text.begin(), text.end()));
  std::cout << fairtools::format_report(packed.report, out.string());
  if (!packed.report.ok()) {
    std::cerr << "fair-bundle: " << out.string()
              << " not written: " << fairtools::BundleRefused(packed.report).what() << "\n";
    return 1;
  }
  fairtools::write_file(out, packed.bytes);
  std::cout << "wrote " << out.string() << "\n";
  return 0;
}

int check(const fs::path& bundle) {
  const fairtools::BundleReport report = fairtools::check_bundle(read_file(bundle));
  std::cout << fairtools::format_report(report, bundle.string());
  return report.ok() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Packs and checks the fair app's 3D model bundles"};
  cli.require_subcommand(1);
  std::string model, settings, out, name, bundle;
  CLI::App* packCommand = cli.add_subcommand("pack", "pack a .glb model and its settings");
  packCommand->add_option("MODEL", model, "the model, a binary glTF (.glb)")
      ->required()
      ->check(CLI::ExistingFile);
  packCommand->add_option("SETTINGS", settings, "the model settings (JSON)")
      ->required()
      ->check(CLI::ExistingFile);
  packCommand->add_option("-o,--output", out, "the bundle to write")->required();
  packCommand->add_option("--name", name,
                          "asset name inside the bundle (default: the model file's name)");
  CLI::App* checkCommand = cli.add_subcommand("check", "print what the app would do with a bundle");
  checkCommand->add_option("BUNDLE", bundle, "the bundle to check")
      ->required()
      ->check(CLI::ExistingFile);
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {  // usage errors are unusable input too
    return cli.exit(e) == 0 ? 0 : 2;
  }
  try {
    if (*packCommand) return pack(model, settings, out, name);
    return check(bundle);
  } catch (const std::exception& e) {
    std::cerr << "fair-bundle: " << e.what() << "\n";
    return 2;
  }
}
