// The plugins the process entry registers, in their order.
#include <gtest/gtest.h>

#include <cstdlib>

#include "src/main/assembly.h"
#include "src/main/page_policy.h"

namespace brovanite {
namespace {

std::vector<std::string> plugin_names() {
  std::vector<std::string> names;
  for (const auto& p : shell_plugins()) names.push_back(p.name);
  return names;
}

TEST(Assembly, PluginOrderAndTheSingleInstanceSwitch) {
  const std::vector<std::string> rest{"notification", "deep-link", "opener",
                                      "dialog",       "updater",   "dunmoral-speech"};
  std::vector<std::string> with_single{"single-instance"};
  with_single.insert(with_single.end(), rest.begin(), rest.end());

  ::setenv("BROVANITE_NO_SINGLE_INSTANCE", "1", 1);
  EXPECT_EQ(plugin_names(), rest);
  for (const char* value : {"0", " 1", "1 ", "", "11", "true", "\xff"}) {
    ::setenv("BROVANITE_NO_SINGLE_INSTANCE", value, 1);
    EXPECT_EQ(plugin_names(), with_single) << "value '" << value << "'";
  }
  ::unsetenv("BROVANITE_NO_SINGLE_INSTANCE");
  EXPECT_EQ(plugin_names(), with_single);
}

TEST(PagePolicy, OnlyTheMicrophoneIsGrantedWithoutAsking) {
  platform::Window any;
  EXPECT_EQ(on_permission_request(any, platform::PermissionKind::Microphone),
            platform::PermissionDecision::Allow);
  for (auto kind : {platform::PermissionKind::Camera, platform::PermissionKind::MicrophoneAndCamera,
                    platform::PermissionKind::Geolocation, platform::PermissionKind::Notifications,
                    platform::PermissionKind::Other}) {
    EXPECT_EQ(on_permission_request(any, kind), platform::PermissionDecision::Default);
  }
}

}  // namespace
}  // namespace brovanite
