// An application on the headless backend with the updater plugin pointed at the local HTTPS
// server, the update record registered by the set-up step, and a stand-in host (`cat`) whose
// input is the shell's host link, so that every line the shell sends to the host can be read back.
#pragma once

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/json.h"
#include "platform/base/line_reader.h"
#include "platform/plugins/updater/plugin.h"
#include "src/link/sidecar.h"
#include "src/update/update_check.h"
#include "src/update/updates.h"
#include "tests/support/test_app.h"
#include "updater_fixture.h"

class UpdateAppTest : public UpdaterServerTest {
 protected:
  /// `kind` and `tools` stand in for the packaging kind and the package tools of the copy.
  void start_app(const std::string& manifest_path, std::optional<platform::BundleType> kind = std::nullopt,
                 platform::InstallTools tools = {}) {
    platform::AppBuilder builder;
    platform::UpdaterPluginOptions options;
    options.ca_file = update_testing::test_pki().ca_file;
    options.executable_path = work_.file("brovanite");
    options.bundle_type = kind;
    options.install_tools = std::move(tools);
    builder.add_plugin(platform::updater_plugin(options));
    sidecar_ = std::make_shared<brovanite::Sidecar>();
    builder.manage_shared(sidecar_);
    builder.set_setup([](const platform::AppHandle& app) -> platform::Status {
      brovanite::register_updates(app);
      return {};
    });
    platform::AppContext context;
    context.package.product_name = "Brovanite";
    context.package.package_version = *platform::semver_parse("0.8.4");
    context.config.plugin_settings["updater"] = {{"endpoints", {server().url(manifest_path)}},
                                                 {"pubkey", key().pubkey_base64()},
                                                 {"requireSignedVersion", true},
                                                 {"windows", {{"installMode", "passive"}}}};
    test_app_ = testing_support::TestApp::start(std::move(builder), std::move(context));
    ASSERT_TRUE(test_app_);
  }

  const platform::AppHandle& app() { return test_app_->app; }
  brovanite::Updates& updates() { return *brovanite::state_updates(app()); }
  platform::Json state() { return brovanite::update_snapshot(updates()); }

  /// Connects a stand-in host that echoes every line it gets.
  void connect_host() {
    platform::ChildSpec spec;
    spec.program = "cat";
    auto child = platform::child_spawn(spec);
    ASSERT_TRUE(child) << child.error().message;
    reader_ = std::thread([this, out = child->take_stdout()]() mutable {
      platform::LineReader lines(std::move(out));
      for (;;) {
        auto line = lines.next_line();
        if (!line || !*line) break;
        std::lock_guard lock(mu_);
        host_lines_.push_back(**line);
      }
    });
    std::lock_guard lock(sidecar_->mu);
    std::lock_guard pid_lock(sidecar_->pid_mu);
    sidecar_->pid = child->pid();
    sidecar_->child.emplace(std::move(*child));
  }

  std::vector<std::string> host_lines() {
    std::lock_guard lock(mu_);
    return host_lines_;
  }

  /// The "update" objects the host received, in order.
  std::vector<platform::Json> host_updates() {
    std::vector<platform::Json> out;
    for (const auto& line : host_lines()) {
      auto message = platform::Json::parse(line.substr(std::string("BV_SHELL ").size()));
      if (message.value("op", "") == "update") out.push_back(message.at("update"));
    }
    return out;
  }

  bool host_connected() {
    std::lock_guard lock(sidecar_->mu);
    return sidecar_->child.has_value();
  }

  /// The host's "update-check" with short limits: the state after a check.
  platform::Json check() {
    return brovanite::check_for_update(brovanite::make_updater(app(), short_timeouts()), updates());
  }

  /// Short limits, so that stalled requests fail within a second.
  static brovanite::UpdateTimeouts short_timeouts() {
    brovanite::UpdateTimeouts t;
    t.request = std::chrono::seconds(20);
    t.read = std::chrono::seconds(1);
    return t;
  }

  void TearDown() override {
    if (sidecar_) {
      std::lock_guard lock(sidecar_->mu);
      if (sidecar_->child) {
        sidecar_->child->close_stdin();
        (void)sidecar_->child->wait();
        sidecar_->child.reset();
      }
    }
    if (reader_.joinable()) reader_.join();
    test_app_.reset();
  }

  std::unique_ptr<testing_support::TestApp> test_app_;
  std::shared_ptr<brovanite::Sidecar> sidecar_;
  std::thread reader_;
  std::mutex mu_;
  std::vector<std::string> host_lines_;
};
