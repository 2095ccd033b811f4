// The Debian package of the build tree these tests belong to: the layout it installs, the desktop's
// registration of Brovanite as the brovanite:// handler, an installed shell that finds its host and
// takes a link from a second launch through the desktop entry, the build tree's own copy that stays
// unmarked, and a removal that leaves none of the package's files behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "tests/packaging/deb_kit.h"
#include "tests/packaging/host_probe.h"

namespace package_testing {
namespace {

using ::testing::HasSubstr;

constexpr const char* kNotInstalledMessage =
    "This Brovanite wasn't installed by its installer (a build folder): it doesn't update itself.";

// The installed copy checks for updates on its own; a proxy that refuses every connection keeps
// these runs off the network.
const EnvChanges kOffline = {{"https_proxy", "http://127.0.0.1:9"}, {"HTTPS_PROXY", "http://127.0.0.1:9"}};

class DebPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto reason = packaging_unavailable()) GTEST_SKIP() << *reason;
    std::string log;
    auto deb = make_deb(tree().build, out_.path(), log);
    ASSERT_TRUE(deb) << "make-deb.sh failed:\n" << log;
    deb_ = *deb;
  }

  std::string field(const std::string& name) const {
    return trim(run({"dpkg-deb", "-f", deb_, name}).output);
  }

  TempDir out_{"brovanite-deb"};
  std::string deb_;
};

std::string show_marker(const std::string& program) {
  return trim(run({tree().source + "/packaging/set-package-kind", program, "--show"}).output);
}

// The package names in a Depends field, without versions and alternatives' bars.
std::set<std::string> depended_packages(const std::string& depends) {
  std::set<std::string> names;
  std::string item;
  std::istringstream in(depends);
  while (std::getline(in, item, ',')) {
    std::istringstream alternatives(item);
    std::string alternative;
    while (std::getline(alternatives, alternative, '|')) {
      std::istringstream words(alternative);
      std::string name;
      if (words >> name) names.insert(name);
    }
  }
  return names;
}

// The packages that hold the shared libraries `program` names as its direct needs.
std::vector<std::pair<std::string, std::set<std::string>>> library_owners(const std::string& program) {
  std::vector<std::pair<std::string, std::set<std::string>>> owners;
  std::istringstream dynamic(run({"readelf", "-d", program}).output);
  std::string line;
  while (std::getline(dynamic, line)) {
    const auto open = line.find("(NEEDED)");
    if (open == std::string::npos) continue;
    const auto from = line.find('[');
    const auto to = line.find(']');
    if (from == std::string::npos || to == std::string::npos) continue;
    const std::string library = line.substr(from + 1, to - from - 1);
    std::set<std::string> packages;
    // Lines "package[:arch][, package...]: /path".
    std::istringstream found(run({"dpkg", "-S", "*/" + library}).output);
    std::string hit;
    while (std::getline(found, hit)) {
      const auto colon = hit.find(": /");
      if (colon == std::string::npos || !hit.ends_with("/" + library)) continue;
      std::istringstream names(hit.substr(0, colon));
      std::string package;
      while (std::getline(names, package, ',')) {
        package = trim(package);
        if (const auto arch = package.find(':'); arch != std::string::npos) package.resize(arch);
        packages.insert(package);
      }
    }
    owners.emplace_back(library, packages);
  }
  return owners;
}

TEST_F(DebPackage, InstallsOneProgramFolderALauncherTheDesktopEntryAndIconsAndRemovesEveryFile) {
  EXPECT_EQ(field("Package"), "brovanite");
  if (tree().version.find('-') == std::string::npos) {
    EXPECT_EQ(field("Version"), tree().version);
  }
  const std::string depends = field("Depends");
  EXPECT_THAT(depends, HasSubstr("libgtk-3-0"));
  EXPECT_THAT(depends, HasSubstr("libwebkit2gtk-4.1-0"));

  InstalledPackage package(deb_);
  ASSERT_EQ(package.install().status, 0) << package.install().output;

  // The shell and its host side by side, with the host's resource folder beside them.
  EXPECT_TRUE(is_executable_file(kInstalledShell));
  EXPECT_TRUE(is_executable_file(std::string(kProgramDir) + "/brovanite-host"));
  EXPECT_TRUE(std::filesystem::is_directory(std::string(kProgramDir) + "/ui"));
  std::error_code ec;
  EXPECT_EQ(std::filesystem::canonical(kLauncher, ec).string(), kInstalledShell) << ec.message();

  // Only the package's copy is marked; it is the one that updates itself.
  EXPECT_EQ(show_marker(kInstalledShell), "DEB");

  // Every library the two programs need comes from a package the package depends on.
  const auto declared = depended_packages(depends);
  for (const std::string& program :
       {std::string(kInstalledShell), std::string(kProgramDir) + "/brovanite-host"}) {
    for (const auto& [library, owners] : library_owners(program)) {
      bool covered = false;
      for (const auto& owner : owners) covered = covered || declared.contains(owner);
      EXPECT_TRUE(covered) << program << " needs " << library << " (from " << ::testing::PrintToString(owners)
                           << "), which Depends does not name: " << depends;
    }
  }

  // And what the shell loads once it needs it: the updater module it carries, and libnotify.
  for (const char* late : {"libcurl4", "libsodium23", "libzip4", "libnotify4"})
    EXPECT_TRUE(declared.contains(late)) << late << " is not in Depends: " << depends;

  const Outcome valid = run({"desktop-file-validate", kDesktopEntry});
  EXPECT_EQ(valid.status, 0) << valid.output;
  EXPECT_THAT(read_file(kDesktopEntry), HasSubstr("\nMimeType=x-scheme-handler/brovanite;\n"));
  // The class of the shell's windows, whatever file it was started through.
  EXPECT_THAT(read_file(kDesktopEntry), HasSubstr("\nStartupWMClass=Brovanite\n"));
  EXPECT_EQ(desktop_exec("brovanite://x"), (std::vector<std::string>{"brovanite", "brovanite://x"}));

  for (const auto& [folder, size] : {std::pair{"32x32", 32}, {"128x128", 128}, {"256x256", 256}}) {
    const std::string icon = std::string("/usr/share/icons/hicolor/") + folder + "/apps/brovanite.png";
    EXPECT_EQ(png_size(icon), (std::pair{size, size})) << icon;
  }

  // The system-wide registration, as a user without settings of their own sees it.
  TempDir home("brovanite-home");
  const EnvChanges clean_user = {{"HOME", home.path()},
                                 {"XDG_CONFIG_HOME", std::nullopt},
                                 {"XDG_DATA_HOME", std::nullopt},
                                 {"XDG_CONFIG_DIRS", std::nullopt},
                                 {"XDG_DATA_DIRS", std::nullopt},
                                 {"XDG_CURRENT_DESKTOP", std::nullopt},
                                 {"DE", std::nullopt}};
  auto handler = [&] {
    return trim(run({"xdg-mime", "query", "default", "x-scheme-handler/brovanite"}, clean_user).output);
  };
  EXPECT_EQ(handler(), "brovanite.desktop");

  std::vector<std::string> files;
  std::istringstream listed(run({"dpkg", "-L", "brovanite"}).output);
  for (std::string path; std::getline(listed, path);) {
    if (!path.empty() && path.front() == '/' &&
        !std::filesystem::is_directory(std::filesystem::symlink_status(path))) {
      files.push_back(path);
    }
  }
  EXPECT_THAT(files, ::testing::IsSupersetOf(
                         {std::string(kInstalledShell), std::string(kLauncher), std::string(kDesktopEntry)}));

  const Outcome removed = run({"dpkg", "-r", "brovanite"}, system_path());
  ASSERT_EQ(removed.status, 0) << removed.output;
  for (const auto& path : files) EXPECT_FALSE(exists(path)) << path << " is left after dpkg -r";
  EXPECT_FALSE(exists(kProgramDir));
  EXPECT_EQ(handler(), "") << "the desktop still names a handler for brovanite:// links";
}

