#pragma once
// The fair's web server: the three two-request exchanges, the content files and a health check,
// on an HTTP listener and optionally an HTTPS one, over a Store shared with other instances.
//
//   POST /target/submit  id, name   then  GET /record      -> the target's content record
//   POST /barcode/submit barcode    then  GET /record      -> the article's content record
//   POST /recibir.php    id, name   then  GET /mandar.php  -> the button's short answer
//   GET|HEAD /files/<path>                                 -> files of the content folder
//   GET /health                                            -> "ok"
#include <httplib.h>

#include <memory>
#include <string>

#include "server/settings.h"

namespace fairserver {

class ContentFolder;
class EventWriter;
class FileResponder;
class HttpListener;
class PlainFileRequest;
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

 private:
  void install(HttpListener& listener);
  void targetPost(const httplib::Request& req, httplib::Response& res);
  void barcodePost(const httplib::Request& req, httplib::Response& res);
  void buttonPost(const httplib::Request& req, httplib::Response& res);
  void recordGet(const httplib::Request& req, httplib::Response& res);
  void answerGet(const httplib::Request& req, httplib::Response& res);

  Settings settings_;
  Store& store_;
  std::unique_ptr<ContentFolder> folder_;
  std::unique_ptr<FileResponder> files_;
  std::unique_ptr<PlainFileRequest> plainFiles_;
  std::unique_ptr<SessionCookie> cookies_;
  std::unique_ptr<RecordBuilder> records_;
  std::unique_ptr<RequestLog> log_;
  std::unique_ptr<EventWriter> events_;
  std::unique_ptr<TlsContext> tls_;
  std::unique_ptr<HttpListener> http_;
  std::unique_ptr<HttpListener> https_;
  std::filesystem::path tlsCert_;
  std::string publicBase_;
  int port_ = 0;
  int tlsPort_ = 0;
  bool running_ = false;
};

}  // namespace fairserver
