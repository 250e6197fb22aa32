// fairapp as a user runs it: the built program on a script file, against a loopback fair server.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/assets/image_encoding.h"
#include "engine/assets/texture.h"
#include "engine/storage/file_store.h"
#include "tests/support/gltf_builder.h"
#include "tests/support/http_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"

using engine::FileStore;
using nlohmann::json;
using testsupport::Reply;

namespace {

// What a finished run left behind. The tests tell three exit codes apart: 0 when the whole script
// held, 1 when a script line failed while running, 2 when the script, the options or the
// configuration were refused. -1 stands for a command that did not exit normally.
struct ProgramRun {
  int exitCode = -1;
  std::string out, err;
};

// Single quotes keep the shell from splitting or expanding a path. The text must not contain a
// single quote itself, as it would end the quoting.
std::string quoted(const std::string& s) {
  return "'" + s + "'";
}

// Each test gets its own temporary folder and loopback server, and a config.json that points the
// program at that server. run() writes the script, starts the program through the shell and
// collects its output; a test then checks three sides: the printed text, the requests the server
// received and the JSON report. Routes, record and configuration may be replaced, but only before
// the run that should see them.
class FairApp : public testing::Test {
 protected:
  void SetUp() override {
    // 64 × 48 is the size that the scripts' `expect sprite` lines and the report's texture entry
    // refer to.
    auto texture = engine::Texture::create(64, 48);
    texture->fill({30, 140, 200, 255});
    auto bytes = engine::encodeJpeg(*texture);
    // The encoded bytes are kept so that a test can compare the cached file's size with what the
    // server sent.
    picture_.assign(bytes.begin(), bytes.end());
    server_.route("/target/submit", Reply{.body = "OK"});
    server_.route("/files/images/stand.jpg", Reply{.body = picture_, .contentType = "image/jpeg"});
    // The default record is put together at run time because the picture's address contains the
    // running server's own.
    useRecord(R"({"data":{"TargetId":101,"AwarenessType":11,"AssetJPG":")" +
              server_.url("/files/images/stand.jpg") + R"("},"status":"ok"})");
    FileStore::writeAllText(path("config.json"),
                            json{{"target_submit", server_.url("/target/submit")},
                                 {"target_record", server_.url("/record")}}
                                .dump());
  }

  // Replaces the record that SetUp served. The text is also kept in record_, so that a test can
  // compare it with the copy the program stored.
  void useRecord(const std::string& record) {
    record_ = record;
    server_.route("/record", Reply{.body = record, .contentType = "application/json"});
  }
  std::string path(const std::string& name) const { return (folder_.path() / name).string(); }

  // Runs `fairapp run` on the script with the given extra arguments, on a fresh install; on the
  // AR scanning screen (scene 0) unless `extra` names a scene.
  ProgramRun run(const std::string& script, std::string extra = "") {
    // An option that names a scene is left alone, so `--scene 7` reaches the program as given.
    // `--screen` does not contain "--scene" and still gets the default scene in front.
    if (extra.find("--scene") == std::string::npos) extra = "--scene 0 " + extra;
    FileStore::writeAllText(path("scenario.fair"), script);
    // The counter makes install1, install2 and so on: files and settings saved by one run of a
    // test must not be found by the next. The configuration, script and output files are shared
    // and overwritten.
    const std::string command = std::string(FAIRAPP_BINARY) + " run --data " +
                                quoted(path("install" + std::to_string(++runs_))) + " --config " +
                                quoted(path("config.json")) + " --script " +
                                quoted(path("scenario.fair")) + " " + extra + " >" +
                                quoted(path("out.txt")) + " 2>" + quoted(path("err.txt"));
    return finish(command);
  }
  // Runs a complete shell command and waits for its end. The command has to send its output to
  // out.txt and err.txt in the test's folder itself, because this method only reads those files;
  // their content is that of the latest run.
  ProgramRun finish(const std::string& command) {
    ProgramRun r;
    const int status = std::system(command.c_str());
    // std::system returns a wait status and not the exit code, so an exit with code 2 must be
    // unpacked before it can be compared with 2.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // A file that was never made counts as empty output, so the test fails on its own expectation,
    // with the exit code at hand.
    r.out = FileStore::fileExists(path("out.txt")) ? FileStore::readAllText(path("out.txt")) : "";
    r.err = FileStore::fileExists(path("err.txt")) ? FileStore::readAllText(path("err.txt")) : "";
    return r;
  }
  // Valid only after a run that was given `--report` with this path. A later run in the same test
  // without that option leaves the earlier report in place.
  json report() const { return json::parse(FileStore::readAllText(path("report.json"))); }

  testsupport::TempFolder folder_;
  testsupport::HttpFixture server_;
  std::string picture_;
  std::string record_;
  int runs_ = 0;
};

