#include "server/fair_server.h"

#include <openssl/rand.h>

#include <chrono>
#include <stdexcept>

#include "server/connection_stream.h"
#include "server/content_folder.h"
#include "server/event_writer.h"
#include "server/file_responder.h"
#include "server/form_parser.h"
#include "server/http_listener.h"
#include "server/plain_file_request.h"
#include "server/record_builder.h"
#include "server/request_log.h"
#include "server/session_cookie.h"
#include "server/store.h"
#include "server/tls_context.h"

namespace fairserver {
namespace {

constexpr std::size_t kMinSecret = 16;

std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

const char* reason(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

void text(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_content(body, "text/plain; charset=utf-8");
}

// The exchange replies depend on the client's cookie: never cached by anyone.
void private_(httplib::Response& res) {
  res.set_header("Cache-Control", "no-store");
  res.set_header("Vary", "Cookie");
}

std::string cookieHeader(const httplib::Request& req) {
  std::string all;
  std::size_t n = req.get_header_value_count("Cookie");
  for (std::size_t i = 0; i < n; ++i) {
    if (!all.empty()) all += "; ";
    all += req.get_header_value("Cookie", i);
  }
  return all;
}

// Reads the form of a post; on failure the reply is already set and nothing is returned.
std::optional<std::map<std::string, std::string>> form(const httplib::Request& req,
                                                       httplib::Response& res,
                                                       const std::vector<std::string>& fields,
                                                       const std::vector<std::string>& mayBeEmpty) {
  if (!FormParser::isFormType(req.get_header_value("Content-Type"))) {
    text(res, 415, "Unsupported Media Type: send an application/x-www-form-urlencoded form");
    return std::nullopt;
  }
  try {
    return FormParser::parse(req.body, fields, mayBeEmpty);
  } catch (const FormError& e) {
    text(res, 400, std::string("Bad Request: ") + e.what());
    return std::nullopt;
  }
}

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

std::string FairServer::httpUrl() const {
  std::string host = settings_.address;
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return "http://" + host + ":" + std::to_string(port_);
}

std::string FairServer::httpsUrl() const {
  if (!https_) return {};
  std::string host = settings_.address;
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return "https://" + host + ":" + std::to_string(tlsPort_);
}

void FairServer::start() {
  if (running_) return;
  try {
    settings_.validate();
  } catch (const std::invalid_argument& e) {
    throw std::runtime_error(e.what());
  }
  folder_ = std::make_unique<ContentFolder>(settings_.content);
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
  plainFiles_ =
      std::make_unique<PlainFileRequest>(*files_, *log_, "X-Content-Type-Options: nosniff\r\n");

  if (settings_.tlsEnabled()) {
    std::filesystem::path cert = settings_.tlsCert, key = settings_.tlsKey;
    if (!settings_.tlsSelfSignedDir.empty()) {
      auto made = TlsContext::ensureSelfSigned(settings_.tlsSelfSignedDir);
      cert = made.cert;
      key = made.key;
      if (made.created) RequestLog::note("made a self-signed demo certificate " + cert.string());
    }
    tls_ = std::make_unique<TlsContext>(cert, key);
    tlsCert_ = cert;
  }

  const int threads = settings_.workerThreads();
  http_ = std::make_unique<HttpListener>(settings_.limits, threads, nullptr);
  port_ = http_->bind(settings_.address, settings_.port);
  publicBase_ = settings_.publicBaseFor(port_);
  records_ = std::make_unique<RecordBuilder>(publicBase_);
  install(*http_);
  if (tls_) {
    https_ = std::make_unique<HttpListener>(settings_.limits, threads, tls_->get());
    tlsPort_ = https_->bind(settings_.address, settings_.tlsPort);
    install(*https_);
  }
  http_->start();
  if (https_) https_->start();
  running_ = true;
}

void FairServer::stop() {
  if (!running_) return;
  running_ = false;
  const auto grace = std::chrono::milliseconds(settings_.limits.shutdownGraceMs);
  // Both listeners stop accepting first, then both drain.
  std::thread other;
  if (https_) other = std::thread([&] { https_->shutdown(grace); });
  http_->shutdown(grace);
  if (other.joinable()) other.join();
  events_.reset();
}

void FairServer::install(HttpListener& listener) {
  // (PlainFileRequest writes the same default header.)
  listener.set_default_headers({{"X-Content-Type-Options", "nosniff"}});
  // File requests on plain HTTP skip the library's parsing and writing (the most frequent
  // requests by far); the pre-routing handler below answers the ones it leaves.
  if (!listener.secure()) {
    listener.setDirectHandler([this](ConnectionStream& stream, bool closeConnection,
                                     const std::string& keepAlive, bool& closed) {
      return plainFiles_->serve(stream, closeConnection, keepAlive, closed);
    });
  }
  listener.setRequestLogger(
      [this](const httplib::Request& req, const httplib::Response& res) { log_->write(req, res); });
  // Error replies without a text get their reason phrase, e.g. "Not Found". "Handled" makes the
  // library write Content-Length for every error reply, also the ones it makes itself before
  // routing (bad request line, too long, bad Range), so keep-alive clients see where it ends.
  // Byte ranges never apply to an error text; the request object is the library's own mutable
  // one, handed to handlers as const.
  listener.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
        const_cast<httplib::Request&>(req).ranges.clear();
        if (res.body.empty() && !res.content_length_) text(res, res.status, reason(res.status));
        return httplib::Server::HandlerResponse::Handled;
      }));
  listener.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
        bool database = false;
        try {
          std::rethrow_exception(error);
        } catch (const StoreError& e) {
          database = true;
          RequestLog::note(std::string("database error: ") + e.what());
        } catch (const std::exception& e) {
          RequestLog::note(std::string("error: ") + e.what());
        } catch (...) {
          RequestLog::note("error of unknown kind");
        }
        res.headers.clear();
        if (database) {
          text(res, 503, "Service Unavailable: the database failed");
        } else {
          text(res, 500, "Internal Server Error");
        }
      });
  listener.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    static constexpr std::string_view kFiles = "/files/";
    std::string_view target = req.target;
    target = target.substr(0, target.find('?'));
    if (target.substr(0, kFiles.size()) != kFiles)
      return httplib::Server::HandlerResponse::Unhandled;
    if (req.method != "GET" && req.method != "HEAD") {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    files_->respond(req, res, target.substr(kFiles.size()));
    return httplib::Server::HandlerResponse::Handled;
  });

  auto onlyPost = [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Allow", "POST");
    text(res, 405, "Method Not Allowed: use POST");
  };
  auto onlyGet = [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Allow", "GET, HEAD");
    text(res, 405, "Method Not Allowed: use GET");
  };
  listener.Post("/target/submit", [this](const auto& q, auto& r) { targetPost(q, r); });
  listener.Post("/barcode/submit", [this](const auto& q, auto& r) { barcodePost(q, r); });
  listener.Post("/recibir\\.php", [this](const auto& q, auto& r) { buttonPost(q, r); });
  listener.Get("/record", [this](const auto& q, auto& r) { recordGet(q, r); });
  listener.Get("/mandar\\.php", [this](const auto& q, auto& r) { answerGet(q, r); });
  listener.Get("/health", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    text(res, 200, "ok");
  });
  for (const char* path : {"/target/submit", "/barcode/submit", "/recibir\\.php"}) {
    listener.Get(path, onlyPost);
  }
  for (const char* path : {"/record", "/mandar\\.php", "/health"}) listener.Post(path, onlyGet);
}

