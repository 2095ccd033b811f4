/*
 * Runs outside programs as child processes and turns the files they write into certificates,
 * minisign signatures and a running HTTPS server. Programs that finish go through run_command,
 * which collects their output in a temporary file; must turns a non-zero status into an exception.
 * The server is started separately: its constructor needs the certificate from test_pki first,
 * then learns the port from the child's standard output. A thread copies the child's standard
 * error until the destructor ends the child.
 */
#include "update_testkit.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <stdexcept>

#include "platform/base/line_reader.h"
#include "platform/plugins/updater/base64.h"

extern char** environ;

namespace update_testing {

// Needs at least one element: argv[0] names the program. A failed start leaves status at -1, which
// no exit status or signal number produces.
CommandResult run_command(const std::vector<std::string>& argv) {
  TempDir dir;
  const std::string out = dir.file("output");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // A file, unlike a pipe, cannot fill up and block the child while this process sits in waitpid.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // File actions run in the order they were added, so descriptor 1 must be opened before it is
  // duplicated. Sharing one open file keeps both streams from overwriting each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // posix_spawnp wants mutable char pointers; they point into this copy, which must outlive the
  // call.
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  CommandResult result;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    result.output = "cannot start " + argv[0];
    return result;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The shell's convention: a child killed by SIGKILL (9) gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.output = read_file(out);
  return result;
}

std::string python_program() {
  // Debian's interpreter starts several times faster than a version-manager shim found in PATH.
  return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

namespace {

void must(const std::vector<std::string>& argv) {
  const auto r = run_command(argv);
  if (r.status != 0) throw std::runtime_error(argv[0] + " failed: " + r.output);
}

}  // namespace

const TestPki& test_pki() {
  static TempDir dir;
  static TestPki pki;
  static std::once_flag once;
  // If a command throws, call_once leaves the flag unset and the next caller tries again.
  std::call_once(once, [] {
    pki.ca_file = dir.file("ca.pem");
    pki.cert_file = dir.file("server.pem");
    pki.key_file = dir.file("server.key");
    const std::string ca_key = dir.file("ca.key");
    const std::string csr = dir.file("server.csr");
    const std::string ext = dir.file("server.ext");
    // openssl x509 does not copy extensions from a request by default, so they come from this
    // file. Clients match the IP entry when they connect to 127.0.0.1.
    write_file(ext,
               "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
               "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n");
    must({"openssl",
          "req",
          "-x509",
          "-newkey",
          "ec",
          "-pkeyopt",
          "ec_paramgen_curve:prime256v1",
          "-nodes",
          "-keyout",
          ca_key,
          "-out",
          pki.ca_file,
          "-days",
          "2",
          "-subj",
          "/CN=Brovanite Test CA",
          "-addext",
          "basicConstraints=critical,CA:TRUE",
          "-addext",
          "keyUsage=critical,keyCertSign,cRLSign"});
    must({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
          pki.key_file, "-out", csr, "-subj", "/CN=127.0.0.1"});
    // Comes last because it reads the CA pair, the request and the extension file made above.
    must({"openssl", "x509", "-req", "-in", csr, "-CA", pki.ca_file, "-CAkey", ca_key, "-CAcreateserial",
          "-out", pki.cert_file, "-days", "2", "-extfile", ext});
  });
  return pki;
}

SigningKey::SigningKey() {
  must({"minisign", "-G", "-W", "-f", "-p", dir_.file("key.pub"), "-s", dir_.file("key.sec")});
}

// Encodes the whole file, not just its key line.
std::string SigningKey::pubkey_base64() const {
  return platform::base64_encode(read_file(dir_.file("key.pub")));
}

std::string SigningKey::signature_file_text(const std::string& file,
                                            std::optional<std::string> trusted_comment, bool legacy) const {
  // The signature lands beside the signed file, so that folder must be writable.
  const std::string sig = file + ".minisig";
  std::vector<std::string> argv = {"minisign", "-S", "-s", dir_.file("key.sec"), "-m", file, "-x", sig};
  if (legacy) argv.push_back("-l");
  if (trusted_comment) {
    argv.push_back("-t");
    argv.push_back(*trusted_comment);
  }
  must(argv);
  return read_file(sig);
}

std::string SigningKey::sign(const std::string& file, std::optional<std::string> trusted_comment,
                             bool legacy) const {
  return platform::base64_encode(signature_file_text(file, std::move(trusted_comment), legacy));
}

TestServer::TestServer() {
  const TestPki& pki = test_pki();
  platform::ChildSpec spec;
  spec.program = python_program();
  spec.args = {BROVANITE_UPDATE_SERVER, pki.cert_file, pki.key_file, root_.path()};
  auto child = platform::child_spawn(spec);
  if (!child) throw std::runtime_error("cannot start the test server: " + child.error().message);
  child_.emplace(std::move(*child));
  platform::LineReader out(child_->take_stdout());
  // Blocks until the child prints a line, so a constructed server already has its port.
  auto line = out.next_line();
  if (!line || !*line) throw std::runtime_error("the test server printed no port");
  port_ = std::stoi(**line);
  // Draining the pipe keeps the server from blocking on a full one.
  stderr_pump_ = std::thread([fd = child_->take_stderr()]() mutable {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd.get(), buf, sizeof buf)) > 0) std::cerr.write(buf, n);
  });
}

// The kill must precede the join: the pump's read ends when the child's end of the pipe closes.
TestServer::~TestServer() {
  if (child_) {
    (void)child_->kill();
    (void)child_->wait();
  }
  if (stderr_pump_.joinable()) stderr_pump_.join();
}

std::string TestServer::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void TestServer::put(std::string_view name, std::string_view bytes) const {
  write_file(root_.file(name), bytes);
}

// Rereads the log on every call, so a caller waiting for an entry has to poll.
std::vector<std::string> TestServer::requests() const {
  return testing_support::lines_of(read_file(root_.file("requests.log")));
}

}  // namespace update_testing
