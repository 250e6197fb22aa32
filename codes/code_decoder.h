#pragma once
// The code decoder component of the scanner view: one subscribed handler receives each text the
// camera decodes. startScan switches the scanner's camera on and enables results; stopScan switches
// it off and suppresses them; after a text has been delivered nothing more is delivered until
// resume (or startScan) arms the decoder again, so one text is handled per scan.
//
// A new decoder is started and armed: texts arrive as soon as the scanner's camera runs (its
// camera controller is enabled). Texts come from the engine's code reader (codes/code_reader.h)
// in the events phase of a frame; without a code reader the decoder receives nothing.
#include <functional>
#include <string>

#include "engine/core/component.h"

namespace codes {

class CodeDecoder : public engine::Component {
 public:
  using Handler = std::function<void(const std::string& text)>;

  // The one handler; a later subscription replaces the earlier one.
  void subscribe(Handler handler) { handler_ = std::move(handler); }
  bool hasSubscriber() const { return static_cast<bool>(handler_); }

  // (Not the component steps: Component has a start step of its own.)
  void startScan();
  void stopScan();
  void resume() { armed_ = true; }

  bool isStarted() const { return started_; }
  bool isArmed() const { return armed_; }

  // Called by the code reader for a text it may deliver: disarms, then runs the handler (a
  // failure in it is logged and ends only the handler).
  void deliver(const std::string& text);

  std::string typeName() const override { return "CodeDecoder"; }

 protected:
  void awake() override;
  void onDestroy() override;

 private:
  Handler handler_;
  bool started_ = true;
  bool armed_ = true;
};

}  // namespace codes
