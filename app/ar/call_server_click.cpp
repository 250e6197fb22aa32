/*
 * Runs one press of a button as a chain of two web requests: CallS takes the sprite's name, Upload
 * posts it, and GetRequest fetches the answer and stores it. Before that, awake derives both
 * addresses from the host setting and leaves them empty when the setting is refused. The button is
 * off from the press until the chain ends, so the failure exits of both routines, and onDisable
 * when the object is hidden in mid-exchange, have to switch it on again.
 */
#include "app/ar/call_server_click.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "app/shared/storage_layout.h"
#include "engine/assets/sprite.h"
#include "engine/core/failures.h"
#include "engine/core/log.h"
#include "engine/runtime/runtime.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"

namespace app {

namespace {

bool startsWithNoCase(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) {
           return std::tolower(static_cast<unsigned char>(t)) == p;
         });
}

}  // namespace

std::string CallServerClick::secureAddress(const std::string& host) {
  std::string address = host;
  while (!address.empty() && address.back() == '/') address.pop_back();
  if (address.empty()) return "";
  if (startsWithNoCase(address, "https://")) return address;
  if (address.find("://") != std::string::npos) return "";
  return "https://" + address;
}

void CallServerClick::awake() {
  const std::string address = secureAddress(fairHost);
  if (address.empty()) {
    engine::Log::error("CallServerClick: the fair host \"" + fairHost +
                       "\" is not an https address; the button exchange has no address");
    urlEnvio.clear();
    urlKardex.clear();
    return;
  }
  urlEnvio = address + kPostPath;
  urlKardex = address + kReadPath;
}

void CallServerClick::onDisable() {
  // When the whole scene goes, the button may have been destroyed before this component.
  if (exchanging_ && btnClick) setReacting(true);
}

void CallServerClick::setReacting(bool reacting) {
  // Remembered so that onDisable switches on only a button that an exchange switched off, not one
  // disabled for another reason.
  exchanging_ = !reacting;
  btnClick->setInteractable(reacting);
}

void CallServerClick::CallS() {
  const auto& sprite = btnImage->sprite();
  if (!sprite)
    throw engine::NullReference("the image of " + gameObject().name() + " shows no sprite");
  // A sprite named "7" is posted as id "id7" and name "name7".
  const std::string id = "id" + sprite->name();
  const std::string name = "name" + sprite->name();
  // The button stops reacting before the exchange starts: a request that fails as it starts
  // ends the exchange at once, and the button must react again after that.
  setReacting(false);
  DownloadThis(id, name);
}

void CallServerClick::DownloadThis(const std::string& id, const std::string& name) {
  engine::Log::info("Loading...");
  startRoutine(Upload(id, name), "Upload");
}

// The texts are taken by value because the routine goes on after CallS has returned and its locals
// are gone.
engine::Routine CallServerClick::Upload(std::string id, std::string name) {
  engine::Runtime& runtime = engine::Runtime::of(*this);
  auto post =
      runtime.web().postForm(urlEnvio, {{"id", id}, {"name", name}}, engine::ErrorForm::Exchange);
  co_await engine::waitFor(post);
  if (post->isNetworkError() || post->responseCode() >= 400) {
    engine::Log::error(post->error());
    setReacting(true);
    co_return;
  }
  engine::Log::info("Form upload complete! Id: " + id + ",Name: " + name);
  startRoutine(GetRequest(urlKardex), "GetRequest");
}

engine::Routine CallServerClick::GetRequest(std::string address) {
  engine::Runtime& runtime = engine::Runtime::of(*this);
  auto read = runtime.web().get(address, engine::ErrorForm::Exchange);
  co_await engine::waitFor(read);
  if (read->isNetworkError()) {
    engine::Log::error("Error While Sending: " + read->error());
    setReacting(true);
    co_return;
  }
  const std::string text = read->text();
  // `text` is a string of its own, so the request can be released before the file is written and
  // the pause begins.
  read.reset();
  try {
    StorageLayout(runtime.dataFolder().path())
        .writeRecordCopy(StorageLayout::kServerResponse, text);
  } catch (const engine::IoError& e) {
    // The answer is not kept, but the button must not stay dead.
    engine::Log::error(std::string("The server's answer could not be stored: ") + e.what());
  }
  engine::Log::info(text);
  co_await engine::waitSeconds(0.1);
  setReacting(true);
}

}  // namespace app
