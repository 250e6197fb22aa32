/*
 * Serves the fair's clients over HTTP and optionally HTTPS. start() builds the helpers in
 * dependency order and hands the core two handlers: quick() settles files, the health check and
 * refusals, and returns nothing for the rest, which exchange() then answers. A post looks its code
 * up in the store, records an event and seals the code in a cookie; the GET that follows opens the
 * cookie, looks the code up again and builds the answer. What links the two requests therefore
 * travels with the client, not in a member here. stop() shuts the core down first, because its
 * handlers use the other members.
 */
#include "server/fair_server.h"

#include <openssl/rand.h>

#include <chrono>
#include <stdexcept>

#include "server/content_folder.h"
#include "server/event_writer.h"
#include "server/file_responder.h"
#include "server/form_parser.h"
#include "server/http_core.h"
#include "server/logo_registry.h"
#include "server/recognition/recognition_protocol.h"
#include "server/record_builder.h"
#include "server/request_log.h"
#include "server/session_cookie.h"
#include "server/store.h"
#include "server/tls_context.h"
#include "server/utf8.h"

namespace fairserver {
namespace {

// Counted in bytes, and applied only to a configured secret; an empty one means the key comes from
// the store.
constexpr std::size_t kMinSecret = 16;

// Whole seconds since the epoch, the clock handed to the session cookies for both sealing and
// opening.
std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Events are stamped in milliseconds, unlike the cookies, so the two clocks must not be swapped.
std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The exchange replies depend on the client's cookie: never cached by anyone.
HttpReply privateText(int status, std::string body) {
  HttpReply reply = HttpReply::text(status, std::move(body));
  reply.header("Cache-Control", "no-store");
  reply.header("Vary", "Cookie");
  return reply;
}

// `allow` becomes the Allow header and lists each accepted method; `use` is the one method the
// text suggests. That is why a GET route passes "GET, HEAD" and "GET".
HttpReply wrongMethod(const char* allow, const char* use) {
  HttpReply reply = HttpReply::text(405, std::string("Method Not Allowed: use ") + use);
  reply.header("Allow", allow);
  return reply;
}

// Reads the form of a post; on failure `refusal` holds the reply and nothing is returned.
std::optional<std::map<std::string, std::string>> form(const HttpRequest& req, HttpReply& refusal,
                                                       const std::vector<std::string>& fields,
                                                       const std::vector<std::string>& mayBeEmpty) {
  // A post without a Content-Type is refused like one of the wrong type, before its body is looked
  // at.
  const std::string_view* type = req.header("content-type");
  if (type == nullptr || !FormParser::isFormType(std::string(*type))) {
    refusal = HttpReply::text(
        415, "Unsupported Media Type: send an application/x-www-form-urlencoded form");
    return std::nullopt;
  }
  try {
    // On success each name in `fields` is present, so the callers can use at() without a check.
    // Only a FormError turns into a 400; another exception travels on to the failure handler set
    // in start().
    return FormParser::parse(std::string(req.body), fields, mayBeEmpty);
  } catch (const FormError& e) {
    refusal = HttpReply::text(400, std::string("Bad Request: ") + e.what());
    return std::nullopt;
  }
}

// HEAD passes wherever GET does, so the handlers build the same reply for both.
bool isGet(const HttpRequest& req) {
  return req.method == "GET" || req.method == "HEAD";
}

enum class Route {
  None,
  TargetPost,
  BarcodePost,
  ButtonPost,
  Record,
  Answer,
  Health,
  Files,
  Recognition
};

// The exchange and health paths must match exactly, so "/record/" is Route::None. Only "/files/"
// is a prefix, and its slash is required: "/files" alone is not found. substr(0, 7) is fine on a
// shorter path, since it just yields what there is.
Route routeOf(std::string_view path) {
  if (path == "/target/submit") return Route::TargetPost;
  if (path == "/barcode/submit") return Route::BarcodePost;
  if (path == "/recibir.php") return Route::ButtonPost;
  if (path == "/record") return Route::Record;
  if (path == "/mandar.php") return Route::Answer;
  if (path == "/health") return Route::Health;
  if (path == recognition::kPath) return Route::Recognition;
  if (path.substr(0, 7) == "/files/") return Route::Files;
  return Route::None;
}

// quick() picks the permitted method by this list. A new post route left out of it would have its
// posts answered with 405.
bool isPostRoute(Route route) {
  return route == Route::TargetPost || route == Route::BarcodePost || route == Route::ButtonPost ||
         route == Route::Recognition;
}

// Translates between the core's request and reply and the file responder's own types, so that the
// responder does not depend on HttpRequest or HttpReply.
HttpReply fileReply(const FileResponder& files, const HttpRequest& req) {
  // Conditions holds pointers to std::string while the request gives string views, so the values
  // are copied here. The array must live until prepare() has returned; an absent header stays
  // empty and becomes a null pointer.
  std::optional<std::string> values[4];
  const char* names[4] = {"if-none-match", "if-modified-since", "range", "if-range"};
  for (int i = 0; i < 4; ++i) {
    if (const std::string_view* v = req.header(names[i])) values[i] = std::string(*v);
  }
  auto ptr = [&](int i) { return values[i] ? &*values[i] : nullptr; };
  // The order of `names` has to match the order of the fields in Conditions. substr(7) cuts off
  // "/files/", which routeOf() has already established.
  FileResponder::Conditions conditions{req.method == "HEAD", ptr(0), ptr(1), ptr(2), ptr(3)};
  FileResponder::Reply prepared = files.prepare(conditions, req.path.substr(7));
  HttpReply reply;
  reply.status = prepared.status;
  reply.headers = std::move(prepared.headers);
  reply.contentType = std::move(prepared.contentType);
  if (prepared.status == 304) {
    // A 304 for a 5000-byte file announces 5000 but sends no body, so the length cannot be taken
    // from the body and is passed separately.
    reply.lengthWithoutBody = true;
    reply.announcedLength = prepared.contentLength;
  } else if (prepared.file) {
    reply.file = std::move(prepared.file);
    reply.first = prepared.first;
    reply.length = prepared.length;
  } else {
    // Error texts arrive here, and so does an empty file: it comes without a file handle and with
    // an empty text, which gives a 200 with an empty body.
    reply.body = std::move(prepared.text);
  }
  return reply;
}

// Turns 32 random bytes into 64 lowercase hex digits, high half first: the byte 0xAF becomes "af".
// It throws when the generator fails, so start() fails instead of going on with a predictable key.
std::string randomKey() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for the key");
  static const char* hex = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    key += hex[b >> 4];
    key += hex[b & 15];
  }
  return key;
}

}  // namespace

