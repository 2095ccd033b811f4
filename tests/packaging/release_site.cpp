/*
 * Sets up a signed-release site on the loopback address by driving openssl,
 * update-ca-certificates, python3 and minisign. A certificate authority made in the test's folder
 * signs the server's certificate, and its own certificate is put in the system store for clients
 * to accept. The server then starts with that certificate and reports its port through its log.
 * Releases are signed separately, and keys and signatures come back as base64 text. Files stay in
 * the caller's temporary folder, which must outlive the server.
 */
#include "tests/packaging/release_site.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <utility>
#include <vector>

namespace package_testing {
namespace {

// update-ca-certificates runs c_rehash and friends from the system folders.
const EnvChanges kSystemPath = {{"PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"}};

// Runs while root_ is being initialised, so the folder exists before the server process starts.
std::string make_site(const TempDir& dir) {
  std::filesystem::create_directories(dir.file("site/downloads/brovanite"));
  return dir.file("site");
}

}  // namespace

std::optional<TestPki> make_pki(const TempDir& dir, const std::string& name, std::string& log) {
  const TestPki pki{dir.file("ca.pem"), dir.file("server.pem"), dir.file("server.key")};
  // The address goes into subjectAltName, where TLS clients look for it; the subject's common name
  // is just a label.
  write_file(dir.file("server.ext"), "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n");
  // The order matters: the first step makes the CA key and certificate, the second the server's
  // key and request, and the third signs that request with the CA key.
  const std::vector<std::vector<std::string>> steps = {
      {"openssl",
       "req",
       "-x509",
       "-newkey",
       "ec",
       "-pkeyopt",
       "ec_paramgen_curve:prime256v1",
       "-nodes",
       "-keyout",
       dir.file("ca.key"),
       "-out",
       pki.ca_file,
       "-days",
       "1",
       "-subj",
       "/CN=" + name + " CA",
       "-addext",
       "basicConstraints=critical,CA:TRUE,pathlen:0",
       "-addext",
       "keyUsage=critical,keyCertSign,cRLSign",
       "-addext",
       "nameConstraints=critical,permitted;IP:127.0.0.1/255.255.255.255"},
      {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
       pki.key_file, "-out", dir.file("server.csr"), "-subj", "/CN=" + name + " server"},
      {"openssl", "x509", "-req", "-in", dir.file("server.csr"), "-CA", pki.ca_file, "-CAkey",
       dir.file("ca.key"), "-CAcreateserial", "-out", pki.cert_file, "-days", "1", "-extfile",
       dir.file("server.ext")},
  };
  for (const auto& step : steps) {
    const Outcome o = run(step);
    if (o.status != 0) {
      // The log is written on failure alone, and the remaining steps are skipped because they need
      // the files of this one.
      log = o.output;
      return std::nullopt;
    }
  }
  return pki;
}

SystemTrust::SystemTrust(const std::string& ca_file, std::string trust_file)
    : trust_file_(std::move(trust_file)) {
  write_file(trust_file_, read_file(ca_file));
  // The outcome is kept rather than checked, so the test must look at refreshed() before relying
  // on the CA.
  refreshed_ = run({"update-ca-certificates"}, kSystemPath);
}

SystemTrust::~SystemTrust() {
  // The file must go before the refresh, which rebuilds the store from the files it finds.
  std::remove(trust_file_.c_str());
  // --fresh: a plain run rewrites the bundle but leaves the certificate's links behind.
  run({"update-ca-certificates", "--fresh"}, kSystemPath);
}

ReleaseServer::ReleaseServer(const TestPki& pki, const TempDir& dir)
    : root_(make_site(dir)),
      log_(dir.file("server.log")),
      requests_(dir.file("requests.log")),
      process_({"python3", BROVANITE_RELEASE_SERVER, pki.cert_file, pki.key_file, root_},
               environment_with({}), log_) {
  // Waiting ends with a port, with the server's exit or after 30 seconds; in the last two cases
  // port_ keeps its initial 0.
  wait_until(
      [&] {
        // The first line of digits; anything else the interpreter may write is passed over.
        std::istringstream out(read_file(log_));
        for (std::string line; std::getline(out, line);) {
          // Accepts a line such as "8443" but not "port 8443".
          if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
            port_ = std::atoi(line.c_str());
            return true;
          }
        }
        return !process_.running();
      },
      30s);
}

std::optional<SigningKey> make_signing_key(const TempDir& dir, std::string& log) {
  SigningKey key{dir.file("release.key"), dir.file("release.pub"), {}};
  const Outcome made = run({"minisign", "-G", "-W", "-f", "-p", key.public_file, "-s", key.secret_file});
  if (made.status != 0) {
    log = made.output;
    return std::nullopt;
  }
  // Encodes the whole key file, not just its key line; -w0 keeps the result on one line.
  key.public_base64 = trim(run({"base64", "-w0", key.public_file}).output);
  return key;
}

std::optional<std::string> sign_release(const SigningKey& key, const std::string& file,
                                        const std::string& version, std::string& log) {
  // For "app.deb" and version 1.2.0 the text ends in "file:app.deb", a tab and "version:1.2.0";
  // the folder is left out. As minisign's trusted comment it is covered by the signature.
  const std::string comment = "timestamp:" + std::to_string(std::time(nullptr)) +
                              "\tfile:" + std::filesystem::path(file).filename().string() +
                              "\tversion:" + version;
  const Outcome signed_ =
      run({"minisign", "-S", "-s", key.secret_file, "-m", file, "-x", file + ".minisig", "-t", comment});
  if (signed_.status != 0) {
    log = signed_.output;
    return std::nullopt;
  }
  return trim(run({"base64", "-w0", file + ".minisig"}).output);
}

}  // namespace package_testing
