// The install by packaging kind: an app image replaced in place, a Debian package through the
// package tool (with and without the password prompt), a zip bundle unpacked first, and packages
// that this installation does not take. The package tools are stand-in scripts that record their
// arguments and the package they were given.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/plugins/updater/install.h"
#include "updater_fixture.h"

namespace {

using platform::BundleType;
using platform::UpdaterErrorKind;
using update_testing::read_file;
using update_testing::write_file;

// Hands packages from memory to update_install and checks which file or tool they end up in.
// release() skips the check and fills an Update by hand from built settings, with a valid
// signature, so that a test gets as far as the packaging step. tool() writes shell scripts whose
// .args and .got files the tests read back. hook_calls_ counts the runs of the before-exit hook:
// installing must leave it alone, and update_before_restart is the separate, later step that may
// run it. bytes_of only views its string, which has to outlive the call.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class UpdaterInstall : public UpdaterServerTest {
 protected:
  /// A stand-in tool: records its arguments and a copy of its last argument, then exits with `status`.
  std::string tool(const std::string& name, int status) {
    const std::string path = work_.file(name);
    // The empty loop leaves the final argument in "last". The package is copied while the tool
    // runs, so the test does not depend on that file still being there later. Arguments are
    // appended from run to run, whereas the copy is overwritten.
    write_file(path,
               "#!/bin/sh\n"
               "echo \"$@\" >> '" +
                   work_.file(name + ".args") +
                   "'\n"
                   "for last; do :; done\n"
                   "cp \"$last\" '" +
                   work_.file(name + ".got") +
                   "'\n"
                   "exit " +
                   std::to_string(status) + "\n",
               true);
    return path;
  }

  /// A release of `package`, signed for 1.3.0, for an installation of `kind`.
  platform::Update release(const std::string& package, std::optional<BundleType> kind,
                           platform::InstallTools tools = {}) {
    // The endpoint only has to satisfy the build, which refuses a configuration without an https
    // one.
    auto c = config({"https://127.0.0.1/latest.json"});
    c.bundle_type = kind;
    c.install_tools = std::move(tools);
    auto b = builder(std::move(c));
    // The hook travels inside the settings and points at this fixture, so the update must not be
    // used after the test object is gone.
    b.on_before_exit = [this] { ++hook_calls_; };
    auto u = platform::updater_build(std::move(b));
    EXPECT_TRUE(u);
    platform::Update update;
    update.settings = u->settings;
    update.version = "1.3.0";
    update.current_version = "0.8.4";
    // The signed version equals the announced one; otherwise the install would stop at the
    // signature and never look at the packaging.
    update.signature = put_signed("package", package, "timestamp:1\tversion:1.3.0");
    return update;
  }

  // Builds the archive with Python's zipfile. Names are pasted into single-quoted Python text and
  // into a file name, so they must be free of quotes, backslashes and slashes. Each call rewrites
  // bundle.zip and returns its bytes.
  std::string zip_of(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n";
    for (const auto& [name, content] : files) {
      const std::string path = work_.file("zip-" + name);
      write_file(path, content);
      script += "z.write('" + path + "','" + name + "')\n";
    }
    script += "z.close()\n";
    const std::string out = work_.file("bundle.zip");
    const auto r = update_testing::run_command({update_testing::python_program(), "-c", script, out});
    EXPECT_EQ(r.status, 0) << r.output;
    return read_file(out);
  }

  int hook_calls_ = 0;
  // The literal is split because a hex escape takes every hex digit that follows: in one piece,
  // the E of ELF would be read as part of the number.
  const std::string old_program_ =
      "\x7f"
      "ELF old program";
  const std::string app_image_ = std::string(
                                     "\x7f"
                                     "ELF new app image ") +
                                 std::string(5000, 'a');
  const std::string deb_ =
      std::string("!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n") +
      std::string(3000, 'd');
};