FairServer::FairServer(Settings settings, Store& store)
    : settings_(std::move(settings)), store_(store) {}

FairServer::~FairServer() {
  stop();
}

// Uses the port the listener reported, so the result is only meaningful after start().
std::string FairServer::httpUrl() const {
  std::string host = settings_.address;
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return "http://" + host + ":" + std::to_string(port_);
}

std::string FairServer::httpsUrl() const {
  if (!tls_) return {};
  std::string host = settings_.address;
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return "https://" + host + ":" + std::to_string(tlsPort_);
}

void FairServer::start() {
  // A second call while running is ignored, so the helpers are not replaced under requests in
  // flight.
  if (running_) return;
  try {
    settings_.validate();
  } catch (const std::invalid_argument& e) {
    // std::invalid_argument is not a std::runtime_error, so it is converted to keep the promise
    // made for start() in the header. The secret below gets the same treatment.
    throw std::runtime_error(e.what());
  }
  folder_ = std::make_unique<ContentFolder>(settings_.content);
  // The responder keeps a reference to the folder. folder_ is therefore built first, and its place
  // before files_ among the members makes it the last of the two to be destroyed.
  files_ = std::make_unique<FileResponder>(*folder_);

  std::string secret;
  try {
    secret = settings_.resolvedSessionSecret();
  } catch (const std::invalid_argument& e) {
    throw std::runtime_error(e.what());
  }
  if (!secret.empty() && secret.size() < kMinSecret) {
    throw std::runtime_error("the session secret must be at least 16 characters long");
  }
  // Without a configured secret every instance on the database uses the key stored there.
  std::string key = secret.empty() ? store_.sessionKey(randomKey()) : secret;
  cookies_ = std::make_unique<SessionCookie>(key, settings_.sessionTtlSeconds);
  log_ = std::make_unique<RequestLog>(settings_.logRequests);
  events_ = std::make_unique<EventWriter>(store_);
  recognizer_ = std::make_unique<LogoRegistry>(store_);
  recognizer_->start();

  if (settings_.tlsEnabled()) {
    // These are the paths of the TLS certificate and its key; inside this block `key` hides the
    // session key above.
    std::filesystem::path cert = settings_.tlsCert, key = settings_.tlsKey;
    // A self-signed directory takes precedence: its certificate and key replace the configured
    // paths.
    if (!settings_.tlsSelfSignedDir.empty()) {
      auto made = TlsContext::ensureSelfSigned(settings_.tlsSelfSignedDir);
      cert = made.cert;
      key = made.key;
      if (made.created) RequestLog::note("made a self-signed demo certificate " + cert.string());
    }
    tls_ = std::make_unique<TlsContext>(cert, key);
    tlsCert_ = cert;
  }

  HttpCore::Handlers handlers;
  handlers.quick = [this](const HttpRequest& req) { return quick(req); };
  handlers.slow = [this](const HttpRequest& req) { return exchange(req); };
  // Rethrows the stored exception to sort it by type. The details go to the log, while the client
  // gets a fixed sentence: 503 for a database error, 500 for everything else.
  handlers.failure = [](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const StoreError& e) {
      RequestLog::note(std::string("database error: ") + e.what());
      return HttpReply::text(503, "Service Unavailable: the database failed");
    } catch (const std::exception& e) {
      RequestLog::note(std::string("error: ") + e.what());
    } catch (...) {
      RequestLog::note("error of unknown kind");
    }
    return HttpReply::text(500, "Internal Server Error");
  };
  if (settings_.logRequests) {
    // For a file the size logged is that of the planned byte span, also for a HEAD; a 304 logs 0
    // because its body is empty.
    handlers.served = [this](const HttpRequest& req, const HttpReply& reply, double ms) {
      log_->write(req.client, req.method, req.path, reply.status,
                  reply.file ? reply.length : reply.body.size(), ms);
    };
  }
  core_ = std::make_unique<HttpCore>(settings_.limits, settings_.eventLoops(),
                                     settings_.workerThreads(), std::move(handlers));
  // The port returned by listen() feeds the public base, and the record builder needs that base.
  // Listening thus has to come before both.
  port_ = core_->listen(settings_.address, settings_.port, nullptr);
  publicBase_ = settings_.publicBaseFor(port_);
  records_ = std::make_unique<RecordBuilder>(publicBase_);
  if (tls_) tlsPort_ = core_->listen(settings_.address, settings_.tlsPort, tls_->get());
  // Serving begins only now, because the handlers dereference files_, cookies_, events_, records_
  // and recognizer_ without a check.
  core_->start();
  running_ = true;
}