// Returns a pointer into the report, or nullptr when no object has that path. The report must be a
// named variable that outlives the pointer: passing report() directly would leave it dangling.
const json* objectAt(const json& report, const std::string& path) {
  for (const auto& o : report["objects"])
    if (o["path"] == path) return &o;
  return nullptr;
}

// Same lifetime rule as objectAt. Names in the report start with a slash, as in
// "/Images/stand.jpg", while a script may leave it out.
const json* fileNamed(const json& report, const std::string& name) {
  for (const auto& f : report["files"])
    if (f["name"] == name) return &f;
  return nullptr;
}

TEST_F(FairApp, RunsTheRoadOfALogoAndReportsTheFinalState) {
  // The script plays a whole visit: a recognised logo, the target tracked, its picture shown on
  // the target, then the target lost and the stand panel shown instead. The `settle 20` has to
  // come before the expectations, because the exchange with the server is still running when the
  // result has been given.
  const ProgramRun r = run(R"(say "A 2D image"
press ClickOnScreenToScan
result a1 "olmuhle logo" rating=3 meta="stand B12"
status CloudTarget tracked
wait 0.1
settle 20
expect setting AwType 11
expect file /ServerMessage "Ok"
expect file Images/stand.jpg exists
expect file Images/other.jpg absent
expect sprite ImageD 64 48
expect sprite virtualStandImg 64 48
expect sprite productImage none
expect shown ImageD
expect hidden MessageGO
expect text txtScan ""
expect log "Form upload complete! Id: a1,Name: olmuhle logo"
status CloudTarget no_pose
expect shown standCanvas
expect setting LostModel true
frames 2
)",
                           "--report " + quoted(path("report.json")) + " --step 0.02");
  // Stops the test on failure, since the checks below read a report and requests that a broken run
  // may not have produced.
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\nA 2D image\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2D image on the logo: 64×48"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("stand panel shown: 64×48 picture"), std::string::npos) << r.out;
  // Eleven `expect` lines before the target is lost and two after it: 11 + 2 = 13. Adding a line
  // to the script changes this number.
  EXPECT_NE(r.out.find("13 expectations held"), std::string::npos) << r.out;
  ASSERT_EQ(server_.requestsTo("/target/submit").size(), 1u);
  // The form holds just the id and the name, with the space encoded as a plus sign; the rating and
  // the meta text of the `result` line are not sent.
  EXPECT_EQ(server_.requestsTo("/target/submit")[0].body, "id=a1&name=olmuhle+logo");

  // Kept in a variable because the pointers from fileNamed and objectAt point into it.
  const json rep = report();
  EXPECT_EQ(rep["exit"], 0);
  EXPECT_TRUE(rep["failure"].is_null());
  EXPECT_EQ(rep["scene"]["index"], 0);
  EXPECT_EQ(rep["settings"]["AwType"], 11);
  EXPECT_EQ(rep["settings"]["LostModel"], "true");
  // A setting that was never stored appears as null in the report.
  EXPECT_TRUE(rep["settings"]["loader"].is_null());
  EXPECT_EQ(rep["opened"], json::array());
  // 1 start frame, 2 commands of one frame, 5 frames of wait (0.1 s at 0.02), settle, 1 + 2.
  EXPECT_GT(rep["frames"].get<int>(), 10);

  const json* record = fileNamed(rep, "/JsonData");
  ASSERT_NE(record, nullptr);
  // The record is stored as it was received, character for character.
  EXPECT_EQ((*record)["text"], record_);
  const json* cached = fileNamed(rep, "/Images/stand.jpg");
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ((*cached)["size"], picture_.size());
  EXPECT_FALSE(cached->contains("text")) << "a JPEG is no text";

  const json* plane = objectAt(rep, "CloudTarget/ImageD");
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ((*plane)["texture"], json::array({64, 48}));
  const json* panel = objectAt(rep, "Canvas/standCanvas");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ((*panel)["shown"], true);
  EXPECT_EQ((*panel)["active"], true);
  const json* message = objectAt(rep, "Canvas/MessageGO/txtMessage");
  ASSERT_NE(message, nullptr);
  // The report keeps two flags apart: "shown" is the object's own switch, "active" also takes its
  // parents into account. The text is switched on inside a panel that is switched off.
  EXPECT_EQ((*message)["shown"], true);
  EXPECT_EQ((*message)["active"], false) << "its panel is hidden";
  EXPECT_EQ((*message)["text"], "");

  bool logged = false;
  for (const auto& line : rep["log"])
    logged = logged || line["message"] == "Form upload complete! Id: a1,Name: olmuhle logo";
  EXPECT_TRUE(logged);
}