TEST_F(UpdaterInstall, AnAppImageReplacesTheProgramInPlace) {
  const std::string target = work_.file("brovanite");
  write_file(target, old_program_, true);
  ASSERT_TRUE(platform::update_install(release(app_image_, BundleType::AppImage), bytes_of(app_image_)));
  EXPECT_EQ(read_file(target), app_image_);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask drops the file type and keeps the permission bits. Without the execute bits the
  // program could not be started again.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // The program replaces its own file and restarts itself: its host is not stopped here, so it
  // hears of the restart (or of a failure).
  EXPECT_EQ(hook_calls_, 0);
  // Calling release() again rewrites the package and its signature under the same names, so the
  // file count below still holds.
  platform::update_before_restart(release(app_image_, BundleType::AppImage));
  EXPECT_EQ(hook_calls_, 0);
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work_.path()), {}),
            3);  // program, package, .minisig
}

TEST_F(UpdaterInstall, ADebianPackageGoesThroughThePackageTool) {
  platform::InstallTools root;
  root.dpkg_install = {tool("dpkg", 0), "-i"};
  root.as_root = true;
  ASSERT_TRUE(platform::update_install(release(deb_, BundleType::Deb, root), bytes_of(deb_)));
  EXPECT_EQ(read_file(work_.file("dpkg.got")), deb_);
  EXPECT_TRUE(read_file(work_.file("dpkg.args")).starts_with("-i /"));
  // The host is stopped only once the package is in, right before the restart.
  EXPECT_EQ(hook_calls_, 0);
  // Unlike for an app image, this step runs the hook for a Debian package.
  platform::update_before_restart(release(deb_, BundleType::Deb, root));
  EXPECT_EQ(hook_calls_, 1);

  // Not root: through the password prompt, which runs the tool.
  platform::InstallTools user;
  user.elevate = {tool("pkexec", 0)};
  user.dpkg_install = {"dpkg", "-i"};
  user.as_root = false;
  ASSERT_TRUE(platform::update_install(release(deb_, BundleType::Deb, user), bytes_of(deb_)));
  EXPECT_TRUE(read_file(work_.file("pkexec.args")).starts_with("dpkg -i /"));
  EXPECT_EQ(read_file(work_.file("pkexec.got")), deb_);
}

TEST_F(UpdaterInstall, PromptAndToolFailuresAreTheirOwnKinds) {
  struct Case {
    int prompt_status;
    int tool_status;
    bool as_root;
    UpdaterErrorKind kind;
  };
  // pkexec itself exits with 126 when the prompt is dismissed and with 127 when authorization
  // fails, so these two count as failed elevation. Any other failure, such as 1, is taken as the
  // tool's own status passed through. In the last row the tool runs directly as root and its 2 is
  // reported the same way.
  for (const Case& c : {Case{126, 0, false, UpdaterErrorKind::ElevationFailed},
                        Case{127, 0, false, UpdaterErrorKind::ElevationFailed},
                        Case{1, 0, false, UpdaterErrorKind::DebPackageFailed},
                        Case{0, 2, true, UpdaterErrorKind::DebPackageFailed}}) {
    platform::InstallTools tools;
    tools.elevate = {tool("prompt", c.prompt_status)};
    tools.dpkg_install = {tool("dpkg", c.tool_status), "-i"};
    tools.as_root = c.as_root;
    auto r = platform::update_install(release(deb_, BundleType::Deb, tools), bytes_of(deb_));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, c.kind) << r.error().message;
  }
  // A prompt program that cannot be started at all counts as failed elevation too, not as a failed
  // package.
  platform::InstallTools missing;
  missing.elevate = {work_.file("no-such-prompt")};
  missing.as_root = false;
  auto r = platform::update_install(release(deb_, BundleType::Deb, missing), bytes_of(deb_));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, UpdaterErrorKind::ElevationFailed);
  // A failed install never stops the host: it has to hear why.
  EXPECT_EQ(hook_calls_, 0);
}

