// fairapp: the fair's companion app on the desktop.
//   fairapp run --data DIR [--config FILE] --script FILE [--step SECONDS] [--report FILE.json]
//               [--scene N] [--screen WxH] [--quiet] [--camera webcam[:N]|video:PATH|pictures:DIR]
// runs the app headless on a scenario script, tells on stdout what a visitor would see change and
// exits 0 when every expectation held, 1 when one failed, 2 for a bad script or usage.
//   fairapp window [--data DIR] [--config FILE] [--scene N] [--screen WxH] [--script FILE]
// opens the app in a desktop window (exit 2 without a display or OpenGL); with a script, plays it
// there at real speed with the exit codes of `fairapp run`.
#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>

#include "engine/core/log.h"
#include "engine/storage/file_store.h"
#include "host/app_session.h"
#include "host/narrator.h"
#include "host/run_report.h"
#include "host/scenario_runner.h"
#include "host/scenario_script.h"
#include "host/window.h"
#include "host/window_record.h"
#include "scenes/app_config.h"

namespace {

constexpr int kFailed = 1;
// Besides bad usage, run() returns this when the recording, contact sheet or report cannot be
// written.
constexpr int kUsage = 2;

// The parser writes straight into these fields, so the initial values are what an option left out
// means.
struct RunOptions {
  std::string dataDir;
  std::string configFile;
  std::string scriptFile;
  std::string reportFile;
  std::string recordDir;
  std::string sheetFile;
  double step = 1.0 / 60.0;
  int scene = host::AppSession::defaultScene();
  std::string screen = "1080x1920";
  bool quiet = false;
  // Filled in after parsing: `step` has a default, so its value alone cannot tell whether --step
  // was given.
  bool stepGiven = false;
  std::string camera;  // "" for none
};

// The camera a run looks through (`fairapp run` and `fairapp window`).
void addCameraOption(CLI::App& command, std::string& camera) {
  // The option is bound to `camera` by reference, so the string must live until parsing is done.
  command
      .add_option("--camera", camera,
                  "camera source: webcam[:N] (V4L2 /dev/videoN), video:PATH (looped) or "
                  "pictures:DIR (PNG/JPEG/BMP in name order, looped)")
      ->check([](const std::string& text) {
        // A validator answers with an empty string for valid text and with the message otherwise.
        // The parsed value is dropped here; the text is parsed again when the session's options
        // are filled.
        try {
          camera::CameraSpec::parse(text);
          return std::string();
        } catch (const camera::CameraSpecError& e) {
          return std::string(e.what());
        }
      });
}

// "WxH" in pixels, each 1 to 16384.
std::optional<engine::ScreenSize> parseScreen(const std::string& text) {
  int width = 0, height = 0;
  char x = 0;
  std::istringstream in(text);
  // Reading the second number must run into the end of the text: "1080x1920" does, while
  // "1080x1920px" stops at the p with eof unset and is refused. A number too large for an int
  // fails the extraction itself.
  if (!(in >> width >> x >> height) || x != 'x' || !in.eof() || width < 1 || height < 1 ||
      width > 16384 || height > 16384)
    return std::nullopt;
  return engine::ScreenSize{width, height};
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
    // With the file /etc/fair/app.json, "certs/ca.pem" becomes /etc/fair/certs/ca.pem, whatever
    // folder the program was started in.
    if (ca.is_relative()) ca = std::filesystem::path(file).parent_path() / ca;
    config.caFile = ca.string();
    // Checked here so that the message can name both the configuration and the missing file.
    if (!engine::FileStore::fileExists(config.caFile))
      throw host::UsageError("configuration \"" + file + "\": the ca_file " +
                             engine::quotedForMessage(config.caFile) + " does not exist");
  }
  return config;
}

