// The update site of the self-update end-to-end tests, as an installed copy meets it: a local HTTPS
// server whose certificate comes from a test CA that the system trusts for as long as the test
// runs, and releases signed with a minisign key made at test time. Each test names its own CA and
// its own file in the system's store.
#pragma once

#include <optional>
#include <string>

#include "tests/packaging/package_kit.h"

namespace package_testing {

/// A test CA, allowed to vouch for 127.0.0.1 alone (a name constraint), and the server's
/// certificate from it; made with the openssl program.
struct TestPki {
  std::string ca_file, cert_file, key_file;
};

/// Makes the CA and the server certificate in `dir`, named "`name` CA" and "`name` server"; nothing,
/// with openssl's output in `log`, when openssl fails.
std::optional<TestPki> make_pki(const TempDir& dir, const std::string& name, std::string& log);

/// The shell trusts what the system trusts, so the test CA joins the system's store as
/// `trust_file` for as long as the object lives. A test keeps that name fixed, so that a run that
/// was killed is cleaned up by the next one.
class SystemTrust {
 public:
  SystemTrust(const std::string& ca_file, std::string trust_file);
  ~SystemTrust();
  SystemTrust(const SystemTrust&) = delete;
  SystemTrust& operator=(const SystemTrust&) = delete;
  const Outcome& refreshed() const { return refreshed_; }

 private:
  std::string trust_file_;
  Outcome refreshed_;
};

/// The release server (release_server.py, whose path the test program defines as
/// BROVANITE_RELEASE_SERVER) on a free port of 127.0.0.1, serving the site folder under `dir`
/// (releases go to folder()) until the object goes.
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
  std::string requests() const { return read_file(requests_); }
  std::string log() const { return read_file(log_); }

 private:
  std::string root_;
  std::string log_, requests_;
  Process process_;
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

}  // namespace package_testing