TEST_F(FairApp, AVideoOpensTheBrowserAndATapOnAHiddenButtonFails) {
  useRecord(
      R"({"data":{"TargetId":3,"AwarenessType":12,"AssetVideo":"http://127.0.0.1:1/v.avi"}})");
  const ProgramRun r = run(R"(result v1 video
wait 0.1
settle
expect opened "http://127.0.0.1:1/v.avi"
expect shown btnClose
press btnClose
press btnProducts
press ClickOnScreenToScan
)",
                           "--quiet --report " + quoted(path("report.json")));
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  // The browser message is printed even under `--quiet`.
  EXPECT_NE(r.out.find("browser opened: http://127.0.0.1:1/v.avi"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("line 7: expected a button on \"btnProducts\" that can be pressed, got a "
                       "button that is not on screen (hidden)"),
            std::string::npos)
      << r.err;
  // A failed run writes its report as well, with the state at the moment it stopped.
  const json rep = report();
  EXPECT_EQ(rep["exit"], 1);
  EXPECT_EQ(rep["opened"], json::array({"http://127.0.0.1:1/v.avi"}));
  EXPECT_EQ(fileNamed(rep, "/Tracking"), nullptr) << "the run stops at the failing line";
}

TEST_F(FairApp, AFailingExpectationNamesItsLineWhatWasExpectedAndWhatWasThere) {
  // This record gives the run a known end state: the message panel is shown with its text, no
  // picture is loaded and no address is opened. Every case below expects something that this state
  // contradicts.
  useRecord(R"({"data":{"TargetId":0,"AwarenessType":13}})");
  struct Case {
    const char* expectation;
    const char* message;
  };
  const Case cases[] = {
      {R"(expect text MessageGO/txtMessage "Bienvenido")",
       R"(line 5: expected text "Bienvenido" on "MessageGO/txtMessage", got "Producto no registrado por el momento.")"},
      {"expect hidden MessageGO", R"(line 5: expected "MessageGO" hidden, got shown)"},
      {"expect setting AwType 11", "line 5: expected setting AwType = 11, got 0"},
      {"expect setting LostModel false",
       R"(line 5: expected setting LostModel = "false", got "true")"},
      {"expect setting loader 1", "line 5: expected setting loader = 1, got nothing"},
      {R"(expect file /ServerMessage "Ok")",
       R"(line 5: expected file "/ServerMessage" to hold "Ok", got "")"},
      {"expect file Images/x.jpg exists",
       R"(line 5: expected file "Images/x.jpg" to exist, got no such file)"},
      {"expect sprite virtualStandImg 10 10",
       R"(line 5: expected picture 10×10 on "virtualStandImg", got none)"},
      {"expect shown NoSuchThing",
       R"(line 5: expected "NoSuchThing" shown, got no object "NoSuchThing")"},
      {R"(expect opened "https://fair.test/")",
       R"(line 5: expected the browser to open "https://fair.test/", got no address opened)"},
  };
  // Each case is a run of its own, because the program stops at the first line that fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expectation);
    const ProgramRun r =
        run(std::string("result a1 logo\nwait 0.1\nsettle\nframes 1\n") + c.expectation + "\n",
            "--quiet");
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(FairApp, ABadScriptOrUsageExitsWithTwoBeforeRunning) {
  struct Case {
    const char* script;
    const char* extra;
    const char* message;
  };
  const Case cases[] = {
      {"frames 1\njump 3\n", "", "scenario.fair: line 2: unknown command \"jump\""},
      {"expect file ../settings.json exists\n", "",
       "line 1: expect file NAME must name a file inside the data folder"},
      {"frames 1\n", "--scene 7", "there is no scene 7"},
      {"frames 1\n", "--step 0", "--step"},
      {"frames 1\n", "--no-such-option", "no-such-option"},
      {"frames 1\n", "--camera usb:0", "use webcam[:N], video:PATH or pictures:DIR"},
      {"frames 1\n", "--camera webcam:63 --step 0.02", "a run with --camera runs on real time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const ProgramRun r = run(c.script, c.extra);
    // Exit code 2 tells a refused run from code 1, an expectation that failed while running.
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Not one of the refused runs got as far as talking to the server.
  EXPECT_TRUE(server_.requests().empty());

  // Replaces the whole configuration, so the run fails on the missing CA file before any server
  // address could matter.
  FileStore::writeAllText(path("config.json"), R"({"ca_file": "missing.pem"})");
  const ProgramRun noCa = run("frames 1\n");
  EXPECT_EQ(noCa.exitCode, 2);
  EXPECT_NE(noCa.err.find("missing.pem\" does not exist"), std::string::npos) << noCa.err;

  // The command is written out by hand because run() always adds `--script`.
  const ProgramRun noScript =
      finish(std::string(FAIRAPP_BINARY) + " run --data " + quoted(path("install")) + " >" +
             quoted(path("out.txt")) + " 2>" + quoted(path("err.txt")));
  EXPECT_EQ(noScript.exitCode, 2);
  EXPECT_NE(noScript.err.find("--script is required"), std::string::npos) << noScript.err;
}

TEST_F(FairApp, TrustsTheConfiguredCaFileTakenFromTheConfigurationsFolder) {
  // The certificates are made in the folder of the configuration, which names the CA relatively.
  testsupport::TestCertificates certificates(folder_.path());
  // A second server that speaks TLS with a certificate signed by the test's own CA. The program
  // can only reach it if it loads that CA from the configured file.
  testsupport::HttpFixture secure(
      {.certFile = certificates.serverCertFile(), .keyFile = certificates.serverKeyFile()});
  // The button sends its form to the first address, and the reply of the second is what the
  // program stores as /ServerResponse.
  secure.route("/recibir.php", Reply{.body = "OK"});
  secure.route("/mandar.php", Reply{.body = "Gracias por su visita"});
  // "ca.pem" has no folder in front. It lies beside config.json and not in the directory the
  // program is started from, so the run passes only if the name is resolved from the
  // configuration's place.
  FileStore::writeAllText(path("config.json"),
                          json{{"button_host", secure.baseUrl()}, {"ca_file", "ca.pem"}}.dump());
  const ProgramRun r = run(R"(press btnLogo1
settle
wait 0.2
expect file /ServerResponse "Gracias por su visita"
)",
                           "--quiet");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // The count is asserted first, because the next line reads element 0 and an empty list has none.
  ASSERT_EQ(secure.requestsTo("/recibir.php").size(), 1u);
  EXPECT_EQ(secure.requestsTo("/recibir.php")[0].body, "id=idLogo1&name=nameLogo1");
}

TEST_F(FairApp, SettleGivesUpAfterItsLimitOfRealTime) {
  // The reply takes 5 s and the script's limit is 0.2 s, so the request is surely still open when
  // `settle` gives up. The wide gap keeps the test steady on a slow machine.
  server_.route("/target/submit", Reply{.body = "OK", .delay = std::chrono::seconds(5)});
  const ProgramRun r =
      run("result a1 logo\nwait 0.1\nsettle 0.2\nexpect hidden MessageGO\n", "--quiet");
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("line 3: expected the app to settle within 0.2 s, got 1 web request(s) "
                       "still running"),
            std::string::npos)
      << r.err;
}

// `await` runs frames until its expectation holds: here the exchange of a result, on the
// virtual clock, without a wait or settle first; after its limit it names what it awaited.
TEST_F(FairApp, AwaitRunsFramesUntilItsExpectationHoldsOrItsLimit) {
  // The `status` lines bring about what `found` and `lost` wait for, while the file and the
  // picture depend on the server's replies and get a longer limit.
  const ProgramRun held = run(R"(result a1 logo
status CloudTarget tracked
await found CloudTarget within 1
await file /ServerMessage "Ok" within 20
await shown ImageD within 20
status CloudTarget no_pose
await lost CloudTarget
)",
                              "--quiet");
  EXPECT_EQ(held.exitCode, 0) << held.out << held.err;
  // A fulfilled `await` prints what it waited for and how long that took; the time differs between
  // runs, so the text is matched only up to "after".
  EXPECT_NE(held.out.find("(file /ServerMessage \"Ok\" after "), std::string::npos) << held.out;
  // The four `await` lines count as expectations like any `expect`.
  EXPECT_NE(held.out.find("4 expectations held"), std::string::npos) << held.out;

  const ProgramRun timedOut = run("frames 1\nawait shown MessageGO within 0.2\n", "--quiet");
  EXPECT_EQ(timedOut.exitCode, 1) << timedOut.out << timedOut.err;
  // After the limit the message is the usual one of the failed expectation, with the time waited
  // in front.
  EXPECT_NE(timedOut.err.find("line 2: waited 0.2 s for: expected \"MessageGO\" shown, got hidden"),
            std::string::npos)
      << timedOut.err;
  // No `status` line comes before, so the target still has the status it starts with.
  const ProgramRun notFound = run("await found CloudTarget within 0.1\n", "--quiet");
  EXPECT_NE(notFound.err.find("line 1: waited 0.1 s for: expected the target on \"CloudTarget\" "
                              "found by the camera, got its status NO_POSE"),
            std::string::npos)
      << notFound.err;
}

// With a camera the app runs on real time: frames paced 60 a second, `wait` real seconds, and
// what the fair server's recognition finds in the camera's pictures is awaited.
TEST_F(FairApp, ACameraRunLivesInRealTimeAndAwaitsWhatTheCameraGives) {
  // A folder apart from the test's own, so that the camera finds only the one picture and not the
  // configuration or output files.
  const testsupport::TempFolder pictures;
  auto frame = engine::Texture::create(64, 48);
  frame->fill({200, 120, 40, 255});
  const auto png = engine::encodePng(*frame);
  FileStore::writeAllBytes((pictures.path() / "a.png").string(), png);
  // The reply names the same target whatever picture is sent, so the test depends on the exchange
  // and not on real recognition.
  server_.route("/recognition",
                Reply{.body = R"({"result": "found", "target_name": "olmuhle_logo",)"
                              R"( "unique_target_id": "a1", "tracking_rating": 4})",
                      .contentType = "application/json"});
  // The default configuration has no recognition address; this one adds it and must repeat the
  // other two, since the file is replaced as a whole.
  FileStore::writeAllText(path("config.json"),
                          json{{"target_submit", server_.url("/target/submit")},
                               {"target_record", server_.url("/record")},
                               {"recognition", server_.url("/recognition")}}
                              .dump());
  const ProgramRun r = run(R"(wait 0.5
press ClickOnScreenToScan
await file /ServerMessage "Ok" within 20
expect log "Form upload complete! Id: a1,Name: olmuhle_logo"
)",
                           "--quiet --camera pictures:" + quoted(pictures.str()) + " --report " +
                               quoted(path("report.json")));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // The result came from the camera's pictures: this script has no `result` line that could have
  // supplied it.
  EXPECT_FALSE(server_.requestsTo("/recognition").empty());
  const json rep = report();
  // Real seconds on the app's clock, in paced frames (back to back they would be thousands).
  EXPECT_GE(rep["time"].get<double>(), 0.5);
  // Paced frames number about 60 a second, with 30 more allowed for the start: after 0.5 s the
  // limit is 60 × 0.5 + 30 = 60.
  EXPECT_LT(rep["frames"].get<double>(), 60 * rep["time"].get<double>() + 30) << rep["time"];
}

}  // namespace