// Reads the script before building the session, so a bad script stops the run before the session
// is built. Startup errors return 2; once the script has run, its outcome decides between 0 and 1
// unless an output file cannot be written.
int run(const RunOptions& o) {
  engine::Log::instance().setEcho(o.quiet ? nullptr : &std::cerr, engine::LogLevel::Warning);
  std::vector<host::ScriptCommand> commands;
  try {
    commands = host::readScriptFile(o.scriptFile);
  } catch (const host::ScriptError& e) {
    return usage(e.line() == 0 ? std::string(e.what()).substr(8) : o.scriptFile + ": " + e.what());
  }

  const std::optional<engine::ScreenSize> screen = parseScreen(o.screen);
  if (!screen)
    return usage("--screen takes WIDTHxHEIGHT in pixels (1 to 16384 each), not \"" + o.screen +
                 "\"");

  std::unique_ptr<host::AppSession> session;
  try {
    // The values follow the order of the fields in Options: install folder, configuration, step,
    // screen. loadConfig can throw, which is why this stands inside the try.
    host::AppSession::Options options{o.dataDir, loadConfig(o.configFile), o.step, *screen};
    // A camera sees, and the fair server recognises, in real time: the app's clock follows.
    if (!o.camera.empty()) {
      if (o.stepGiven)
        return usage("--step sets the virtual clock; a run with --camera runs on real time");
      options.camera = camera::CameraSpec::parse(o.camera);
      options.realClock = true;
    }
    // Built through a pointer because the session must outlive the try block that catches its
    // startup errors.
    session = std::make_unique<host::AppSession>(std::move(options));
    session->start(o.scene);
  } catch (const std::exception& e) {
    return usage(e.what());
  }

  std::cout << "fairapp: " << session->sceneName() << " screen (scene " << o.scene
            << "), install folder " << o.dataDir << std::endl;
  host::Narrator narrator(*session, std::cout);
  std::unique_ptr<host::ScreenRecord> record;
  if (!o.recordDir.empty() || !o.sheetFile.empty()) {
    try {
      record = std::make_unique<host::ScreenRecord>(*session, o.recordDir, o.sheetFile);
    } catch (const std::exception& e) {
      return usage("cannot record: " + std::string(e.what()));
    }
    narrator.onChange(
        [&record](const std::string& heading, const std::vector<std::string>& changes) {
          record->record(heading, changes);
        });
  }
  host::ScenarioRunner runner(*session, &narrator);
  const host::RunOutcome outcome = runner.run(commands);
  // The sheet and the report are written before the outcome is looked at, so a failed run leaves
  // them too. If writing fails, exit code 2 replaces the 1 of a failed expectation.
  if (record) {
    try {
      record->writeSheet();
    } catch (const std::exception& e) {
      return usage("cannot write the contact sheet: " + std::string(e.what()));
    }
  }

  if (!o.reportFile.empty()) {
    try {
      host::RunReport::write(o.reportFile, *session, outcome.exitCode, outcome.failure);
    } catch (const std::exception& e) {
      return usage("cannot write the report: " + std::string(e.what()));
    }
  }
  if (outcome.exitCode != 0) {
    // Flushed first so that, on a shared terminal, the narration stands before the failure line on
    // stderr.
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
  // Exactly one subcommand is required, which is why main can take "not window" to mean "run" at
  // the end.
  app.require_subcommand(1);
  RunOptions o;
  CLI::App* runCommand = app.add_subcommand("run", "run the app headless on a scenario script");
  runCommand->add_option("--data", o.dataDir, "install folder (data/, cache/, settings.json)")
      ->required();
  runCommand->add_option("--config", o.configFile, "the app's configuration file (JSON)")
      ->check(CLI::ExistingFile);
  runCommand->add_option("--script", o.scriptFile, "the scenario script")->required();
  // The option is kept so that its count can be read after parsing.
  CLI::Option* step =
      runCommand->add_option("--step", o.step, "seconds per frame of the virtual clock (1/60)")
          ->check(CLI::Range(1e-6, 1.0));
  runCommand->add_option("--report", o.reportFile, "write the final state to this JSON file");
  runCommand->add_option("--scene", o.scene,
                         "build index of the first scene (default: the start screen)");
  runCommand->add_option("--screen", o.screen, "the screen in pixels, WIDTHxHEIGHT (1080x1920)");
  runCommand->add_flag("--quiet", o.quiet, "no engine log lines on stderr");
  runCommand->add_option("--record", o.recordDir,
                         "write the screen as DIR/NNN.png at every narrated change");
  runCommand->add_option("--sheet", o.sheetFile,
                         "write a contact sheet of those screens with captions (PNG)");
  addCameraOption(*runCommand, o.camera);

  host::WindowOptions w;
  w.scene = host::AppSession::defaultScene();
  std::string windowConfig, screen = "540x960";
  CLI::App* windowCommand = app.add_subcommand("window", "open the app in a desktop window");
  windowCommand->add_option("--data", w.dataDir, "install folder (default ~/.local/share/fairapp)");
  windowCommand->add_option("--config", windowConfig, "the app's configuration file (JSON)")
      ->check(CLI::ExistingFile);
  windowCommand->add_option("--scene", w.scene,
                            "build index of the first scene (the start screen)");
  windowCommand->add_option("--screen", screen, "window size in pixels, WxH (540x960)");
  windowCommand->add_option("--script", w.scriptFile,
                            "play this scenario script in the window at real speed");
  std::string windowCamera;
  addCameraOption(*windowCommand, windowCamera);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // exit() prints the help or the error. Asking for help gives 0; the library's own error codes
    // are folded into 2.
    const int code = app.exit(e);
    return code == 0 ? 0 : kUsage;
  }
  o.stepGiven = step->count() > 0;
  if (windowCommand->parsed()) {
    // The window has its own parser and narrower limits than parseScreen, which serves `run`.
    if (!host::parseScreenSize(screen, w.width, w.height))
      return usage("--screen takes WxH, each 64 to 8192 pixels, not \"" + screen + "\"");
    if (w.dataDir.empty()) {
      const char* home = std::getenv("HOME");
      // An unset or empty HOME puts the install folder under the current directory:
      // ./.local/share/fairapp.
      w.dataDir = std::string(home && *home ? home : ".") + "/.local/share/fairapp";
    }
    try {
      if (!windowCamera.empty()) w.camera = camera::CameraSpec::parse(windowCamera);
      w.config = loadConfig(windowConfig);
    } catch (const std::exception& e) {
      return usage(e.what());
    }
    return host::runWindow(w);
  }
  return run(o);
}