TEST_F(DebPackage, InstalledShellRunsItsHostAndTakesALinkFromASecondLaunchThroughTheDesktopEntry) {
  InstalledPackage package(deb_);
  ASSERT_EQ(package.install().status, 0) << package.install().output;
  Display display;
  ASSERT_FALSE(display.env().empty()) << "no display for the shell (set DISPLAY or install Xvfb)";

  // Launched as the desktop launches it without a link.
  ShellRun shell(desktop_exec(""), kOffline, display);
  const auto host = wait_for_host(shell.process().pid(), "brovanite-host", std::nullopt, 60s);
  ASSERT_TRUE(host) << "the installed shell started no brovanite-host that listens:\n" << shell.log();

  std::vector<nlohmann::json> states;
  ASSERT_TRUE(wait_until([&] { return !(states = update_states(host->port)).empty(); }, 30s))
      << "the host heard no update state from the shell:\n"
      << shell.log();
  EXPECT_EQ(states.front().value("current", ""), tree().version);
  EXPECT_EQ(states.front().value("installable", false), true);
  EXPECT_TRUE(states.front().contains("why") && states.front()["why"].is_null()) << states.front().dump();

  TempDir second_dir("brovanite-second");
  Process second(desktop_exec("brovanite://space/abc"), environment_with(shell.env()),
                 second_dir.file("log"));
  ASSERT_TRUE(wait_until([&] { return !second.running(); }, 30s))
      << "the second launch did not hand its link over and end";
  EXPECT_EQ(second.status(), 0) << read_file(second_dir.file("log"));

  const std::string expected = R"(BV_SHELL {"front":"main","op":"open","url":"brovanite://space/abc"})";
  std::vector<std::string> lines;
  EXPECT_TRUE(wait_until(
      [&] {
        lines = shell_lines(host->port);
        return std::find(lines.begin(), lines.end(), expected) != lines.end();
      },
      30s))
      << "the running shell did not pass the link on; it wrote:\n"
      << ::testing::PrintToString(lines) << "\n"
      << shell.log();
  EXPECT_TRUE(shell.process().running());
}

TEST_F(DebPackage, BuildTreeCopyStaysUnmarkedAndRefusesToUpdateItself) {
  const std::string program = tree().build + "/brovanite";
  EXPECT_EQ(show_marker(program), "none");

  Display display;
  ASSERT_FALSE(display.env().empty()) << "no display for the shell (set DISPLAY or install Xvfb)";
  TempDir root("brovanite-dev-root");
  EnvChanges dev = kOffline;
  dev.emplace_back("BROVANITE_DEV_ROOT", root.path());
  dev.emplace_back("BROVANITE_HOST_BIN", tree().build + "/brovanite-example-host");
  ShellRun shell({program}, dev, display);
  // The command name holds the first 15 bytes of the file name.
  const auto host = wait_for_host(shell.process().pid(), "brovanite-examp", std::nullopt, 60s);
  ASSERT_TRUE(host) << shell.log();
  std::vector<nlohmann::json> states;
  ASSERT_TRUE(wait_until([&] { return !(states = update_states(host->port)).empty(); }, 30s)) << shell.log();
  EXPECT_EQ(states.front().value("installable", true), false);
  EXPECT_EQ(states.front().value("why", ""), kNotInstalledMessage);
}

}  // namespace
}  // namespace package_testing