namespace {

// The pose line gives the position first and then the angles. A turn of 90° and one of -270° are
// the same, so both rotation expectations must hold. A component can be named with or without its
// `engine::` prefix.
TEST_F(FairApp, FingerCommandsReachTheTouchInputAndPoseCommandsPlaceTheTarget) {
  // Without a 3D model the gestures change nothing on the screen; they still run their frames,
  // and the target's placement and the model container read back through the expectations.
  const ProgramRun r = run(R"(touch 540 960
hold 540 960 3
drag 540 960 550 960 1
pinch 540 960 300 200 2
pose CloudTarget 0.5 -0.25 -3 0 90 0
expect rotation CloudTarget 0 90 0
expect rotation CloudTarget 0 -270 0
expect scale CloudTarget 1 1 1
expect children CloudTarget/model 0
expect component ARCamera Camera present
expect component ARCamera engine::Camera present
expect component CloudTarget/model ClickAsset absent
)",
                           "--quiet --report " + quoted(path("report.json")));
  // A failed line would end the script early and make the frame count at the end meaningless,
  // hence the assertion.
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("> touch the screen at (540, 960)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("> drag one finger from (540, 960) to (550, 960) over 1 frames"),
            std::string::npos)
      << r.out;
  // 1 start frame; touch 2, hold 3 + 1, drag 1 + 1 + 1, pinch 1 + 2 + 1, pose 1.
  EXPECT_EQ(report()["frames"], 1 + 2 + 4 + 3 + 4 + 1);
}

