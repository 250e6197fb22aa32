#pragma once
// Certificates for HTTPS tests, made fresh (EC P-256 keys, valid from an hour ago for two days)
// as PEM files in a folder:
// - a CA ("Fair Test CA") and a server certificate it signed for IP 127.0.0.1 and DNS localhost:
//   trusted by a client that adds the CA file;
// - a certificate it signed for another host name only ("other.invalid"): refused by host name
//   verification;
// - a self-signed server certificate for 127.0.0.1 / localhost: refused by any client.
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/temp_folder.h"

namespace testsupport {

class TestCertificates {
 public:
  // Writes the files into a temporary folder of its own, removed on destruction.
  TestCertificates();
  // Writes the files into `folder`, which must exist.
  explicit TestCertificates(const std::filesystem::path& folder);

  std::string caFile() const { return file("ca.pem"); }
  std::string serverCertFile() const { return file("server.pem"); }
  std::string serverKeyFile() const { return file("server.key"); }
  std::string wrongHostCertFile() const { return file("wrong-host.pem"); }
  std::string wrongHostKeyFile() const { return file("wrong-host.key"); }
  std::string selfSignedCertFile() const { return file("self-signed.pem"); }
  std::string selfSignedKeyFile() const { return file("self-signed.key"); }

 private:
  void make();
  std::string file(const char* name) const { return (folder_ / name).string(); }

  std::unique_ptr<TempFolder> own_;
  std::filesystem::path folder_;
};

}  // namespace testsupport
