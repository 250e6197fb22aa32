// fairapp: the fair's companion app on the desktop.
//   fairapp run --data DIR [--config FILE] --script FILE [--step SECONDS] [--report FILE.json]
//               [--scene N] [--quiet] [--camera webcam[:N]|video:PATH|pictures:DIR]
// runs the app headless on a scenario script, tells on stdout what a visitor would see change and
// exits 0 when every expectation held, 1 when one failed, 2 for a bad script or usage.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>

#include "engine/core/log.h"
#include "engine/storage/file_store.h"
#include "host/app_session.h"
#include "host/narrator.h"
#include "host/run_report.h"
#include "host/scenario_runner.h"
#include "host/scenario_script.h"
#include "scenes/app_config.h"

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

struct RunOptions {
  std::string dataDir;
  std::string configFile;
  std::string scriptFile;
  std::string reportFile;
  double step = 1.0 / 60.0;
  int scene = host::AppSession::defaultScene();
  bool quiet = false;
  std::string camera;  // "" for none
};

// The camera a run looks through; `fairapp window` takes the same option.
void addCameraOption(CLI::App& command, std::string& camera) {
  command
      .add_option("--camera", camera,
                  "camera source: webcam[:N] (V4L2 /dev/videoN), video:PATH (looped) or "
                  "pictures:DIR (PNG/JPEG/BMP in name order, looped)")
      ->check([](const std::string& text) {
        try {
          camera::CameraSpec::parse(text);
          return std::string();
        } catch (const camera::CameraSpecError& e) {
          return std::string(e.what());
        }
      });
}

int usage(const std::string& message) {
  std::cerr << "fairapp: " << message << "\n";
  return kUsage;
}

// The configuration file's settings; a relative ca_file is taken from the file's folder.
scenes::AppConfig loadConfig(const std::string& file) {
  if (file.empty()) return scenes::AppConfig{};
  scenes::AppConfig config = scenes::AppConfig::load(file);
  if (!config.caFile.empty()) {
    std::filesystem::path ca(config.caFile);
    if (ca.is_relative()) ca = std::filesystem::path(file).parent_path() / ca;
    config.caFile = ca.string();
    if (!engine::FileStore::fileExists(config.caFile))
      throw host::UsageError("configuration \"" + file + "\": the ca_file " +
                             engine::quotedForMessage(config.caFile) + " does not exist");
  }
  return config;
}

int run(const RunOptions& o) {
  engine::Log::instance().setEcho(o.quiet ? nullptr : &std::cerr, engine::LogLevel::Warning);
  std::vector<host::ScriptCommand> commands;
  try {
    commands = host::readScriptFile(o.scriptFile);
  } catch (const host::ScriptError& e) {
    return usage(e.line() == 0 ? std::string(e.what()).substr(8) : o.scriptFile + ": " + e.what());
  }

  std::unique_ptr<host::AppSession> session;
  try {
    host::AppSession::Options options{o.dataDir, loadConfig(o.configFile), o.step};
    if (!o.camera.empty()) options.camera = camera::CameraSpec::parse(o.camera);
    session = std::make_unique<host::AppSession>(std::move(options));
    session->start(o.scene);
  } catch (const std::exception& e) {
    return usage(e.what());
  }

  std::cout << "fairapp: " << session->sceneName() << " screen (scene " << o.scene
            << "), install folder " << o.dataDir << std::endl;
  host::Narrator narrator(*session, std::cout);
  host::ScenarioRunner runner(*session, &narrator);
  const host::RunOutcome outcome = runner.run(commands);

  if (!o.reportFile.empty()) {
    try {
      host::RunReport::write(o.reportFile, *session, outcome.exitCode, outcome.failure);
    } catch (const std::exception& e) {
      return usage("cannot write the report: " + std::string(e.what()));
    }
  }
  if (outcome.exitCode != 0) {
    std::cout << std::flush;
    std::cerr << "fairapp: " << outcome.failure << std::endl;
    return kFailed;
  }
  std::cout << "\nfairapp: " << outcome.expectations
            << (outcome.expectations == 1 ? " expectation" : " expectations") << " held"
            << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"fairapp: the fair's companion app on the desktop"};
  app.require_subcommand(1);
  RunOptions o;
  CLI::App* runCommand = app.add_subcommand("run", "run the app headless on a scenario script");
  runCommand->add_option("--data", o.dataDir, "install folder (data/, cache/, settings.json)")
      ->required();
  runCommand->add_option("--config", o.configFile, "the app's configuration file (JSON)")
      ->check(CLI::ExistingFile);
  runCommand->add_option("--script", o.scriptFile, "the scenario script")->required();
  runCommand->add_option("--step", o.step, "seconds per frame of the virtual clock (1/60)")
      ->check(CLI::Range(1e-6, 1.0));
  runCommand->add_option("--report", o.reportFile, "write the final state to this JSON file");
  runCommand->add_option("--scene", o.scene,
                         "build index of the first scene (default: the start screen)");
  runCommand->add_flag("--quiet", o.quiet, "no engine log lines on stderr");
  addCameraOption(*runCommand, o.camera);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : kUsage;
  }
  return run(o);
}
