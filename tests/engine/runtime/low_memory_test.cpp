/*
 * Checks that low-memory notices raised on a background thread are held until the next frame, then
 * handed to the listener on the main thread, after that frame's component updates and once per
 * notice.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/runtime/runtime.h"
#include "tests/support/frame_driver.h"
#include "tests/support/temp_folder.h"

using namespace engine;

namespace {

// Counts the notices delivered so far, in its frame update.
class Watcher : public Component {
 public:
  const std::vector<std::uint64_t>* frames = nullptr;
  std::size_t seenInUpdate = 0;

 protected:
  // Records the count as it stands during the update, so the test can tell afterwards whether the
  // listener had already run in that frame.
  void update() override { seenInUpdate = frames->size(); }
};

}  // namespace

TEST(LowMemory, NoticesRaisedOnOtherThreadsReachListenersInTheEventsPhase) {
  testsupport::TempFolder install;
  Runtime runtime(install.str());
  std::vector<std::uint64_t> frames;
  Watcher* watcher = nullptr;
  runtime.registerScene(0, "s", [&](Scene& scene) {
    watcher = &scene.createObject("watcher").addComponent<Watcher>();
    watcher->frames = &frames;
  });
  runtime.loadSceneNow(0);
  const auto mainThread = std::this_thread::get_id();
  bool onMainThread = true;
  runtime.device().addLowMemoryListener([&] {
    frames.push_back(runtime.frameCount());
    onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
  });
  // Two notices are raised to show that they are not merged into one. Joining first ensures both
  // are pending before any frame runs.
  std::thread background([&] {
    runtime.device().raiseLowMemory();
    runtime.device().raiseLowMemory();
  });
  background.join();
  EXPECT_TRUE(frames.empty());  // not at once, not on the raising thread

  testsupport::runFrames(runtime, 1);
  // Both arrive in frame 1, hence two equal entries.
  EXPECT_EQ(frames, (std::vector<std::uint64_t>{1, 1}));
  EXPECT_EQ(watcher->seenInUpdate, 0u);  // frame updates come before the events phase
  EXPECT_TRUE(onMainThread);
  testsupport::runFrames(runtime, 1);
  EXPECT_EQ(frames.size(), 2u);  // delivered once each
}
