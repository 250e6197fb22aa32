#pragma once
// The cloud recognition service component, on the scene object that carries the service. It
// attaches itself to its engine's AR engine at creation; the AR engine reports through it the
// service's initialisation, its errors and each new search result to the registered handlers.
//
// Searching is on when the service starts. Setting it off stops searching, on restarts it;
// either way every handler gets onStateChanged(searching) at once, on every set, also when the
// value does not change.
#include <cstddef>

#include "ar/cloud_reco_event_handler.h"
#include "ar/handler_list.h"
#include "ar/search_result.h"
#include "engine/core/component.h"

namespace ar {

class TargetFinder;

class CloudRecognitionService : public engine::Component {
 public:
  // A handler registered after the service is initialised gets onInitialized(finder) at once,
  // so a handler that registers in its creation step works whether it comes before or after
  // the initialisation. Registering a handler twice changes nothing and delivers nothing.
  void registerEventHandler(CloudRecoEventHandler& handler);
  // Returns whether the handler was registered.
  bool unregisterEventHandler(CloudRecoEventHandler& handler);
  std::size_t handlerCount() const { return handlers_.size(); }

  bool isInitialized() const { return initialized_; }
  bool searching() const { return searching_; }
  void setSearching(bool searching);

  // The result finder (the AR engine's); nullptr when this engine has no AR engine.
  TargetFinder* targetFinder() const;

  // --- used by the AR engine (events phase) ---
  // Marks the service initialised and gives every handler onInitialized(finder); once only.
  void deliverInitialized();
  void deliverInitError(const std::string& error);
  void deliverUpdateError(const std::string& error);
  void deliverSearchResult(const SearchResult& result);

 protected:
  void awake() override;
  void onDestroy() override;

 private:
  bool initialized_ = false;
  bool searching_ = true;
  HandlerList<CloudRecoEventHandler> handlers_;
};

}  // namespace ar
