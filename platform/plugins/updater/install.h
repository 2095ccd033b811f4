// The install of a downloaded, verified package by the packaging kind of this copy, as a Linux user
// expects it:
// - app image: the new image is written beside the running one, made executable, and renamed over it;
// - Debian package: installed with `dpkg -i` (through `pkexec` when the program is not root);
// - RPM package: installed with `rpm -U` (the same way);
// - a zip bundle holding one of these is unpacked first.
// The install itself never stops the host: a failure of the package tool (a cancelled password
// prompt, a dpkg error) leaves a program whose host still hears why. Once a system package is in,
// `update_before_restart` runs the before-exit hook; an app image needs no hook, the program
// replaces its own file and its restart's exit stops the host.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/plugins/updater/updater.h"

namespace platform {

enum class PackageFormat { AppImage, Deb, Rpm, Zip };

/// The format the bytes are in, by their leading bytes: an ELF program (an app image), a Debian
/// package (an ar archive starting with "debian-binary"), an RPM package, a zip archive.
std::optional<PackageFormat> detect_package_format(std::span<const std::uint8_t> bytes);

/// The package inside a zip bundle: the first file in it whose format is `wanted`.
UpdaterResult<std::vector<std::uint8_t>> unpack_bundle(std::span<const std::uint8_t> zip,
                                                       PackageFormat wanted);

/// Verifies the package again, then installs it. Returns once the package is installed; the caller
/// restarts the program. An error leaves the old copy in place.
UpdaterResult<void> update_install(const Update& update, std::span<const std::uint8_t> package);

/// After a successful install, right before the restart: runs the before-exit hook when a package
/// tool installed a system package (its files replaced those the host runs from).
void update_before_restart(const Update& update);

/// The program file the restart after a successful install starts: the replaced image of an app
/// image; nothing (the executable recorded at start) for a system package.
std::optional<std::string> update_restart_program(const Update& update);

/// Runs a program with an argument vector (found in PATH when it has no "/"), its standard streams
/// those of this process; the exit status, or 128 plus the signal number.
Result<int> run_program(const std::vector<std::string>& argv);

}  // namespace platform
