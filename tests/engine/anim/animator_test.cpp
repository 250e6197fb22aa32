#include "engine/anim/animator.h"

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/math/transform.h"
#include "tests/support/frame_driver.h"

using namespace engine;

namespace {

// "Nod" moves the first child from y = 0 to y = 2 over one second (linear); "Snap" turns the root
// 90 degrees about Y at 0.5 s (step).
std::map<int, std::shared_ptr<AnimationClip>> clips() {
  auto nod = std::make_shared<AnimationClip>("Nod");
  AnimationChannel move;
  move.target = {0};
  move.path = ChannelPath::Translation;
  move.times = {0, 1};
  move.vectors = {{0, 0, 0}, {0, 2, 0}};
  nod->channels.push_back(move);
  auto snap = std::make_shared<AnimationClip>("Snap");
  AnimationChannel turn;
  turn.path = ChannelPath::Rotation;
  turn.interpolation = Interpolation::Step;
  turn.times = {0, 0.5f};
  turn.rotations = {Quaternion{}, Quaternion::fromAxisAngle({0, 1, 0}, 90)};
  snap->channels.push_back(turn);
  return {{1, nod}, {2, snap}};
}

class AnimatorTest : public testing::Test {
 protected:
  AnimatorTest() {
    engine_.registerScene(0, "s", [](Scene&) {});
    scene_ = &engine_.loadSceneNow(0);
    root_ = &scene_->createObject("Robot");
    head_ = &scene_->createObject("Head", root_);
    head_->localPosition = {0, 5, 0};
    animator_ = &root_->addComponent<Animator>();
    animator_->setSelector("Value", clips());
  }
  Engine engine_;
  Scene* scene_;
  GameObject* root_;
  GameObject* head_;
  Animator* animator_;
};

}  // namespace

TEST_F(AnimatorTest, TheParameterValueSelectsAClipThatPlaysOnceAndHolds) {
  EXPECT_EQ(animator_->getInteger("Value"), 0);
  animator_->setInteger("Value", 1);
  EXPECT_EQ(animator_->getInteger("Value"), 1);
  ASSERT_TRUE(animator_->playing());
  EXPECT_EQ(animator_->playing()->name(), "Nod");
  EXPECT_FLOAT_EQ(head_->localPosition.y, 0);  // the first key shows at once
  animator_->advance(0.25f);
  EXPECT_FLOAT_EQ(head_->localPosition.y, 0.5f);
  animator_->advance(5);
  EXPECT_FLOAT_EQ(head_->localPosition.y, 2);
  animator_->advance(1);
  EXPECT_FLOAT_EQ(animator_->playTime(), 1);  // no loop

  // Step keys jump; the other clip's objects keep their pose.
  animator_->setInteger("Value", 2);
  animator_->advance(0.49f);
  EXPECT_NEAR(root_->localEulerAngles.y, 0, 1e-3f);
  animator_->advance(0.02f);
  EXPECT_NEAR(root_->localEulerAngles.y, 90, 1e-3f);
  EXPECT_FLOAT_EQ(head_->localPosition.y, 2);
}

TEST_F(AnimatorTest, ZeroOrAnUnlistedValuePlaysNothingAndReplayNeedsTheClipFinished) {
  animator_->setInteger("Value", 1);
  animator_->advance(0.5f);
  animator_->setInteger("Value", 1);  // playing: no restart
  EXPECT_FLOAT_EQ(animator_->playTime(), 0.5f);
  animator_->setInteger("Value", 0);
  EXPECT_FALSE(animator_->playing());
  EXPECT_FLOAT_EQ(head_->localPosition.y, 1);  // the pose stays where it was
  animator_->setInteger("Value", 7);
  EXPECT_FALSE(animator_->playing());

  animator_->setInteger("Value", 1);
  animator_->advance(2);
  animator_->setInteger("Value", 1);  // finished: the same value replays
  ASSERT_TRUE(animator_->playing());
  EXPECT_FLOAT_EQ(animator_->playTime(), 0);
  EXPECT_FLOAT_EQ(head_->localPosition.y, 0);
}

TEST_F(AnimatorTest, AnUndeclaredParameterIsAWarningAndReadsZero) {
  Log::instance().clear();
  animator_->setInteger("Speed", 3);
  EXPECT_TRUE(Log::instance().contains("Animator has no parameter \"Speed\""));
  EXPECT_EQ(animator_->getInteger("Speed"), 0);
  animator_->addParameter("Speed");
  animator_->setInteger("Speed", 3);
  EXPECT_EQ(animator_->getInteger("Speed"), 3);
  EXPECT_FALSE(animator_->playing());  // only the selecting parameter picks clips
}

TEST_F(AnimatorTest, FramesAdvanceTheClipByTheEnginesDeltaTime) {
  animator_->setInteger("Value", 1);
  testsupport::runFrames(engine_, 30);  // half a second at 60 frames a second
  EXPECT_NEAR(head_->localPosition.y, 1, 1e-3f);
  root_->setActive(false);  // no frame updates while hidden
  testsupport::runFrames(engine_, 30);
  EXPECT_NEAR(head_->localPosition.y, 1, 1e-3f);
}

TEST_F(AnimatorTest, ChannelsResolveFromTheModelRootOnEveryCopy) {
  // An animator on the head, one level below the model root, moving the head (root child 0).
  GameObject& model = scene_->createObject("Model");
  GameObject& head = scene_->createObject("Head", &model);
  auto& animator = head.addComponent<Animator>();
  animator.rootLevels = 1;
  animator.setSelector("Value", clips());

  GameObject& copy = scene_->instantiate(model);
  auto* copied = copy.child(0).getComponent<Animator>();
  ASSERT_TRUE(copied);
  copied->setInteger("Value", 1);
  copied->advance(1);
  EXPECT_FLOAT_EQ(copy.child(0).localPosition.y, 2);
  EXPECT_FLOAT_EQ(head.localPosition.y, 0);  // the original stays
  EXPECT_EQ(animator.getInteger("Value"), 0);
}

TEST_F(AnimatorTest, AReleasedClipMovesNothing) {
  auto released = clips();
  released[1]->release();
  animator_->setSelector("Value", released);
  animator_->setInteger("Value", 1);
  animator_->advance(0.5f);
  EXPECT_FLOAT_EQ(head_->localPosition.y, 5);
}