TEST_F(UpdaterInstall, AZipBundleIsUnpackedFirst) {
  platform::InstallTools tools;
  tools.dpkg_install = {tool("dpkg", 0), "-i"};
  tools.as_root = true;
  // The README comes first, so the package has to be searched for rather than taken as the first
  // entry. The signature covers the zip as a whole, not the package inside it.
  const std::string zip = zip_of({{"README.txt", "hello"}, {"brovanite_1.3.0_amd64.deb", deb_}});
  ASSERT_TRUE(platform::update_install(release(zip, BundleType::Deb, tools), bytes_of(zip)));
  EXPECT_EQ(read_file(work_.file("dpkg.got")), deb_);

  // The same path for an app image: the program becomes the unpacked image, not the archive.
  const std::string image_zip = zip_of({{"Brovanite.AppImage", app_image_}});
  write_file(work_.file("brovanite"), old_program_, true);
  ASSERT_TRUE(platform::update_install(release(image_zip, BundleType::AppImage), bytes_of(image_zip)));
  EXPECT_EQ(read_file(work_.file("brovanite")), app_image_);
}

TEST_F(UpdaterInstall, PackagesThisInstallationDoesNotTakeAreRefusedBeforeTheHook) {
  write_file(work_.file("brovanite"), old_program_, true);
  const std::string no_deb = zip_of({{"README.txt", "hello"}});
  struct Case {
    std::string package;
    std::optional<BundleType> kind;
    UpdaterErrorKind error;
  };
  // The first two rows pair a good package with the wrong kind. The "PK" row has the four
  // signature bytes of a zip and seven more, but no archive behind them. A Debian package is
  // refused for Msi, and without a known kind there is no installation to update, which is an
  // error of its own.
  for (const Case& c :
       {Case{app_image_, BundleType::Deb, UpdaterErrorKind::PackageFormatInvalid},
        Case{deb_, BundleType::AppImage, UpdaterErrorKind::PackageFormatInvalid},
        Case{"plain text", BundleType::Deb, UpdaterErrorKind::PackageFormatInvalid},
        Case{no_deb, BundleType::Deb, UpdaterErrorKind::PackageFormatInvalid},
        Case{std::string("PK\x03\x04 broken", 11), BundleType::Deb, UpdaterErrorKind::PackageFormatInvalid},
        Case{deb_, BundleType::Msi, UpdaterErrorKind::PackageFormatInvalid},
        Case{deb_, std::nullopt, UpdaterErrorKind::NotInstalled}}) {
    auto r = platform::update_install(release(c.package, c.kind), bytes_of(c.package));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, c.error) << r.error().message;
  }
  EXPECT_EQ(hook_calls_, 0);
  // The app image row would have replaced this file, so unchanged content shows that the refusal
  // came before any write.
  EXPECT_EQ(read_file(work_.file("brovanite")), old_program_);
}

TEST_F(UpdaterInstall, TheSignatureIsCheckedAgain) {
  write_file(work_.file("brovanite"), old_program_, true);
  auto update = release(app_image_, BundleType::AppImage);
  std::string tampered = app_image_;
  // The length and the ELF start stay the same, so only the signature can refuse it. The bytes are
  // passed separately from the update, which is why the install verifies them itself.
  tampered.back() = 'b';
  auto r = platform::update_install(update, bytes_of(tampered));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, UpdaterErrorKind::SignatureCheckFailed);
  EXPECT_EQ(hook_calls_, 0);
  EXPECT_EQ(read_file(work_.file("brovanite")), old_program_);
}

TEST_F(UpdaterInstall, AProgramThatCannotBeReplacedLeavesItAsItWas) {
  auto c = config({"https://127.0.0.1/latest.json"});
  c.bundle_type = BundleType::AppImage;
  // The parent folder does not exist, so no new program can be written there. The update is built
  // by hand because release() offers no way to set this path.
  c.executable_path = work_.file("no-such-folder/brovanite");
  auto u = platform::updater_build(builder(std::move(c)));
  ASSERT_TRUE(u);
  platform::Update update;
  update.settings = u->settings;
  update.version = "1.3.0";
  update.signature = put_signed("package", app_image_, "version:1.3.0");
  auto r = platform::update_install(update, bytes_of(app_image_));
  ASSERT_FALSE(r);
  // An error of the file system, as opposed to one of format or signature: the package itself was
  // accepted.
  EXPECT_EQ(r.error().kind, UpdaterErrorKind::Io);
}

}  // namespace
