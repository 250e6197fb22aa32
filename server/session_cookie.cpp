/*
 * Makes and checks signed cookies that carry a client's last posted item. seal joins kind, time
 * and id with newlines and writes the encoded payload, a dot and the encoded MAC. open reverses
 * this and reads the payload's fields only once the MAC matches, while fromHeader tries open on
 * each cookie of the slot and keeps the newest. Sealing, naming and opening a cookie must use the
 * same slot, since its name is part of the signed message.
 */
#include "server/session_cookie.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <charconv>
#include <stdexcept>

namespace fairserver {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The inverse of kAlphabet: the two must change together, or unbase64url no longer reads what
// base64url writes.
int alphabetIndex(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

constexpr std::size_t kMacBytes = 32;
// Longer values are turned away before any decoding or HMAC work is spent on them.
constexpr std::size_t kMaxCookieValue = 3000;

}  // namespace

SessionCookie::SessionCookie(std::string key, std::int64_t ttlSeconds)
    : key_(std::move(key)), ttl_(ttlSeconds) {
  if (key_.empty()) throw std::invalid_argument("the session key is empty");
}

// The names also go into the MAC, so renaming one invalidates the cookies already issued for that
// slot.
const char* SessionCookie::name(Slot slot) {
  return slot == Slot::Item ? "fair_item" : "fair_click";
}

std::string SessionCookie::base64url(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  for (; i + 2 < bytes.size(); i += 3) {
    // The bytes 1, 2, 3 give v = 0x010203, which splits into the indices 0, 16, 8, 3 and so
    // "AQID".
    unsigned v = (b[i] << 16) | (b[i + 1] << 8) | b[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // A rest of one byte becomes two characters and a rest of two becomes three, with no '='
  // padding; unbase64url works from the length alone.
  if (i + 1 == bytes.size()) {
    unsigned v = b[i] << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
  } else if (i + 2 == bytes.size()) {
    unsigned v = (b[i] << 16) | (b[i + 1] << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

std::optional<std::string> SessionCookie::unbase64url(std::string_view text) {
  // One character over a multiple of four would hold just 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = alphabetIndex(c);
    if (v < 0) return std::nullopt;
    // Bits already written out stay in acc and are shifted off its top, which is well defined for
    // unsigned; at most the low 12 are still needed.
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  // Leftover bits must be zero so that each value has one spelling.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

// Signing the slot's name with the payload makes a value sealed for fair_item fail under
// fair_click, although the key is the same.
std::string SessionCookie::mac(Slot slot, std::string_view payload) const {
  std::string message = std::string(name(slot)) + "=" + std::string(payload);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()),
           reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest,
           &length) == nullptr ||
      length != kMacBytes) {
    throw std::runtime_error("HMAC-SHA256 failed");
  }
  return std::string(reinterpret_cast<const char*>(digest), length);
}

// Kind 't' posted at 1000 with id "101" gives the payload "t\n1000\n101". The id comes last so
// that it may contain newlines itself: open splits at the first two only.
std::string SessionCookie::seal(Slot slot, Kind kind, std::string_view id, std::int64_t now) const {
  std::string payload;
  payload += static_cast<char>(kind);
  payload += '\n';
  payload += std::to_string(now);
  payload += '\n';
  payload += id;
  return base64url(payload) + "." + base64url(mac(slot, payload));
}

std::optional<SessionCookie::Posted> SessionCookie::open(Slot slot, std::string_view value,
                                                         std::int64_t now) const {
  if (value.size() > kMaxCookieValue) return std::nullopt;
  std::size_t dot = value.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  auto payload = unbase64url(value.substr(0, dot));
  auto tag = unbase64url(value.substr(dot + 1));
  if (!payload || !tag || tag->size() != kMacBytes) return std::nullopt;
  std::string expected = mac(slot, *payload);
  // Compares in constant time, so the duration does not tell how many bytes agreed. The size check
  // above keeps it from reading past a short tag.
  if (CRYPTO_memcmp(expected.data(), tag->data(), kMacBytes) != 0) return std::nullopt;

  // A valid tag means this server wrote the payload; still read it defensively.
  std::size_t first = payload->find('\n');
  std::size_t second = first == std::string::npos ? first : payload->find('\n', first + 1);
  // The kind is a single character, so the first newline must be at index 1.
  if (first != 1 || second == std::string::npos) return std::nullopt;
  char k = (*payload)[0];
  if (k != 't' && k != 'b' && k != 'k') return std::nullopt;
  std::int64_t issued = 0;
  const char* begin = payload->data() + first + 1;
  const char* end = payload->data() + second;
  auto [ptr, ec] = std::from_chars(begin, end, issued);
  // The number must fill the whole field: "12x" stops before end, and an empty field sets ec.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  // An age of exactly ttl_ still passes. Times up to 300 seconds ahead are accepted, so a server
  // whose clock runs slightly behind the issuer's can still read the cookie.
  if (now - issued > ttl_ || issued - now > 300) return std::nullopt;
  return Posted{static_cast<Kind>(k), payload->substr(second + 1), issued};
}

std::optional<SessionCookie::Posted> SessionCookie::fromHeader(Slot slot,
                                                               std::string_view cookieHeader,
                                                               std::int64_t now) const {
  const std::string_view wanted = name(slot);
  std::optional<Posted> best;
  std::size_t start = 0;
  while (start < cookieHeader.size()) {
    std::size_t end = cookieHeader.find(';', start);
    if (end == std::string_view::npos) end = cookieHeader.size();
    std::string_view pair = cookieHeader.substr(start, end - start);
    // Advanced before the checks, because the continue below would otherwise look at the same pair
    // forever.
    start = end + 1;
    while (!pair.empty() && (pair.front() == ' ' || pair.front() == '\t')) pair.remove_prefix(1);
    std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos || pair.substr(0, eq) != wanted) continue;
    std::string_view value = pair.substr(eq + 1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    auto posted = open(slot, value, now);
    // Times are whole seconds, so two can be equal; the one later in the header then wins.
    if (posted && (!best || posted->issuedAt >= best->issuedAt)) best = std::move(posted);
  }
  return best;
}

// Max-Age uses the same ttl_ that open enforces, so the client drops the cookie at about the time
// the server would refuse it.
std::string SessionCookie::setCookie(Slot slot, const std::string& value) const {
  return std::string(name(slot)) + "=" + value + "; Max-Age=" + std::to_string(ttl_) +
         "; Path=/; HttpOnly; SameSite=Lax";
}

}  // namespace fairserver
