// Where the host program and its folders are: in a development tree named by BROVANITE_DEV_ROOT
// (with BROVANITE_HOST_BIN naming another host program), or installed beside the shell.
#pragma once

#include <optional>
#include <string>

#include "platform/base/result.h"

namespace brovanite {

/// The shell project's folder in a development tree (root/desktop/<folder>/resources/remote).
inline constexpr const char* kShellProjectFolder = "brovanite";
/// The host program installed beside the shell.
inline constexpr const char* kInstalledHostName = "brovanite-host";

struct HostPaths {
  std::string host_exe;
  /// The host's page files; given to the host as BROVANITE_UI_DIR.
  std::string ui_dir;
  /// Present only when that folder exists; given to the host as BROVANITE_REMOTE_DIR.
  std::optional<std::string> remote_dir;
};

/// The development layout under `root` (any text, also empty: the paths are then relative).
/// `host_bin` replaces root/host/target/debug/dm-host when given. Only ui/dist/browser/index.html
/// and the remote folder are looked at; a missing host program shows when it is started.
HostPaths dev_host_paths(const std::string& root, const std::optional<std::string>& host_bin);

/// The installed layout for the running executable at `exe_path`: the host beside it, the page
/// files under the resource folder (the executable's folder). Fails with "no executable folder"
/// when the path has no parent.
platform::Result<HostPaths> installed_host_paths(const std::string& exe_path);

/// The development layout whenever BROVANITE_DEV_ROOT is set (to anything), else the installed
/// layout of the running executable (failing with the system's text when its path is unreadable).
platform::Result<HostPaths> locate_host();

}  // namespace brovanite