void FairServer::targetPost(const httplib::Request& req, httplib::Response& res) {
  auto fields = form(req, res, {"id", "name"}, {"name"});
  if (!fields) return;
  const std::string& id = fields->at("id");
  auto target = store_.findTarget(id);
  events_->record(Event{Event::Kind::Target, id, fields->at("name"), target.has_value(), nowMs()});
  res.set_header("Set-Cookie", cookies_->setCookie(
                                   SessionCookie::Slot::Item,
                                   cookies_->seal(SessionCookie::Slot::Item,
                                                  SessionCookie::Kind::Target, id, nowSeconds())));
  private_(res);
  text(res, 200, "OK");
}

void FairServer::barcodePost(const httplib::Request& req, httplib::Response& res) {
  auto fields = form(req, res, {"barcode"}, {});
  if (!fields) return;
  const std::string& barcode = fields->at("barcode");
  auto article = store_.findArticle(barcode);
  std::string name = article && article->name ? *article->name : std::string();
  events_->record(Event{Event::Kind::Barcode, barcode, name, article.has_value(), nowMs()});
  res.set_header("Set-Cookie", cookies_->setCookie(SessionCookie::Slot::Item,
                                                   cookies_->seal(SessionCookie::Slot::Item,
                                                                  SessionCookie::Kind::Barcode,
                                                                  barcode, nowSeconds())));
  private_(res);
  text(res, 200, "OK");
}

void FairServer::buttonPost(const httplib::Request& req, httplib::Response& res) {
  auto fields = form(req, res, {"id", "name"}, {});
  if (!fields) return;
  const std::string& id = fields->at("id");
  const std::string& name = fields->at("name");
  // The button sends "id" + sprite and "name" + sprite.
  if (id.size() <= 2 || id.compare(0, 2, "id") != 0 || name.size() <= 4 ||
      name.compare(0, 4, "name") != 0 || id.substr(2) != name.substr(4)) {
    return text(res, 400,
                "Bad Request: fields \"id\" and \"name\" must be \"id\" and \"name\" followed by "
                "the same sprite name");
  }
  const std::string sprite = id.substr(2);
  auto button = store_.findButton(sprite);
  events_->record(Event{Event::Kind::Button, sprite, sprite, button.has_value(), nowMs()});
  res.set_header("Set-Cookie", cookies_->setCookie(SessionCookie::Slot::Click,
                                                   cookies_->seal(SessionCookie::Slot::Click,
                                                                  SessionCookie::Kind::Button,
                                                                  sprite, nowSeconds())));
  private_(res);
  text(res, 200, "OK");
}

void FairServer::recordGet(const httplib::Request& req, httplib::Response& res) {
  private_(res);
  res.status = 200;
  auto posted = cookies_->fromHeader(SessionCookie::Slot::Item, cookieHeader(req), nowSeconds());
  std::string body = RecordBuilder::unknownTarget();
  if (posted && posted->kind == SessionCookie::Kind::Target) {
    if (auto target = store_.findTarget(posted->id))
      body = records_->target(*target, store_.findProducts(target->exhibitorKey));
  } else if (posted && posted->kind == SessionCookie::Kind::Barcode) {
    auto article = store_.findArticle(posted->id);
    body = article ? records_->article(*article) : RecordBuilder::unknownBarcode();
  }
  res.set_content(body, "application/json");
}

void FairServer::answerGet(const httplib::Request& req, httplib::Response& res) {
  private_(res);
  auto posted = cookies_->fromHeader(SessionCookie::Slot::Click, cookieHeader(req), nowSeconds());
  std::string answer = settings_.noClickAnswer;
  if (posted && posted->kind == SessionCookie::Kind::Button) {
    auto button = store_.findButton(posted->id);
    answer = button && button->answer ? *button->answer : settings_.defaultAnswer;
  }
  text(res, 200, answer);
}

}  // namespace fairserver
