/*
 * Installs an update package that has passed its signature check. install_package drives the work:
 * it verifies the bytes, derives the wanted format from this copy's packaging kind, unpacks a zip
 * bundle if that is what came, and hands the payload to one of two installers. One renames a new
 * image over the program's file, the other passes a temporary file to the system's package tool
 * through run_program. Both are reached only after the signature and format checks, and failures
 * travel back as error values.
 */
#include "platform/plugins/updater/install.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/base/files.h"
#include "platform/plugins/updater/module.h"
#include "platform/plugins/updater/release.h"

extern char** environ;

namespace platform {
namespace {

// The words are made to fit into error sentences. The return after the switch covers only a value
// outside the enumeration.
std::string_view format_name(PackageFormat f) {
  switch (f) {
    case PackageFormat::AppImage:
      return "app image";
    case PackageFormat::Deb:
      return "Debian package";
    case PackageFormat::Rpm:
      return "RPM package";
    case PackageFormat::Zip:
      return "zip bundle";
  }
  return "";
}

// Msi and Nsis are Windows installers, so they have no format here and install_package reports
// them as not installable. Without a default label, a compiler can warn when a new kind is not
// handled.
std::optional<PackageFormat> format_for(BundleType type) {
  switch (type) {
    case BundleType::AppImage:
      return PackageFormat::AppImage;
    case BundleType::Deb:
      return PackageFormat::Deb;
    case BundleType::Rpm:
      return PackageFormat::Rpm;
    case BundleType::Msi:
    case BundleType::Nsis:
      return std::nullopt;
  }
  return std::nullopt;
}

// The size is compared first so that memcmp never reads past the end of a short or empty input.
bool starts_with(std::span<const std::uint8_t> bytes, std::string_view magic) {
  return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

// Reads errno, so call it straight after the failing system call, before any cleanup that could
// overwrite it.
std::unexpected<UpdaterError> io_error(std::string what) {
  return updater_fail(UpdaterErrorKind::Io, what + ": " + os_error_text(errno));
}

// write may take fewer bytes than it was offered, hence the loop: of 10 bytes, a first call that
// takes 4 leaves done at 4, and the next offers the 6 from there. An empty span succeeds without a
// call.
UpdaterResult<void> write_fd(int fd, std::span<const std::uint8_t> bytes, const std::string& path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return io_error("the update could not be written to " + path);
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// The new image is completed under a temporary name in the target's own folder, because rename
// replaces a file in one step only within one file system. Until that rename the target is
// untouched, and each error path after the temporary file exists removes it.
UpdaterResult<void> install_app_image(const Update& update, std::span<const std::uint8_t> image) {
  const std::string& target = update.settings->executable_path;
  const std::string dir = path_parent(target).value_or(".");
  // mkostemp overwrites the six X characters in place, so they must stay at the end of the name,
  // and temp afterwards holds the real name that rename and unlink need.
  std::string temp = path_join(dir.empty() ? "." : dir, "." + path_file_name(target) + ".update-XXXXXX");
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd) return io_error("the update could not be written beside " + target);
  auto written = write_fd(fd.get(), image, temp);
  // mkostemp creates the file readable and writable by its owner only, so the execute bits have to
  // be added. The fsync comes before the rename so that a crash cannot leave the program's name on
  // data that never reached the disk. After a failed write both are skipped and the first error is
  // kept.
  if (written && (::fchmod(fd.get(), 0755) != 0 || ::fsync(fd.get()) != 0)) {
    written = io_error("the update could not be written to " + temp);
  }
  // Linux refuses to execute a file that is still open for writing, so the descriptor goes before
  // the image takes the program's name.
  fd.reset();
  if (!written) {
    ::unlink(temp.c_str());
    return written;
  }
  // No before-exit hook: no installer takes over here. The running program and its host go on
  // from the old image (its inode, or its mount) until the restart, whose exit stops the host, so
  // the host still learns that the program restarts, or why the update failed.
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    // The error is built before unlink, which may change errno.
    auto error = io_error("the update could not replace " + target);
    ::unlink(temp.c_str());
    return error;
  }
  return {};
}

// Expects Deb or Rpm; anything but Deb is handled as an RPM package. install_package keeps to this
// by sending app images to the other installer.
UpdaterResult<void> install_system_package(const Update& update, std::span<const std::uint8_t> package,
                                           PackageFormat format) {
  const InstallTools& tools = update.settings->builder.config.install_tools;
  const bool deb = format == PackageFormat::Deb;
  std::string dir = path_join(temp_dir(), "brovanite-update-XXXXXX");
  if (!::mkdtemp(dir.data())) return io_error("no folder for the update could be made in " + temp_dir());
  const std::string file = path_join(dir, deb ? "brovanite-update.deb" : "brovanite-update.rpm");
  // Runs on every return below. It holds references, so it must be declared after both strings,
  // which then outlive it. The file goes first because rmdir removes only an empty folder.
  struct Cleanup {
    const std::string& dir;
    const std::string& file;
    ~Cleanup() {
      ::unlink(file.c_str());
      ::rmdir(dir.c_str());
    }
  } cleanup{dir, file};

  // O_EXCL makes the open fail when the name already exists, rather than write into an existing
  // file or through a link.
  Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!fd) return io_error("the update could not be written to " + file);
  if (auto w = write_fd(fd.get(), package, file); !w) return w;
  fd.reset();