TEST_F(FairApp, ModelExpectationsSayWhatWasThere) {
  struct Case {
    const char* expectation;
    const char* message;
  };
  // No result has been given, so the scripts meet the state at the start: the target at scale 1
  // without rotation, and an empty model container. Expectations on numbers print the tolerance of
  // 0.01 with them.
  const Case cases[] = {
      {"expect scale CloudTarget 1.3 1.3 1.3",
       R"(line 1: expected local scale (1.3, 1.3, 1.3) on "CloudTarget" (within 0.01), got (1, 1, 1))"},
      {"expect rotation CloudTarget 0 5 0",
       R"(line 1: expected local rotation (0, 5, 0) on "CloudTarget" (within 0.01), got (0, 0, 0))"},
      {"expect children CloudTarget/model 1",
       R"(line 1: expected 1 children under "CloudTarget/model", got 0)"},
      {"expect component CloudTarget/model RotateTouch present",
       R"(line 1: expected a RotateTouch component on "CloudTarget/model", got none)"},
      {"expect param CloudTarget/model Value 2",
       R"(line 1: expected animator parameter Value = 2 on "CloudTarget/model", got an object without an animator)"},
      {"expect scale Nowhere 1 1 1", R"(line 1: expected a local scale, got no object "Nowhere")"},
      {"pose Nowhere 0 0 -3 0 0 0", R"(line 1: expected an object "Nowhere" to place, got none)"},
  };
  for (const Case& c : cases) {
    const ProgramRun r = run(std::string(c.expectation) + "\n", "--quiet");
    // Even the `pose` on an object that does not exist ends with 1 and not 2: object names are
    // looked up while the script runs, not when it is read.
    EXPECT_EQ(r.exitCode, 1) << c.expectation << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.expectation << "\n" << r.err;
  }
}

