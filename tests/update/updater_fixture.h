// A test fixture with one local HTTPS server and one signing key for the whole suite, and an
// updater pointed at that server with short time limits.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/plugins/updater/release.h"
#include "platform/plugins/updater/updater.h"
#include "update_testkit.h"

class UpdaterServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<update_testing::TestServer>();
    key_ = std::make_unique<update_testing::SigningKey>();
  }
  static void TearDownTestSuite() {
    server_.reset();
    key_.reset();
  }

  static update_testing::TestServer& server() { return *server_; }
  static update_testing::SigningKey& key() { return *key_; }

  /// Puts a package file on the server and answers its signature (base64 of the minisign file).
  std::string put_signed(const std::string& name, const std::string& bytes,
                         std::optional<std::string> comment) {
    const std::string path = work_.file(name);
    update_testing::write_file(path, bytes);
    server().put(name, bytes);
    return key().sign(path, std::move(comment));
  }

  /// A manifest for `version` whose entry `platform` points at `url` with `signature`.
  static std::string manifest(const std::string& version, const std::string& platform, const std::string& url,
                              const std::string& signature) {
    platform::Json m = {{"version", version},
                        {"notes", "Notes of " + version},
                        {"pub_date", "2025-01-02T03:04:05Z"},
                        {"platforms", {{platform, {{"url", url}, {"signature", signature}}}}}};
    return m.dump();
  }

  platform::UpdaterConfig config(std::vector<std::string> endpoints) {
    platform::UpdaterConfig c;
    c.endpoints = std::move(endpoints);
    c.pubkey = key().pubkey_base64();
    c.require_signed_version = true;
    c.ca_file = update_testing::test_pki().ca_file;
    c.bundle_type = platform::BundleType::Deb;
    c.executable_path = work_.file("brovanite");
    return c;
  }

  platform::UpdaterBuilder builder(platform::UpdaterConfig c, const char* current = "0.8.4") {
    auto b = platform::updater_builder_new("Brovanite", *platform::semver_parse(current), std::move(c));
    b.timeout = std::chrono::seconds(20);
    b.configure_client = [this](platform::HttpClientConfig cc) {
      cc.read_timeout = read_timeout_;
      return cc;
    };
    return b;
  }

  platform::Updater updater(std::vector<std::string> endpoints, const char* current = "0.8.4") {
    auto u = platform::updater_build(builder(config(std::move(endpoints)), current));
    EXPECT_TRUE(u) << u.error().message;
    return *u;
  }

  std::chrono::milliseconds read_timeout_{std::chrono::seconds(1)};
  update_testing::TempDir work_;

 private:
  static std::unique_ptr<update_testing::TestServer> server_;
  static std::unique_ptr<update_testing::SigningKey> key_;
};