  // A configured as_root overrides the effective user id. Without root the elevation words come
  // first: with pkexec as the prefix and "dpkg -i" as the tool, the arguments become pkexec, dpkg,
  // -i and the file's path.
  const bool as_root = tools.as_root.value_or(::geteuid() == 0);
  std::vector<std::string> argv;
  if (!as_root) argv = tools.elevate;
  const auto& tool = deb ? tools.dpkg_install : tools.rpm_install;
  argv.insert(argv.end(), tool.begin(), tool.end());
  argv.push_back(file);

  // The host stays connected while the tool runs: when it fails, the program runs on and the host
  // hears why. It is stopped only once the package is in (update_before_restart).
  const auto status = run_program(argv);
  const std::string tool_text = tool.empty() ? std::string("the package tool") : tool.front();
  if (!status) {
    if (!as_root) {
      return updater_fail(UpdaterErrorKind::ElevationFailed,
                          "the system's password prompt could not be started: " + status.error().message);
    }
    return updater_fail(UpdaterErrorKind::Io, tool_text + " could not be started: " + status.error().message);
  }
  if (*status == 0) return {};
  // pkexec answers 126 when the user dismissed its prompt and 127 when authentication failed or
  // was refused.
  if (!as_root && (*status == 126 || *status == 127)) {
    return updater_fail(
        UpdaterErrorKind::ElevationFailed,
        "the system's password prompt was cancelled or failed (status " + std::to_string(*status) + ")");
  }
  // As root, 126 and 127 also end up here, since no prompt was involved. A tool killed by signal 9
  // shows as status 137, the way run_program encodes it.
  const std::string message = tool_text + " ended with status " + std::to_string(*status);
  return updater_fail(deb ? UpdaterErrorKind::DebPackageFailed : UpdaterErrorKind::PackageInstallFailed,
                      message);
}

}  // namespace

// Input that is empty or matches no signature gives nothing. The ELF literal is split in two
// because "E" is a hex digit and would otherwise be read as part of the \x7f escape.
std::optional<PackageFormat> detect_package_format(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes,
                  "\x7f"
                  "ELF"))
    return PackageFormat::AppImage;
  if (starts_with(bytes, "!<arch>\ndebian-binary")) return PackageFormat::Deb;
  if (starts_with(bytes, "\xed\xab\xee\xdb")) return PackageFormat::Rpm;
  if (starts_with(bytes, "PK\x03\x04")) return PackageFormat::Zip;
  return std::nullopt;
}