TEST_F(FairApp, TheScreenSizeIsAnOption) {
  // Each option is paired with its exit code. Refused are a size without a height, one with a zero
  // side and one that is not a number.
  const std::pair<const char*, int> cases[] = {
      {"--screen 720x1280", 0}, {"--screen 720", 2}, {"--screen 0x100", 2}, {"--screen axb", 2}};
  for (auto [option, code] : cases) {
    const ProgramRun r = run("frames 1\n", std::string("--quiet ") + option);
    EXPECT_EQ(r.exitCode, code) << option << "\n" << r.err;
    // The accepted size has no message to look for; its exit code is the whole check.
    if (code == 2) {
      EXPECT_NE(r.err.find("--screen takes WIDTHxHEIGHT"), std::string::npos) << r.err;
    }
  }
}

}  // namespace

namespace {

// A bundle of one model: a root with one board "Logo2" of 1 × 1 units at its origin (so it
// covers the screen's centre at the target's default pose), an animator on the root, and
// settings with tap, rotation and zoom on the root ("Model" once shown).
std::string boardBundle() {
  testsupport::GltfBuilder gltf;
  const int root = gltf.addNode("Root");
  // The clips are keyed by the parameter's value: setting Value to 2 plays "Spin".
  gltf.extras(root, R"({"animator": {"parameter": "Value", "clips": {"2": "Spin"}}})");
  // The board hangs under the root, which makes the two parts that the program reports for this
  // model.
  const int board = gltf.addNode("Logo2", root);
  gltf.mesh(board, gltf.addBox("board", {1, 1, 0.1f}));
  // The collider has the same size as the drawn box, so a tap on the visible board is a hit.
  gltf.extras(board, R"({"collider": {"type": "box", "size": [1, 1, 0.1]}})");
  // Two keys of three numbers each: the board grows from scale 1 to scale 2 within one second. The
  // scale of the root, which the script checks, is not touched by it.
  gltf.addAnimation(
      "Spin", {{.node = board, .path = "scale", .times = {0, 1}, .values = {1, 1, 1, 2, 2, 2}}});
  // Of the axes only y is free to turn, and a tap counts only on the collider named "Logo2", the
  // name of the board above. The settings refer to the root as "Model", the name it has in the
  // scene, not "Root".
  const std::string settings = R"({"zoomIsActive": true, "zoomSpeed": 0.1,
    "rotateObjectWhitTouch": true, "touchRotateAxys": {"x": false, "y": true, "z": false},
    "clickAssetBundle": true, "clickThisObjectAndAnimate": {"collidersNames": ["Logo2"]},
    "mainGameObject": "Model"})";
  const auto zip = testsupport::zipArchive({{"assets/board.prefab.glb", gltf.glb()},
                                            {"assets/board.json", testsupport::bytesOf(settings)}});
  // The reply's body is a std::string, so the archive's bytes are copied over by length; zero
  // bytes inside it are kept.
  return std::string(zip.begin(), zip.end());
}

