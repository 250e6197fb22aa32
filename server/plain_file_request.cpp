/*
 * Takes a /files/ request off the connection's buffer and answers it directly. parse works through
 * the buffered head without consuming anything, so each refusal there makes serve return 0 with
 * the stream as it was. Once parse accepts, serve consumes the head, lets FileResponder choose
 * status, headers and body from the path and the conditional headers, and builds the reply head as
 * one string. Short text bodies travel in that string, while files follow through sendFile.
 */
#include "server/plain_file_request.h"

#include <cstdint>
#include <optional>

#include "server/connection_stream.h"
#include "server/file_responder.h"
#include "server/request_log.h"

namespace fairserver {
namespace {

constexpr std::string_view kFiles = "/files/";
constexpr int kMaxHeaders = 64;

// Folds only A to Z, so the result doesn't depend on the locale; bytes outside ASCII must match
// exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The parameter is unsigned so that bytes from 0x80 up fail the range tests instead of turning
// negative.
bool isTokenChar(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Covers the statuses listed here; another status still goes out with its own number, but with the
// phrase "Unknown".
const char* reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 416:
      return "Range Not Satisfiable";
    default:
      return "Unknown";
  }
}

void appendHeader(std::string& out, std::string_view name, std::string_view value) {
  out.append(name);
  out.append(": ");
  out.append(value);
  out.append("\r\n");
}

// The parts of a request head this path needs; nullopt when the head is not one to take.
struct Head {
  bool head = false;
  // A view into the text given to parse, so it must be copied before that text is consumed.
  std::string_view target;
  bool close = false;
  // Owned copies, unlike target, so they stay valid after the head is consumed.
  std::optional<std::string> ifNoneMatch, ifModifiedSince, range, ifRange;
};

std::optional<Head> parse(std::string_view text) {
  Head h;
  std::size_t eol = text.find("\r\n");
  std::string_view line = text.substr(0, eol);
  if (line.substr(0, 4) == "GET ") {
    line.remove_prefix(4);
  } else if (line.substr(0, 5) == "HEAD ") {
    h.head = true;
    line.remove_prefix(5);
  } else {
    return std::nullopt;
  }
  std::size_t space = line.find(' ');
  // The rest after the first space must be exactly the version: "/files/a b HTTP/1.1" leaves "b
  // HTTP/1.1" and is refused.
  if (space == std::string_view::npos || line.substr(space + 1) != "HTTP/1.1") return std::nullopt;
  h.target = line.substr(0, space);
  if (h.target.substr(0, kFiles.size()) != kFiles) return std::nullopt;
  for (unsigned char c : h.target) {
    if (c <= 0x20 || c >= 0x7F) return std::nullopt;
  }

  int count = 0;
  // Without any line end eol is npos and this wraps to 1; the search below then finds nothing
  // either and the head is refused.
  std::size_t at = eol + 2;
  while (true) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view field = text.substr(at, end - at);
    at = end + 2;
    if (field.empty()) break;  // the empty line that ends the head
    // The 64th header line is still accepted, the 65th refuses the request.
    if (++count > kMaxHeaders) return std::nullopt;
    std::size_t colon = field.find(':');
    if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
    std::string_view name = field.substr(0, colon);
    for (unsigned char c : name) {
      if (!isTokenChar(c)) return std::nullopt;  // also a folded line (leading blank)
    }
    std::string_view rawValue = field.substr(colon + 1);
    for (unsigned char c : rawValue) {
      if ((c < 0x20 && c != '\t') || c == 0x7F) return std::nullopt;
    }
    std::string_view value = trimmed(rawValue);
    // When a header is repeated the first value is kept, even if it is empty.
    auto first = [&](std::optional<std::string>& slot) {
      if (!slot) slot = std::string(value);
    };
    if (equalsIgnoringCase(name, "If-None-Match")) {
      first(h.ifNoneMatch);
    } else if (equalsIgnoringCase(name, "If-Modified-Since")) {
      first(h.ifModifiedSince);
    } else if (equalsIgnoringCase(name, "Range")) {
      first(h.range);
    } else if (equalsIgnoringCase(name, "If-Range")) {
      first(h.ifRange);
    } else if (equalsIgnoringCase(name, "Connection")) {
      if (equalsIgnoringCase(value, "close")) h.close = true;
    } else if (equalsIgnoringCase(name, "Content-Length")) {
      if (value != "0") return std::nullopt;  // a body: the library reads it
    } else if (equalsIgnoringCase(name, "Transfer-Encoding") ||
               equalsIgnoringCase(name, "Expect")) {
      return std::nullopt;
    }
  }
  return h;
}

}  // namespace

int PlainFileRequest::serve(ConnectionStream& stream, bool closeConnection,
                            const std::string& keepAlive, bool& closed) const {
  std::string_view text = stream.bufferedHead();
  if (text.empty()) return 0;
  auto head = parse(text);
  if (!head) return 0;
  // Copied before consume, because the view points into the stream's buffer; the log needs it at
  // the end.
  const std::string target(head->target);
  // From here on the request is taken: returning 0 would no longer leave the head for the HTTP
  // library.
  stream.consume(text.size());

  std::string_view path = target;
  path = path.substr(kFiles.size());
  // Drops the query: "/files/a/b.png?v=2" becomes "a/b.png". Without a '?' the whole path stays.
  path = path.substr(0, path.find('?'));
  // The pointers refer to the strings inside head, which outlives the prepare call; an absent
  // header becomes null.
  auto value = [](const std::optional<std::string>& v) { return v ? &*v : nullptr; };
  FileResponder::Conditions conditions{head->head, value(head->ifNoneMatch),
                                       value(head->ifModifiedSince), value(head->range),
                                       value(head->ifRange)};
  FileResponder::Reply reply = files_.prepare(conditions, path);

  closed = closeConnection || head->close;
  std::string out;
  out.reserve(320 + (head->head ? 0 : reply.text.size()));
  out.append("HTTP/1.1 ");
  out.append(std::to_string(reply.status));
  out.push_back(' ');
  out.append(reasonPhrase(reply.status));
  out.append("\r\n");
  for (const auto& [name, v] : reply.headers) appendHeader(out, name, v);
  if (!reply.contentType.empty()) appendHeader(out, "Content-Type", reply.contentType);
  // Sent for HEAD too, where the length is announced although no body follows.
  appendHeader(out, "Content-Length", std::to_string(reply.contentLength));
  if (closed) {
    appendHeader(out, "Connection", "close");
  } else {
    appendHeader(out, "Keep-Alive", keepAlive);
  }
  out.append(extraHeaders_);
  out.append("\r\n");
  // HEAD and 304 replies end after the head, whatever body prepare supplied.
  const bool body = !head->head && reply.status != 304;
  if (body && !reply.file) out.append(reply.text);

  bool ok = stream.writeAll(out);
  // The file follows only a completely written head; reply.first and reply.length select the part
  // to send.
  if (ok && body && reply.file) {
    ok = stream.sendFile(reply.file->fd, static_cast<off_t>(reply.first), reply.length);
  }
  // Logged even when writing failed, with the status that was chosen, not the -1 returned below.
  if (log_.enabled()) {
    std::string ip;
    int port = 0;
    stream.get_remote_ip_and_port(ip, port);
    log_.write(ip, head->head ? "HEAD" : "GET", target, reply.status,
               static_cast<std::size_t>(reply.contentLength));
  }
  return ok ? reply.status : -1;
}

}  // namespace fairserver