UpdaterResult<std::vector<std::uint8_t>> unpack_bundle(std::span<const std::uint8_t> zip,
                                                       PackageFormat wanted) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer. The archive reads from the caller's bytes, which
  // must stay in place until it is closed.
  zip_source_t* source = zip_source_buffer_create(zip.data(), zip.size(), 0, &error);
  if (!source) {
    zip_error_fini(&error);
    return updater_fail(UpdaterErrorKind::Io, "the zip bundle could not be opened");
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!archive) {
    // zip_open_from_source takes over the source only when it succeeds; after a failure it still
    // has to be freed here. The error text is copied before zip_error_fini releases it.
    zip_source_free(source);
    const std::string detail = zip_error_strerror(&error);
    zip_error_fini(&error);
    return updater_fail(UpdaterErrorKind::PackageFormatInvalid,
                        "the update is not a readable zip bundle: " + detail);
  }
  zip_error_fini(&error);
  // zip_discard closes the archive without writing anything back, and frees the source with it, on
  // every return below.
  std::unique_ptr<zip_t, void (*)(zip_t*)> closer(archive, zip_discard);

  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    const auto index = static_cast<zip_uint64_t>(i);
    if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) continue;
    const std::string_view name(st.name);
    // A name ending in "/" is a folder entry and has no contents to test.
    if (name.empty() || name.back() == '/') continue;
    zip_file_t* entry = zip_fopen_index(archive, index, 0);
    // An entry that cannot be opened is passed over, whereas one that fails while being read ends
    // the whole search with an error.
    if (!entry) continue;
    std::vector<std::uint8_t> data;
    // The size stated in the archive only serves to reserve memory. If that much cannot be had,
    // the vector simply grows as data arrives.
    if (st.valid & ZIP_STAT_SIZE) {
      try {
        data.reserve(static_cast<std::size_t>(st.size));
      } catch (const std::exception&) {
      }
    }
    std::uint8_t buf[65536];
    zip_int64_t n;
    bool ok = true;
    while ((n = zip_fread(entry, buf, sizeof buf)) > 0) data.insert(data.end(), buf, buf + n);
    if (n < 0) ok = false;
    zip_fclose(entry);
    if (!ok)
      return updater_fail(UpdaterErrorKind::PackageFormatInvalid,
                          "the zip bundle's file " + std::string(name) + " is damaged");
    // The contents decide, not the file name, so each earlier entry is read in full and dropped
    // when its leading bytes do not match.
    if (detect_package_format(data) == wanted) return data;
  }
  return updater_fail(UpdaterErrorKind::PackageFormatInvalid,
                      "the zip bundle holds no " + std::string(format_name(wanted)));
}

// Verification comes before the bytes are examined in any way. The signature covers the package as
// downloaded, so for a bundle it covers the zip and thereby the file inside it.
UpdaterResult<void> install_package(const Update& update, std::span<const std::uint8_t> package) {
  if (auto verified = update_signature_verify(update, package); !verified) return verified;
  const auto kind = update.settings->bundle_type;
  if (!kind) {
    return updater_fail(UpdaterErrorKind::NotInstalled,
                        "this copy was not installed from a package, so it cannot install one");
  }
  const auto wanted = format_for(*kind);
  if (!wanted) {
    return updater_fail(UpdaterErrorKind::PackageFormatInvalid,
                        "this copy's kind of package cannot be installed on this system");
  }
  std::span<const std::uint8_t> payload = package;
  // Declared outside the branch because payload may point into it until the installer returns.
  std::vector<std::uint8_t> unpacked;
  const auto format = detect_package_format(package);
  if (format == PackageFormat::Zip) {
    auto inner = unpack_bundle(package, *wanted);
    if (!inner) return std::unexpected(std::move(inner.error()));
    unpacked = std::move(*inner);
    payload = unpacked;
  } else if (format != wanted) {
    // An unknown format also lands here, as an empty optional never equals the wanted one. A
    // Debian package offered to an RPM copy is refused with both names in the message.
    const std::string found =
        format ? std::string(format_name(*format)) : std::string("file of unknown format");
    return updater_fail(
        UpdaterErrorKind::PackageFormatInvalid,
        "the update is a " + found + ", but this copy takes a " + std::string(format_name(*wanted)));
  }
  if (*wanted == PackageFormat::AppImage) return install_app_image(update, payload);
  return install_system_package(update, payload, *wanted);
}

// Blocks until the program has ended. A nonzero exit status is a normal result; errors are kept
// for a program that could not be started or waited for.
Result<int> run_program(const std::vector<std::string>& argv) {
  if (argv.empty()) return fail("no program to run");
  std::vector<char*> args;
  // The spawn call wants writable char pointers, so they point into this copy, which must not
  // change until the call is done.
  std::vector<std::string> copy = argv;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  // The package tools run with the system's own PATH: dpkg needs the sbin folders (ldconfig,
  // start-stop-daemon), and a root install must not pick up programs from the user's PATH.
  std::vector<std::string> env_text;
  for (char** e = environ; e && *e; ++e) {
    if (std::string_view(*e).starts_with("PATH=")) continue;
    env_text.emplace_back(*e);
  }
  env_text.emplace_back("PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");
  // Pointers are taken only once env_text is complete, since a growing vector moves its strings.
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), envp.data());
  // posix_spawnp returns its error number instead of setting errno.
  if (rc != 0) return fail(os_error_text(rc));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // A signal can interrupt the wait; trying again still collects the child's status.
    if (errno != EINTR) return fail(os_error_text(errno));
  }
  // An exit with 3 gives 3, and a death by signal 15 gives 143.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

}  // namespace platform
