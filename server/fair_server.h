#pragma once
// The fair's web server: the three two-request exchanges, the content files and a health check,
// on an HTTP listener and optionally an HTTPS one, over a Store shared with other instances.
//
//   POST /target/submit  id, name   then  GET /record      -> the target's content record
//   POST /barcode/submit barcode    then  GET /record      -> the article's content record
//   POST /recibir.php    id, name   then  GET /mandar.php  -> the button's short answer
//   GET|HEAD /files/<path>                                 -> files of the content folder
//   GET /health                                            -> "ok"
#include <memory>
#include <optional>
#include <string>

#include "server/http_exchange.h"
#include "server/settings.h"

namespace fairserver {

class ContentFolder;
class EventWriter;
class FileResponder;
class HttpCore;
class LogoRegistry;
class RecordBuilder;
class RequestLog;
class SessionCookie;
class Store;
class TlsContext;

class FairServer {
 public:
  // `store` must be migrated and outlive the server.
  FairServer(Settings settings, Store& store);
  ~FairServer();
  FairServer(const FairServer&) = delete;
  FairServer& operator=(const FairServer&) = delete;

  // Binds the listeners and starts serving. Throws std::runtime_error with a clear reason.
  void start();
  // Graceful: stops accepting, finishes requests in flight (up to the shutdown grace).
  void stop();

  int port() const { return port_; }
  int tlsPort() const { return tlsPort_; }  // 0 without HTTPS
  std::string httpUrl() const;
  std::string httpsUrl() const;  // empty without HTTPS
  const std::string& publicBase() const { return publicBase_; }
  // The certificate the HTTPS listener uses (the demo one when it was made here).
  const std::filesystem::path& tlsCertFile() const { return tlsCert_; }
  // Whether the logos' index is built: the server serves at once, recognition answers 503 until
  // then.
  bool recognitionReady() const;

 private:
  // On the event loop: files, the health check and every refusal that needs no database;
  // nothing for the exchanges, which go to exchange() on a worker thread.
  std::optional<HttpReply> quick(const HttpRequest& req) const;
  HttpReply exchange(const HttpRequest& req);
  HttpReply targetPost(const HttpRequest& req);
  HttpReply barcodePost(const HttpRequest& req);
  HttpReply buttonPost(const HttpRequest& req);
  HttpReply recordGet(const HttpRequest& req);
  HttpReply answerGet(const HttpRequest& req);
  HttpReply recognitionPost(const HttpRequest& req) const;
  void noteUnregistered(const char* what, const std::string& text) const;

  Settings settings_;
  Store& store_;
  std::unique_ptr<ContentFolder> folder_;
  std::unique_ptr<FileResponder> files_;
  std::unique_ptr<SessionCookie> cookies_;
  std::unique_ptr<RecordBuilder> records_;
  std::unique_ptr<RequestLog> log_;
  std::unique_ptr<EventWriter> events_;
  std::unique_ptr<LogoRegistry> recognizer_;  // built and rebuilt off the serving threads
  std::unique_ptr<TlsContext> tls_;
  std::unique_ptr<HttpCore> core_;
  std::filesystem::path tlsCert_;
  std::string publicBase_;
  int port_ = 0;
  int tlsPort_ = 0;
  bool running_ = false;
};

}  // namespace fairserver