TEST_F(FairApp, TheFingerCommandsAnimateTurnAndZoomAModelOnTheTarget) {
  server_.route("/files/bundles/board.bundle",
                Reply{.body = boardBundle(), .contentType = "application/zip"});
  // The bundle's address goes into "AssetAndroid", and the record carries a picture next to it.
  useRecord(R"({"data":{"TargetId":9,"AwarenessType":10,"AssetAndroid":")" +
            server_.url("/files/bundles/board.bundle") + R"(","AssetJPG":")" +
            server_.url("/files/images/stand.jpg") + R"("},"status":"ok"})");
  // The steps build on each other: the model has to be loaded before it can be touched, and it
  // starts at scale 1.3. The tap sets the parameter to 2, the drag of 20 pixels to the right turns
  // the model by 10° about y alone, and the pinch takes the scale from 1.3 to 1.6.
  const ProgramRun r = run(R"(result b1 board
status CloudTarget tracked
wait 0.1
settle 20
expect children CloudTarget/model 1
expect scale CloudTarget/model/Model 1.3 1.3 1.3
expect component CloudTarget/model ClickAsset present
touch 540 960
wait 0.5
expect param CloudTarget/model/Model Value 2
drag 100 300 120 300 2
expect rotation CloudTarget/model/Model 0 10 0
pinch 540 400 200 300 1
expect scale CloudTarget/model/Model 1.6 1.6 1.6
)",
                           "--quiet");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // These messages are the user's view of the same steps, printed also under `--quiet`; the
  // degrees and scales must agree with the expectations in the script.
  EXPECT_NE(r.out.find("3D model on the logo: Model (2 parts)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("animation: Model Value = 2 (plays Spin)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Model turned to (0, 10, 0)°"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Model scale (1.6, 1.6, 1.6)"), std::string::npos) << r.out;
}

