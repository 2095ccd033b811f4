/*
 * Works out the paths the host is started with, from either a development root or the running
 * executable's folder. The environment picks the layout, and both layouts fill the same struct, so
 * the start code need not know which one applied. The host program itself is not checked here.
 */
#include "src/main/host_paths.h"

#include "platform/base/env.h"
#include "platform/base/files.h"

namespace brovanite {

using platform::path_join;

HostPaths dev_host_paths(const std::string& root, const std::optional<std::string>& host_bin) {
  HostPaths paths;
  const std::string web = path_join(root, "ui/dist/browser");
  paths.host_exe = host_bin ? *host_bin : path_join(root, "host/target/debug/dm-host");
  // The built pages are used only once their index.html exists; for root "/w" that is
  // /w/ui/dist/browser, otherwise /w/ui.
  paths.ui_dir = platform::fs_metadata(path_join(web, "index.html")) ? web : path_join(root, "ui");
  std::string remote =
      path_join(path_join(path_join(root, "desktop"), kShellProjectFolder), "resources/remote");
  // Left unset when the folder is absent, and host_environment then omits BROVANITE_REMOTE_DIR.
  if (platform::path_is_dir(remote)) paths.remote_dir = std::move(remote);
  return paths;
}

platform::Result<HostPaths> installed_host_paths(const std::string& exe_path) {
  std::optional<std::string> folder = platform::path_parent(exe_path);
  if (!folder) return platform::fail("no executable folder");
  HostPaths paths;
  // For /opt/b/shell this gives /opt/b/brovanite-host.
  paths.host_exe = path_join(*folder, kInstalledHostName);
  // The framework's resource folder is the executable's own folder on this system.
  const std::string& resources = *folder;
  paths.ui_dir = path_join(resources, "ui");
  std::string remote = path_join(resources, "remote");
  if (platform::path_is_dir(remote)) paths.remote_dir = std::move(remote);
  return paths;
}

platform::Result<HostPaths> locate_host() {
  if (std::optional<std::string> root = platform::env_var_os("BROVANITE_DEV_ROOT")) {
    // BROVANITE_HOST_BIN is read only on this branch, so it cannot redirect an installed shell.
    return dev_host_paths(*root, platform::env_var_os("BROVANITE_HOST_BIN"));
  }
  platform::Result<std::string> exe = platform::current_exe_path();
  if (!exe) return std::unexpected(exe.error());
  return installed_host_paths(*exe);
}

}  // namespace brovanite