bool FairServer::recognitionReady() const {
  // recognizer_ is null until start() has run, so asking earlier gives false.
  return recognizer_ && recognizer_->current() != nullptr;
}

void FairServer::stop() {
  // Makes a repeated call harmless, such as the destructor's after an explicit stop().
  if (!running_) return;
  running_ = false;
  // The core goes first: requests still in flight may call recognize() or record an event, so the
  // recognizer and the event writer have to outlast it.
  core_->stop(std::chrono::milliseconds(settings_.limits.shutdownGraceMs));
  recognizer_->stop();
  events_.reset();
}

// Whatever passes here has a known route and the right method, and the exchange handlers rely on
// that: none of them looks at the method again.
std::optional<HttpReply> FairServer::quick(const HttpRequest& req) const {
  const Route route = routeOf(req.path);
  switch (route) {
    case Route::None:
      return HttpReply::text(404, "Not Found");
    case Route::Files:
      if (!isGet(req)) return wrongMethod("GET, HEAD", "GET");
      return fileReply(*files_, req);
    case Route::Health: {
      if (!isGet(req)) return wrongMethod("GET, HEAD", "GET");
      HttpReply ok = HttpReply::text(200, "ok");
      ok.header("Cache-Control", "no-store");
      return ok;
    }
    default:
      break;
  }
  // Files and health have returned above, so only routes answered by exchange() are left to check.
  if (isPostRoute(route) && req.method != "POST") return wrongMethod("POST", "POST");
  if (!isPostRoute(route) && !isGet(req)) return wrongMethod("GET, HEAD", "GET");
  return std::nullopt;
}

HttpReply FairServer::exchange(const HttpRequest& req) {
  switch (routeOf(req.path)) {
    case Route::TargetPost:
      return targetPost(req);
    case Route::BarcodePost:
      return barcodePost(req);
    case Route::ButtonPost:
      return buttonPost(req);
    case Route::Record:
      return recordGet(req);
    case Route::Answer:
      return answerGet(req);
    case Route::Recognition:
      return recognitionPost(req);
    default:
      return HttpReply::text(404, "Not Found");
  }
}

// The picture's bytes in, the recognition's answer out (server/recognition).
HttpReply FairServer::recognitionPost(const HttpRequest& req) const {
  const recognition::RecognitionAnswer answer = recognizer_->recognize(req.body);
  HttpReply reply = privateText(answer.status, answer.body);
  reply.contentType = "application/json";
  if (answer.status == 503) reply.header("Retry-After", "1");  // the logos' index is being built
  return reply;
}

// The statistics keep only a daily count of these; the log keeps the posted text (escaped, cut).
void FairServer::noteUnregistered(const char* what, const std::string& text) const {
  if (settings_.logRequests)
    RequestLog::note("unregistered " + std::string(what) + " \"" + Utf8::printable(text, 64) +
                     "\"");
}

