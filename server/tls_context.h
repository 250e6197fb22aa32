#pragma once
// The HTTPS side: an OpenSSL server context from a certificate and key in PEM files, and the demo
// certificate that the server makes for itself when asked to.
#include <filesystem>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace fairserver {

class TlsContext {
 public:
  // Throws std::runtime_error with OpenSSL's reason when the files cannot be used.
  TlsContext(const std::filesystem::path& certFile, const std::filesystem::path& keyFile);
  ~TlsContext();
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;

  SSL_CTX* get() const { return ctx_; }

  struct Files {
    std::filesystem::path cert;
    std::filesystem::path key;
    bool created = false;
  };
  // "cert.pem" and "key.pem" in `dir`: a self-signed certificate for 127.0.0.1 and localhost,
  // made on the first call and reused afterwards. Safe when several processes start at once.
  static Files ensureSelfSigned(const std::filesystem::path& dir);

  // The last OpenSSL error of this thread as text (empty when there is none).
  static std::string lastError();

 private:
  SSL_CTX* ctx_ = nullptr;
};

}  // namespace fairserver
