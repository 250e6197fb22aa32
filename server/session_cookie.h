#pragma once
// Ties a client's record read to its own last post without any per-client state on the server:
// the post's reply sets a cookie that names the posted item and carries an HMAC-SHA256 of it
// under the server's session key. Servers sharing the key (and so the database) accept each
// other's cookies; nothing grows with the number of clients.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fairserver {

class SessionCookie {
 public:
  // Which post a cookie remembers: the last target or barcode (read by /record) or the last
  // button (read by /mandar.php).
  enum class Slot { Item, Click };
  enum class Kind : char { Target = 't', Barcode = 'b', Button = 'k' };

  struct Posted {
    Kind kind;
    std::string id;
    std::int64_t issuedAt;  // seconds since the epoch
  };

  // `key` must not be empty; `ttlSeconds` bounds how long a cookie is honoured.
  SessionCookie(std::string key, std::int64_t ttlSeconds);

  static const char* name(Slot slot);

  // The cookie value for an item posted at `now`.
  std::string seal(Slot slot, Kind kind, std::string_view id, std::int64_t now) const;

  // The item of a value, or nothing when it is malformed, forged, from another slot or expired.
  std::optional<Posted> open(Slot slot, std::string_view value, std::int64_t now) const;

  // The newest valid item among the slot's cookies in a Cookie header.
  std::optional<Posted> fromHeader(Slot slot, std::string_view cookieHeader,
                                   std::int64_t now) const;

  // A Set-Cookie header value: HttpOnly, SameSite=Lax, Path=/, Max-Age = ttl. Not Secure: the
  // same cookie is read on the HTTP and the HTTPS listener (a Secure cookie set over HTTPS could
  // not be replaced by a later post over HTTP), and it holds no secret, only a signed item id.
  std::string setCookie(Slot slot, const std::string& value) const;

  static std::string base64url(std::string_view bytes);
  static std::optional<std::string> unbase64url(std::string_view text);

 private:
  std::string mac(Slot slot, std::string_view payload) const;

  std::string key_;
  std::int64_t ttl_;
};

}  // namespace fairserver
