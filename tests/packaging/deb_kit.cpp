/*
 * Drives dpkg and the packaging script for the tests and starts a shell in an environment cut off
 * from the user's own. A test first asks whether packaging can run here, then builds a package,
 * installs it through an object whose destructor purges it, and launches the shell with the words
 * of the installed desktop entry. The dpkg and script calls share one fixed PATH, so results do
 * not depend on the caller's.
 */
#include "tests/packaging/deb_kit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

namespace package_testing {
namespace {

// dpkg runs ldconfig and its maintainer scripts from the system folders.
constexpr const char* kSystemPath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// The name is pasted into shell text unquoted, so pass only plain program names. A shell is needed
// because "command" is built into it.
bool on_path(const std::string& program) {
  return run({"sh", "-c", "command -v " + program}, system_path()).status == 0;
}

}  // namespace

EnvChanges system_path() { return {{"PATH", kSystemPath}}; }

const TreePaths& tree() {
  static const TreePaths paths{BROVANITE_PKG_SOURCE_DIR, BROVANITE_PKG_BUILD_DIR, BROVANITE_PKG_VERSION};
  return paths;
}

std::optional<std::string> packaging_unavailable() {
  if (::geteuid() != 0) return "the packaging tests install a system package and need root";
  if (!on_path("dpkg") || !on_path("dpkg-deb")) return "the packaging tests need dpkg";
  // An unknown package makes the query fail, which counts as free to install. "deinstall ok
  // config-files" also passes, while "install ok installed" blocks the tests.
  const Outcome known = run({"dpkg-query", "-W", "-f=${Status}", "brovanite"}, system_path());
  // A package removed before leaves only its record ("config-files"); anything else is an install.
  if (known.status == 0 && known.output.find("not-installed") == std::string::npos &&
      known.output.find("config-files") == std::string::npos) {
    return "a brovanite package is on this machine already (" + trim(known.output) +
           "); the packaging tests would replace and remove it (dpkg --purge brovanite to let them run)";
  }
  return std::nullopt;
}

std::optional<std::string> make_deb(const std::string& build_dir, const std::string& out_dir,
                                    std::string& log) {
  const Outcome made = run({tree().source + "/packaging/make-deb.sh", build_dir, out_dir}, system_path());
  log = made.output;
  if (made.status != 0) return std::nullopt;
  // The script's last line of output names the package: "building\n/tmp/out/a.deb\n" gives
  // "/tmp/out/a.deb". Output of a single line is taken whole.
  const std::string out = trim(made.output);
  const auto last = out.rfind('\n');
  std::string deb = last == std::string::npos ? out : out.substr(last + 1);
  if (!deb.ends_with(".deb") || !exists(deb)) return std::nullopt;
  return deb;
}

std::optional<std::string> installed_version() {
  // The tab separates status from version, so "install ok installed\t1.2.3" yields "1.2.3"; a
  // removed or half-installed package fails the prefix check.
  const Outcome q = run({"dpkg-query", "-W", "-f=${Status}\t${Version}", "brovanite"}, system_path());
  if (q.status != 0 || !q.output.starts_with("install ok installed\t")) return std::nullopt;
  return trim(q.output.substr(q.output.find('\t') + 1));
}

// A failed install does not throw; callers must check install() before relying on the package.
InstalledPackage::InstalledPackage(const std::string& deb) {
  install_ = run({"dpkg", "-i", deb}, system_path());
}

InstalledPackage::~InstalledPackage() {
  // Also after a failed or partial install: whatever dpkg knows of the package goes.
  run({"dpkg", "--purge", "brovanite"}, system_path());
}

// The environment must be complete before process_ is started. As the last member, process_ is
// also destroyed first, while the home folder with its log still exists.
ShellRun::ShellRun(const std::vector<std::string>& argv, const EnvChanges& extra, const Display& display)
    : home_("brovanite-shell") {
  const std::string runtime = home_.file("run");
  ::mkdir(runtime.c_str(), 0700);
  env_ = {
      {"PATH", kSystemPath},
      {"HOME", home_.path()},
      {"XDG_RUNTIME_DIR", runtime},
      {"XDG_CONFIG_HOME", home_.file(".config")},
      {"XDG_CACHE_HOME", home_.file(".cache")},
      {"XDG_DATA_HOME", home_.file(".local/share")},
      {"BROVANITE_DATA_DIR", home_.file("data")},
      // No session bus: nothing the shell needs uses one, and none is started that would outlive
      // the test.
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home_.file("no-bus")},
      {"NO_AT_BRIDGE", "1"},
  };
  // These could leak in from the session that runs the tests and change the shell's behaviour, so
  // they are listed without a value.
  for (const char* name :
       {"BROVANITE_DEV_ROOT", "BROVANITE_HOST_BIN", "BROVANITE_NO_SINGLE_INSTANCE", "BROVANITE_HIDDEN",
        "BROVANITE_SAVE_TO", "BROVANITE_PDF_TO", "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
        "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    env_.emplace_back(name, std::nullopt);
  }
  env_.insert(env_.end(), display.env().begin(), display.env().end());
  // The caller's entries come last so that a test can set a name cleared above, as with
  // BROVANITE_DEV_ROOT or https_proxy.
  env_.insert(env_.end(), extra.begin(), extra.end());
  process_.emplace(argv, environment_with(env_), home_.file("shell.log"));
}

// Words are split at white space only. "Exec=brovanite %u" gives "brovanite" and the link, or just
// "brovanite" when the link is empty; without an Exec line the result is empty.
std::vector<std::string> desktop_exec(const std::string& link) {
  std::istringstream entry(read_file(kDesktopEntry));
  std::string line;
  std::vector<std::string> words;
  while (std::getline(entry, line)) {
    if (!line.starts_with("Exec=")) continue;
    std::istringstream exec(line.substr(5));
    std::string word;
    while (exec >> word) {
      if (word == "%u") {
        if (!link.empty()) words.push_back(link);
      } else {
        words.push_back(word);
      }
    }
    // Only the first Exec line counts; later ones may belong to extra actions of the entry.
    break;
  }
  return words;
}

}  // namespace package_testing