// An unregistered id still gets "OK" and a cookie; the following GET /record is what tells the
// client it is unknown. The name must be sent but may be empty.
HttpReply FairServer::targetPost(const HttpRequest& req) {
  HttpReply refusal;
  auto fields = form(req, refusal, {"id", "name"}, {"name"});
  if (!fields) return refusal;
  const std::string& id = fields->at("id");
  auto target = store_.findTarget(id);
  if (!target) noteUnregistered("target id", id);
  // Recorded for unknown ids as well, with the flag telling the two apart.
  events_->record(Event{Event::Kind::Target, id, fields->at("name"), target.has_value(), nowMs()});
  HttpReply reply = privateText(200, "OK");
  // Targets and barcodes share the Item slot, and the sealed kind lets recordGet() choose the
  // right lookup.
  reply.header("Set-Cookie",
               cookies_->setCookie(SessionCookie::Slot::Item,
                                   cookies_->seal(SessionCookie::Slot::Item,
                                                  SessionCookie::Kind::Target, id, nowSeconds())));
  return reply;
}

HttpReply FairServer::barcodePost(const HttpRequest& req) {
  HttpReply refusal;
  auto fields = form(req, refusal, {"barcode"}, {});
  if (!fields) return refusal;
  const std::string& barcode = fields->at("barcode");
  auto article = store_.findArticle(barcode);
  if (!article) noteUnregistered("barcode", barcode);
  // An unknown barcode and an article without a name both go into the event with an empty name.
  std::string name = article && article->name ? *article->name : std::string();
  events_->record(Event{Event::Kind::Barcode, barcode, name, article.has_value(), nowMs()});
  HttpReply reply = privateText(200, "OK");
  reply.header("Set-Cookie", cookies_->setCookie(SessionCookie::Slot::Item,
                                                 cookies_->seal(SessionCookie::Slot::Item,
                                                                SessionCookie::Kind::Barcode,
                                                                barcode, nowSeconds())));
  return reply;
}

HttpReply FairServer::buttonPost(const HttpRequest& req) {
  HttpReply refusal;
  auto fields = form(req, refusal, {"id", "name"}, {});
  if (!fields) return refusal;
  const std::string& id = fields->at("id");
  const std::string& name = fields->at("name");
  // The button sends "id" + sprite and "name" + sprite.
  if (id.size() <= 2 || id.compare(0, 2, "id") != 0 || name.size() <= 4 ||
      name.compare(0, 4, "name") != 0 || id.substr(2) != name.substr(4)) {
    return HttpReply::text(400,
                           "Bad Request: fields \"id\" and \"name\" must be \"id\" and \"name\" "
                           "followed by the same sprite name");
  }
  const std::string sprite = id.substr(2);
  auto button = store_.findButton(sprite);
  if (!button) noteUnregistered("sprite", sprite);
  events_->record(Event{Event::Kind::Button, sprite, sprite, button.has_value(), nowMs()});
  HttpReply reply = privateText(200, "OK");
  // Clicks have a slot of their own: answerGet() reads this one, recordGet() the Item slot.
  reply.header("Set-Cookie", cookies_->setCookie(SessionCookie::Slot::Click,
                                                 cookies_->seal(SessionCookie::Slot::Click,
                                                                SessionCookie::Kind::Button, sprite,
                                                                nowSeconds())));
  return reply;
}

// The status is 200 in each case; an unknown code shows only in the body.
HttpReply FairServer::recordGet(const HttpRequest& req) {
  auto posted =
      cookies_->fromHeader(SessionCookie::Slot::Item, req.joined("cookie", "; "), nowSeconds());
  // Stands when there is no usable cookie and also when the target is not in the store.
  std::string body = RecordBuilder::unknownTarget();
  if (posted && posted->kind == SessionCookie::Kind::Target) {
    if (auto target = store_.findTarget(posted->id))
      body = records_->target(*target, store_.findProducts(target->exhibitorKey));
  } else if (posted && posted->kind == SessionCookie::Kind::Barcode) {
    // The cookie carries just the barcode, so the article is read afresh and may differ from what
    // the post found.
    auto article = store_.findArticle(posted->id);
    body = article ? records_->article(*article) : RecordBuilder::unknownBarcode();
  }
  HttpReply reply = privateText(200, std::move(body));
  reply.contentType = "application/json";
  return reply;
}

// There are three outcomes: no usable click gives noClickAnswer, a button that is unknown or has
// no answer gives defaultAnswer, and otherwise the button's own answer is sent.
HttpReply FairServer::answerGet(const HttpRequest& req) {
  auto posted =
      cookies_->fromHeader(SessionCookie::Slot::Click, req.joined("cookie", "; "), nowSeconds());
  std::string answer = settings_.noClickAnswer;
  if (posted && posted->kind == SessionCookie::Kind::Button) {
    auto button = store_.findButton(posted->id);
    answer = button && button->answer ? *button->answer : settings_.defaultAnswer;
  }
  return privateText(200, answer);
}

}  // namespace fairserver
