/*
 * Builds a small family of certificates with OpenSSL and writes them as PEM files. Both
 * constructors end in make(), which creates the CA first, because its name and key are needed to
 * sign the two server certificates that follow, and then makes one that signs itself. The CA's
 * private key stays in memory and is gone once make() returns. A failed key, signature or file
 * write throws out of the constructor.
 */
#include "tests/support/test_certificates.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace testsupport {

namespace {

// Reports the oldest entry in OpenSSL's error queue, so call it straight after the step that
// failed.
[[noreturn]] void fail(const std::string& what) {
  char text[256] = "";
  ERR_error_string_n(ERR_get_error(), text, sizeof text);
  throw std::runtime_error("TestCertificates: " + what + ": " + text);
}

struct KeyDeleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertDeleter {
  void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

Key makeKey() {
  Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) fail("key generation");
  return key;
}

void addExtension(X509* cert, X509V3_CTX& ctx, int nid, const char* value) {
  X509_EXTENSION* ext = X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value);
  if (!ext) fail(std::string("extension ") + value);
  // X509_add_ext stores a copy, so the extension made here is freed whether or not adding worked,
  // and before fail can throw.
  const int ok = X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
  if (!ok) fail(std::string("adding extension ") + value);
}

// A certificate for `key`, signed by `issuerKey` as `issuer` (null: self-signed).
Cert makeCert(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, bool ca,
              const char* altNames) {
  Cert cert(X509_new());
  if (!cert) fail("certificate");
  X509* x = cert.get();
  // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(x, 2);
  BIGNUM* serial = BN_new();
  if (!serial || !BN_rand(serial, 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) ||
      !BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(x))) {
    BN_free(serial);
    fail("serial number");
  }
  BN_free(serial);
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 2L * 24 * 3600);
  if (!X509_set_pubkey(x, key)) fail("public key");
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Fair tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // With no issuer the certificate names itself as issuer, matching the signature by its own key
  // below.
  X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);

  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
  if (ca) {
    addExtension(x, ctx, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(x, ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(x, ctx, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(x, ctx, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(x, ctx, NID_ext_key_usage, "serverAuth");
  }
  // Hashes the subject's public key, so X509_set_pubkey must have run. The authority identifier
  // below takes this value from the issuer, and the CA has one because it passed through here too.
  addExtension(x, ctx, NID_subject_key_identifier, "hash");
  if (issuer) addExtension(x, ctx, NID_authority_key_identifier, "keyid:always");
  if (altNames) addExtension(x, ctx, NID_subject_alt_name, altNames);
  // Signing comes last since the signature covers the names, dates, key and extensions set above.
  if (!X509_sign(x, issuerKey ? issuerKey : key, EVP_sha256())) fail("signing");
  return cert;
}

void writeCert(const std::filesystem::path& path, X509* cert) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("TestCertificates: cannot write " + path.string());
  const int ok = PEM_write_X509(f, cert);
  // fclose runs even if the PEM write failed, and its own result counts because buffered data may
  // fail only there.
  if (std::fclose(f) != 0 || !ok) fail("writing " + path.string());
}

void writeKey(const std::filesystem::path& path, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("TestCertificates: cannot write " + path.string());
  const int ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  if (std::fclose(f) != 0 || !ok) fail("writing " + path.string());
}

}  // namespace

// own_ is declared before folder_, so the temporary folder exists when its path is read.
TestCertificates::TestCertificates() : own_(std::make_unique<TempFolder>()), folder_(own_->path()) {
  make();
}

// own_ stays null here, so the files outlive this object.
TestCertificates::TestCertificates(const std::filesystem::path& folder) : folder_(folder) {
  make();
}

void TestCertificates::make() {
  const char* kLoopback = "IP:127.0.0.1,DNS:localhost";
  Key caKey = makeKey();
  Cert ca = makeCert("Fair Test CA", caKey.get(), nullptr, nullptr, true, nullptr);
  writeCert(caFile(), ca.get());

  Key serverKey = makeKey();
  Cert server = makeCert("127.0.0.1", serverKey.get(), ca.get(), caKey.get(), false, kLoopback);
  writeCert(serverCertFile(), server.get());
  writeKey(serverKeyFile(), serverKey.get());

  // Signed by the same CA as the server certificate above, so its chain verifies and just the host
  // name fails.
  Key otherKey = makeKey();
  Cert other =
      makeCert("other.invalid", otherKey.get(), ca.get(), caKey.get(), false, "DNS:other.invalid");
  writeCert(wrongHostCertFile(), other.get());
  writeKey(wrongHostKeyFile(), otherKey.get());

  Key selfKey = makeKey();
  Cert self = makeCert("127.0.0.1", selfKey.get(), nullptr, nullptr, false, kLoopback);
  writeCert(selfSignedCertFile(), self.get());
  writeKey(selfSignedKeyFile(), selfKey.get());
}

}  // namespace testsupport
