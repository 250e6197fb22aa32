// A real-time session stamps its frames with the beat of its pacer.
#include "host/app_session.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/temp_folder.h"

namespace {

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

TEST(AppSession, ARealTimeSessionsFramesAreStampedByItsPacersBeat) {
  testsupport::TempFolder install;
  host::AppSession::Options options{install.str(), {}, 1.0 / 60};
  options.realClock = true;
  host::AppSession session(std::move(options));
  session.start(0);
  ASSERT_NE(session.pacer(), nullptr);
  auto& pacer = *session.pacer();
  auto& runtime = session.runtime();
  pacer.waitForNextFrame();
  runtime.frame();
  const double firstTime = runtime.time();
  const auto firstStart = pacer.frameStart();
  for (int i = 0; i < 3; ++i) {
    pacer.waitForNextFrame();
    runtime.frame();
  }
  // The app's clock reads the frames' starts by the beat (exactly a period apart while on time),
  // not the moments the thread woke up.
  EXPECT_NEAR(runtime.time() - firstTime, seconds(pacer.frameStart() - firstStart), 1e-9);
  EXPECT_GE(runtime.time() - firstTime, 3 * seconds(pacer.period()) - 1e-9);
  // A frame run without asking the pacer reads the real time.
  const double paced = runtime.time();
  runtime.frame();
  EXPECT_GT(runtime.time(), paced);
}

}  // namespace
