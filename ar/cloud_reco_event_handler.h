#pragma once
// Receives the events of the cloud recognition service. Every operation does nothing unless
// overridden. A handler that overrides one form of onInitialized should bring the other into
// scope (`using CloudRecoEventHandler::onInitialized;`) or override it too.
#include <string>

#include "ar/search_result.h"

namespace ar {

class TargetFinder;

class CloudRecoEventHandler {
 public:
  virtual ~CloudRecoEventHandler() = default;
  // The service calls the form with the finder; the plain form is there for handlers that
  // do not need it and is never called by the service itself.
  virtual void onInitialized() {}
  virtual void onInitialized(TargetFinder& finder) { (void)finder; }
  virtual void onInitError(const std::string& error) { (void)error; }
  virtual void onUpdateError(const std::string& error) { (void)error; }
  virtual void onStateChanged(bool searching) { (void)searching; }
  virtual void onNewSearchResult(const SearchResult& result) { (void)result; }
};

}  // namespace ar