TEST_F(FairApp, StartsAtTheStartScreenAndTellsTheScreensOnTheWayToScanning) {
  // The path leads from scene 2 over scene 1 to scene 0, with frames run after each press so that
  // the next screen can load. `--scene 2` is given because run() would otherwise start at scene 0.
  const ProgramRun r = run(R"(expect scene 2
press OnClickScreen
wait 0.5
frames 1
expect scene 1
press GoToScan
frames 1
expect scene 0
expect shown walkTrought
swipe 0 500
expect log "up swipe"
press walkTrought/Omitir
expect file /WT "Ok"
expect vibrated 0
expect shared "Stand_Virtual.jpg"
)",
                           "--scene 2 --report " + quoted(path("report.json")));
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("line 15: expected a share of \"Stand_Virtual.jpg\", got no share"),
            std::string::npos)
      << r.err;
  // Each text is searched for on its own, so their order in the output is not checked here.
  for (const char* line :
       {"screen: start (scene 2)", "loading the next screen", "screen: sections menu (scene 1)",
        "screen: AR scanning (scene 0)", "walkthrough: walkthrough0, button \"Siguiente\"",
        "> swipe 0 500", "swipe recognised: up swipe", "walkthrough closed"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  EXPECT_EQ(report()["scene"]["index"], 0);

  // Without --scene the run starts at the start screen too.
  const ProgramRun byDefault =
      finish(std::string(FAIRAPP_BINARY) + " run --data " + quoted(path("fresh")) + " --script " +
             quoted(path("scenario.fair")) + " --quiet >" + quoted(path("out.txt")) + " 2>" +
             quoted(path("err.txt")));
  // This run reuses the scenario.fair left by run() above, with a new data folder and no
  // configuration. Only the name of the first screen is checked, not how the script ended.
  EXPECT_NE(byDefault.out.find("fairapp: start screen (scene 2)"), std::string::npos)
      << byDefault.out;
}

}  // namespace
