// The update site of the app-image end-to-end test, as a user's copy meets it: a local HTTPS
// server whose certificate comes from a test CA that the system trusts for as long as the test
// runs, and releases signed with a minisign key made at test time.
#pragma once

#include <optional>
#include <string>

#include "tests/packaging/package_kit.h"

namespace appimage_testing {

using package_testing::TempDir;

/// A test CA, allowed to vouch for 127.0.0.1 alone (a name constraint), and the server's
/// certificate from it; made with the openssl program.
struct TestPki {
  std::string ca_file, cert_file, key_file;
};

/// Makes the CA and the server certificate in `dir`; nothing, with openssl's output in `log`, when
/// openssl fails.
std::optional<TestPki> make_pki(const TempDir& dir, std::string& log);

/// The shell trusts what the system trusts, so the test CA joins the system's store for as long as
/// the object lives. Its file name is fixed, so that a run that was killed is cleaned up by the
/// next one.
class SystemTrust {
 public:
  static constexpr const char* kFile = "/usr/local/share/ca-certificates/brovanite-appimage-test-ca.crt";

  explicit SystemTrust(const std::string& ca_file);
  ~SystemTrust();
  SystemTrust(const SystemTrust&) = delete;
  SystemTrust& operator=(const SystemTrust&) = delete;
  const package_testing::Outcome& refreshed() const { return refreshed_; }

 private:
  package_testing::Outcome refreshed_;
};

/// The release server (tests/packaging/release_server.py) on a free port of 127.0.0.1, serving
/// the site folder under `dir` (releases go to folder()) until the object goes.
class ReleaseServer {
 public:
  ReleaseServer(const TestPki& pki, const TempDir& dir);
  /// 0 when the server did not start (see log()).
  int port() const { return port_; }
  /// The address the copy's build settings name: "127.0.0.1:PORT".
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  /// Where the files of https://host()/downloads/brovanite/ live.
  std::string folder() const { return root_ + "/downloads/brovanite"; }
  std::string url_base() const { return "https://" + host() + "/downloads/brovanite"; }
  /// The paths asked for so far, one a line.
  std::string requests() const { return package_testing::read_file(requests_); }
  std::string log() const { return package_testing::read_file(log_); }

 private:
  std::string root_;
  std::string log_, requests_;
  package_testing::Process process_;
  int port_ = 0;
};

/// A minisign key pair made without a password.
struct SigningKey {
  std::string secret_file, public_file;
  std::string public_base64;  // the public-key file in base64, as BROVANITE_UPDATE_PUBKEY takes it
};
std::optional<SigningKey> make_signing_key(const TempDir& dir, std::string& log);

/// Signs `file` into `file`.minisig with the release convention's trusted comment
/// "timestamp:...<TAB>file:...<TAB>version:VERSION"; the signature file's base64 (as the manifest
/// carries it), or nothing with minisign's output in `log`.
std::optional<std::string> sign_release(const SigningKey& key, const std::string& file,
                                        const std::string& version, std::string& log);

}  // namespace appimage_testing
