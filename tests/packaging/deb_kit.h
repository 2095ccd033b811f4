// What both packaging tests share: whether they can run here, the package build, an installed
// package that is removed again whatever the test's outcome, and a desktop shell run in a home
// folder of its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/packaging/package_kit.h"

namespace package_testing {

/// Paths fixed when the tests were built.
struct TreePaths {
  std::string source;   // the repository
  std::string build;    // the build tree these tests belong to
  std::string version;  // its BROVANITE_APP_VERSION
};
const TreePaths& tree();

/// Where the installed layout puts things.
inline constexpr const char* kProgramDir = "/usr/lib/brovanite";
inline constexpr const char* kInstalledShell = "/usr/lib/brovanite/brovanite";
inline constexpr const char* kLauncher = "/usr/bin/brovanite";
inline constexpr const char* kDesktopEntry = "/usr/share/applications/brovanite.desktop";

/// A PATH that holds the system's tools, as dpkg needs it for its maintainer scripts.
EnvChanges system_path();

/// Why the packaging tests cannot run here, when they cannot: they install a system package, so
/// they need root and dpkg, and they leave alone a machine that has Brovanite installed already.
std::optional<std::string> packaging_unavailable();

/// Builds the package of `build_dir` into `out_dir` with packaging/make-deb.sh; the .deb's path, or
/// nothing (with the script's output in `log`).
std::optional<std::string> make_deb(const std::string& build_dir, const std::string& out_dir,
                                    std::string& log);

/// The package's version as dpkg has it installed; nothing when it is not installed.
std::optional<std::string> installed_version();

/// Installs a package with dpkg on construction and purges it again when the object goes.
class InstalledPackage {
 public:
  explicit InstalledPackage(const std::string& deb);
  ~InstalledPackage();
  InstalledPackage(const InstalledPackage&) = delete;
  InstalledPackage& operator=(const InstalledPackage&) = delete;
  const Outcome& install() const { return install_; }

 private:
  Outcome install_;
};

/// A desktop shell started for a test: its own home, data and runtime folders (so its single
/// instance and saved windows are its own), the display, no session bus, and a PATH that holds
/// the system's tools (the updater runs dpkg).
class ShellRun {
 public:
  ShellRun(const std::vector<std::string>& argv, const EnvChanges& extra, const Display& display);
  Process& process() { return *process_; }
  /// The shell's environment, for a second launch into the same session.
  const EnvChanges& env() const { return env_; }
  std::string log() const { return read_file(home_.file("shell.log")); }

 private:
  TempDir home_;
  EnvChanges env_;
  std::optional<Process> process_;
};

/// The words of the installed desktop entry's Exec line, with "%u" replaced by `link` (or left
/// out when `link` is empty).
std::vector<std::string> desktop_exec(const std::string& link);

}  // namespace package_testing
