// The updater's transfer module as the programs carry it: this test links only what a program
// links, so the module is loaded from the copy this program carries, on the first use and not
// before; and the shell's programs do not name the module's libraries for the dynamic loader.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/plugins/updater/module.h"
#include "platform/plugins/updater/updater.h"

namespace {

std::string maps() {
  std::ifstream in("/proc/self/maps");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buf{};
  while (std::fgets(buf.data(), buf.size(), pipe)) out += buf.data();
  ::pclose(pipe);
  return out;
}

constexpr std::array<const char*, 4> kLateLibraries = {"libcurl", "libsodium", "libzip", "libnotify"};

TEST(UpdaterModule, IsLoadedOnFirstUseAndRunsTheTransfer) {
  for (const char* lib : kLateLibraries) EXPECT_EQ(maps().find(lib), std::string::npos) << lib << " at start";

  platform::UpdaterConfig config;
  config.endpoints = {"https://127.0.0.1:9/latest.json"};  // nothing listens on the discard port
  config.bundle_type = platform::BundleType::Deb;
  auto updater = platform::updater_build(
      platform::updater_builder_new("Brovanite", *platform::semver_parse("0.8.4"), config));
  ASSERT_TRUE(updater) << updater.error().message;
  const auto r = platform::updater_check(*updater);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, platform::UpdaterErrorKind::HttpFailure) << r.error().message;

  const std::string loaded = maps();
  EXPECT_NE(loaded.find("memfd:brovanite-updater"), std::string::npos) << loaded;
  EXPECT_NE(loaded.find("libcurl"), std::string::npos);
  EXPECT_NE(loaded.find("libsodium"), std::string::npos);
  auto again = platform::updater_module();
  ASSERT_TRUE(again);
  auto first = platform::updater_module();
  ASSERT_TRUE(first);
  EXPECT_EQ(*again, *first);
}

TEST(UpdaterModule, TheShellsProgramsLeaveItsLibrariesToIt) {
  for (const char* program : {BROVANITE_HEADLESS_PROGRAM, BROVANITE_GTK_PROGRAM}) {
    if (std::string(program).empty()) continue;
    const std::string needed = command_output(std::string("readelf -d '") + program + "'");
    ASSERT_NE(needed.find("(NEEDED)"), std::string::npos) << program << ": " << needed;
    for (const char* lib : kLateLibraries)
      EXPECT_EQ(needed.find(lib), std::string::npos) << program << " needs " << lib;
  }
}

}  // namespace
