// The updater's transfer module: the release check, the package download and its verification,
// and the install, with everything they need of curl, libsodium and libzip. It is built as a
// shared library of its own and carried inside the program file, and loaded only when an update
// check first needs it, so that a start of the program does not pay for those libraries.
// Programs that link the module's code directly (tests, benchmarks) use it without loading.
//
// updater_check, update_download and update_install (updater.h, release.h, install.h) run the
// module's fetch_release, download_package and install_package.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/plugins/updater/release.h"
#include "platform/plugins/updater/updater.h"

namespace platform {

UpdaterResult<std::optional<Update>> fetch_release(const Updater& updater);
UpdaterResult<std::vector<std::uint8_t>> download_package(const Update& update,
                                                          const DownloadChunkFn& on_chunk);
UpdaterResult<void> install_package(const Update& update, std::span<const std::uint8_t> package);

/// What the module offers, by one entry point. Both sides are built from the same sources by the
/// same compiler, so the records cross as they are; `size` catches a module of another build.
struct UpdaterModule {
  std::size_t size = sizeof(UpdaterModule);
  UpdaterResult<std::optional<Update>> (*check)(const Updater&) = nullptr;
  UpdaterResult<std::vector<std::uint8_t>> (*download)(const Update&, const DownloadChunkFn&) = nullptr;
  UpdaterResult<void> (*install)(const Update&, std::span<const std::uint8_t>) = nullptr;
};

/// The module, loaded on the first call (later calls answer the same); an error when it cannot be
/// loaded.
UpdaterResult<const UpdaterModule*> updater_module();

}  // namespace platform

// The module's entry point is brovanite_updater_module, of C linkage, answering its UpdaterModule.
