#pragma once
// What drives the AR engine: recognitions, trackable statuses, requests in flight, the engine's
// started and paused notifications. The scripted backend replays what tests and scenario
// scripts push; a camera-driven backend recognises targets in camera pictures. Either way the
// engine calls deliver() once in every events phase of the frame loop, on the main thread, and
// the backend hands what it has to the engine there (ArEngine::reportSearchResult, …).
namespace ar {

class ArEngine;

class ArBackend {
 public:
  virtual ~ArBackend() = default;
  virtual void deliver(ArEngine& ar) = 0;
};

}  // namespace ar
