/*
 * Loads a PEM certificate and key into an OpenSSL server context and can create a self-signed pair
 * on disk first. ensureSelfSigned locks the directory, lets makeSelfSigned build the pair when a
 * file is missing, and returns paths that the constructor can load. OpenSSL keeps its errors in a
 * queue per thread; fail drains it through lastError into the exception text, and the constructor
 * clears it beforehand so that older errors do not show up there.
 */
#include "server/tls_context.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace fairserver {
namespace {

template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

[[noreturn]] void fail(const std::string& what) {
  std::string reason = TlsContext::lastError();
  throw std::runtime_error(what + (reason.empty() ? "" : ": " + reason));
}

void addExtension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
  ExtPtr ext(X509V3_EXT_conf_nid(nullptr, ctx, nid, value));
  if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) fail("cannot add a certificate extension");
}

// Writes `write(FILE*)` to `path` through a temporary file and a rename, with mode `mode`.
template <typename Write>
void writeAtomically(const std::filesystem::path& path, mode_t mode, Write&& write) {
  // The temporary file lies beside the target, so the rename stays inside one file system and
  // replaces the target in one step.
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) throw std::runtime_error("cannot write " + tmp.string());
  FILE* f = ::fdopen(fd, "w");
  if (f == nullptr) {
    ::close(fd);
    throw std::runtime_error("cannot write " + tmp.string());
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  bool ok = write(f) && std::fflush(f) == 0 && ::fsync(fd) == 0;
  // fclose stands first so that it runs after a failed write too; it also closes fd.
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    fail("cannot write " + path.string());
  }
}

void makeSelfSigned(const std::filesystem::path& certFile, const std::filesystem::path& keyFile) {
  PkeyPtr key(EVP_EC_gen("P-256"));
  if (!key) fail("cannot make a key");
  X509Ptr cert(X509_new());
  if (!cert) fail("cannot make a certificate");
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) fail("no random bytes");
  // Clearing the top bit keeps the serial positive within 16 bytes: a first byte of 0xFF becomes
  // 0x7F.
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 825L * 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("fair-server demo"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is its own issuer. The "hash" value below is computed from its public key, so
  // X509_set_pubkey has to come before.
  X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
  addExtension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:TRUE");
  addExtension(cert.get(), &ctx, NID_subject_key_identifier, "hash");
  addExtension(cert.get(), &ctx, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  // The signature covers the fields set above, so a later change to them would invalidate it.
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) fail("cannot sign the certificate");

  // The key first: a certificate file only ever exists next to its key.
  writeAtomically(keyFile, 0600, [&](FILE* f) {
    return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  });
  writeAtomically(certFile, 0644, [&](FILE* f) { return PEM_write_X509(f, cert.get()) == 1; });
}

}  // namespace

// Takes the queued errors oldest first and removes them, so a second call in a row returns empty
// text.
std::string TlsContext::lastError() {
  std::string text;
  while (unsigned long code = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    if (!text.empty()) text += "; ";
    text += buffer;
  }
  return text;
}

TlsContext::TlsContext(const std::filesystem::path& certFile,
                       const std::filesystem::path& keyFile) {
  ERR_clear_error();
  ctx_ = SSL_CTX_new(TLS_server_method());
  if (ctx_ == nullptr) fail("cannot make a TLS context");
  SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
  SSL_CTX_set_options(ctx_, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
  // SSL_write may return after part of the data, and a retry may pass the same bytes from another
  // address.
  SSL_CTX_set_mode(ctx_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  if (SSL_CTX_use_certificate_chain_file(ctx_, certFile.c_str()) != 1) {
    // The destructor does not run when a constructor throws, so the context is freed here.
    SSL_CTX_free(ctx_);
    ctx_ = nullptr;
    fail("cannot use the TLS certificate " + certFile.string());
  }
  if (SSL_CTX_use_PrivateKey_file(ctx_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(ctx_) != 1) {
    SSL_CTX_free(ctx_);
    ctx_ = nullptr;
    fail("cannot use the TLS key " + keyFile.string());
  }
}

TlsContext::~TlsContext() {
  SSL_CTX_free(ctx_);
}

TlsContext::Files TlsContext::ensureSelfSigned(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  Files files{dir / "cert.pem", dir / "key.pem", false};
  // The certificate is renamed into place last, so finding both files means a finished pair and
  // the lock can be skipped.
  if (std::filesystem::exists(files.cert) && std::filesystem::exists(files.key)) return files;

  std::filesystem::path lockFile = dir / ".lock";
  int lock = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) throw std::runtime_error("cannot create files in " + dir.string());
  ::flock(lock, LOCK_EX);
  try {
    // Another process may have made the pair while this one waited for the lock; created then
    // stays false.
    if (!std::filesystem::exists(files.cert) || !std::filesystem::exists(files.key)) {
      makeSelfSigned(files.cert, files.key);
      files.created = true;
    }
  } catch (...) {
    ::close(lock);
    throw;
  }
  ::close(lock);
  return files;
}

}  // namespace fairserver
