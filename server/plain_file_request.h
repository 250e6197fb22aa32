#pragma once
// GET and HEAD of /files/<path> on a plain connection, answered without the HTTP library: the
// request head is read from the connection's buffer, the reply head is written in one piece and
// the body goes from the file to the socket with sendfile. Only plain, well-formed HTTP/1.1
// requests are taken; anything else (another method or path, HTTP/1.0, a body, unusual bytes or
// header lines, a head not yet complete) is left untouched for the HTTP library, so its checks
// and answers stay the only ones for malformed input.
#include <string>
#include <string_view>
#include <vector>

namespace fairserver {

class ConnectionStream;
class FileResponder;
class RequestLog;

class PlainFileRequest {
 public:
  // `extraHeaders` ("Name: value\r\n" lines) go into every reply.
  PlainFileRequest(const FileResponder& files, const RequestLog& log, std::string extraHeaders)
      : files_(files), log_(log), extraHeaders_(std::move(extraHeaders)) {}

  // Answers the request at the head of `stream` if it is one of ours and returns its status;
  // returns 0, reading nothing, when it is not. -1: the reply could not be written. `keepAlive`
  // is the Keep-Alive header value; `closeConnection` asks for "Connection: close", and `closed`
  // is set when the connection must end after this reply.
  int serve(ConnectionStream& stream, bool closeConnection, const std::string& keepAlive,
            bool& closed) const;

 private:
  const FileResponder& files_;
  const RequestLog& log_;
  std::string extraHeaders_;
};

}  // namespace fairserver
