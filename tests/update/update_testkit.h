// What the update tests and the update benchmark share: temporary folders, a test CA with a
// certificate for 127.0.0.1 (made with the openssl program), minisign key pairs and signatures
// (made with the minisign program), and the local HTTPS server of update_server.py.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/base/process.h"
#include "tests/support/test_files.h"

namespace update_testing {

// The temporary folders and whole-file reads and writes of every test kit.
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

struct CommandResult {
  int status = -1;
  std::string output;  // standard output and error together
};

/// The python3 interpreter to run the test scripts with.
std::string python_program();

/// Runs a program (argument vector, looked up in PATH) and waits for it.
CommandResult run_command(const std::vector<std::string>& argv);

/// The test CA and the server's certificate, made once per process.
struct TestPki {
  std::string ca_file;
  std::string cert_file;
  std::string key_file;
};
const TestPki& test_pki();

/// A minisign key pair without password.
class SigningKey {
 public:
  SigningKey();
  /// Base64 of the public-key file, as the updater's "pubkey" setting holds it.
  std::string pubkey_base64() const;
  /// The minisign public-key file.
  std::string public_key_file() const { return dir_.file("key.pub"); }
  /// Signs `file` (prehashed, or legacy) and answers the base64 of the signature file.
  /// No trusted comment: minisign's default, which names no version.
  std::string sign(const std::string& file, std::optional<std::string> trusted_comment,
                   bool legacy = false) const;
  std::string signature_file_text(const std::string& file, std::optional<std::string> trusted_comment,
                                  bool legacy = false) const;

 private:
  TempDir dir_;
};

/// The local HTTPS server, started on a free port; its files live in `root()`.
class TestServer {
 public:
  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return port_; }
  const std::string& root() const { return root_.path(); }
  /// "https://127.0.0.1:PORT" followed by `path`.
  std::string url(std::string_view path) const;
  void put(std::string_view name, std::string_view bytes) const;
  /// "PATH<TAB>ACCEPT" for every request so far.
  std::vector<std::string> requests() const;

 private:
  TempDir root_;
  std::optional<platform::Child> child_;
  std::thread stderr_pump_;
  int port_ = 0;
};

}  // namespace update_testing
