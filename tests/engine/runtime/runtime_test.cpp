/*
 * Runs Runtime against a local HTTP server and a temporary install folder. A component's routine
 * posts a form and then reads a second address, while the test drives frames until the reply text
 * arrives. The other tests open a second Runtime over the same folder to read a setting back, and
 * look for a runtime from a component whose engine is bare.
 */
#include "engine/runtime/runtime.h"

#include <gtest/gtest.h>

#include "engine/core/failures.h"
#include "tests/support/frame_driver.h"
#include "tests/support/http_fixture.h"
#include "tests/support/temp_folder.h"

using namespace engine;

namespace {

class Exchanger : public Component {
 public:
  std::string reply;
  std::uint64_t doneFrame = 0;
  bool doneSeenByPoll = false;

  Routine exchange(std::string submit, std::string record) {
    WebClient& web = Runtime::of(*this).web();
    auto post = web.postForm(submit, {{"id", "a1"}, {"name", "Ölmühle"}}, ErrorForm::Exchange);
    co_await waitFor(post);
    auto get = web.get(record, ErrorForm::Exchange);
    co_await waitFor(get);
    // Taken before reply is set: the test stops driving frames once reply is non-empty and then
    // compares this number with the runtime's own count.
    doneFrame = engine().frameCount();
    reply = get->text();
  }
};

TEST(Runtime, RoutinesWaitForWebRequestsPolledEveryFrameWithCookiesKept) {
  testsupport::HttpFixture server;
  server.route("/submit", testsupport::Reply{.body = "ok", .headers = {{"Set-Cookie", "s=42"}}});
  server.route("/record", [](const testsupport::RecordedRequest& r) {
    // Echoes the cookie set by /submit, so a client that drops it gets "nobody", which still ends
    // the wait but fails the comparison.
    return testsupport::Reply{.body = r.cookies.count("s") ? "s=" + r.cookies.at("s") : "nobody"};
  });
  testsupport::TempFolder install;
  Runtime runtime(install.str());
  Exchanger* exchanger = nullptr;
  runtime.registerScene(0, "Scan", [&](Scene& s) {
    exchanger = &s.createObject("Target").addComponent<Exchanger>();
  });
  runtime.loadSceneNow(0);
  exchanger->startRoutine(exchanger->exchange(server.url("/submit"), server.url("/record")));
  ASSERT_TRUE(testsupport::runUntilReal(runtime, [&] { return !exchanger->reply.empty(); }));
  EXPECT_EQ(exchanger->reply, "s=42");
  EXPECT_EQ(exchanger->doneFrame, runtime.frameCount());  // resumed in the frame it was polled done
  ASSERT_EQ(server.requestsTo("/submit").size(), 1u);
  // Non-ASCII letters go out as percent-encoded UTF-8: Ö is the bytes C3 96 and ü is C3 BC.
  EXPECT_EQ(server.requestsTo("/submit")[0].body, "id=a1&name=%C3%96lm%C3%BChle");
}

TEST(Runtime, ServicesLiveInTheInstallAndSettingsSurviveARestart) {
  testsupport::TempFolder install;
  {
    Runtime runtime(install.str());
    runtime.settings().setInt("AwType", 11);
    EXPECT_EQ(runtime.dataFolder().path(), install.str() + "/data");
  }
  Runtime again(install.str());
  EXPECT_EQ(again.settings().getInt("AwType"), 11);
}

TEST(Runtime, AComponentOnABareEngineHasNoRuntime) {
  Engine bare;
  Exchanger* exchanger = nullptr;
  bare.registerScene(0, "S",
                     [&](Scene& s) { exchanger = &s.createObject("X").addComponent<Exchanger>(); });
  bare.loadSceneNow(0);
  EXPECT_THROW(Runtime::of(*exchanger), NullReference);
}

}  // namespace
