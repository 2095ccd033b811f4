#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "platform/base/files.h"
#include "platform/plugins/updater/install.h"
#include "platform/plugins/updater/module.h"

// Defined when the program links the module's code itself.
extern "C" const platform::UpdaterModule* brovanite_updater_module() __attribute__((weak));
// The module's file as the build put it into the program (module_image.cpp).
extern "C" const unsigned char brovanite_updater_image_begin[];
extern "C" const unsigned char brovanite_updater_image_end[];

namespace platform {
namespace {

using Entry = const UpdaterModule* (*)();

UpdaterResult<const UpdaterModule*> checked(const UpdaterModule* module) {
  if (!module || module->size != sizeof(UpdaterModule) || !module->check || !module->download ||
      !module->install)
    return updater_fail(UpdaterErrorKind::Io, "the updater module does not belong to this program");
  return module;
}

// The module's bytes go into an anonymous memory file that the dynamic loader opens by its
// descriptor: nothing is written to disk, and nobody else can change the code that is loaded.
UpdaterResult<const UpdaterModule*> load_carried_module() {
  const auto size = static_cast<std::size_t>(brovanite_updater_image_end - brovanite_updater_image_begin);
  if (size == 0) return updater_fail(UpdaterErrorKind::Io, "this program carries no updater module");
  Fd fd(::memfd_create("brovanite-updater", MFD_CLOEXEC));
  if (!fd)
    return updater_fail(UpdaterErrorKind::Io,
                        "the updater module could not be unpacked: " + os_error_text(errno));
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd.get(), brovanite_updater_image_begin + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      return updater_fail(UpdaterErrorKind::Io,
                          "the updater module could not be unpacked: " + os_error_text(errno));
    done += static_cast<std::size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd.get());
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    return updater_fail(UpdaterErrorKind::Io, std::string("the updater module could not be loaded: ") +
                                                  (why ? why : "unknown error"));
  }
  // Kept loaded for the rest of the run: releases and their hooks refer to its code.
  auto entry = reinterpret_cast<Entry>(::dlsym(handle, "brovanite_updater_module"));
  if (!entry) return updater_fail(UpdaterErrorKind::Io, "the updater module has no entry point");
  return checked(entry());
}

}  // namespace

UpdaterResult<const UpdaterModule*> updater_module() {
  if (brovanite_updater_module) return checked(brovanite_updater_module());
  static std::mutex mu;
  static const UpdaterModule* loaded = nullptr;
  std::lock_guard lock(mu);
  if (loaded) return loaded;
  auto module = load_carried_module();
  if (module) loaded = *module;
  return module;
}

UpdaterResult<std::optional<Update>> updater_check(const Updater& updater) {
  auto module = updater_module();
  if (!module) return std::unexpected(std::move(module.error()));
  return (*module)->check(updater);
}

UpdaterResult<std::vector<std::uint8_t>> update_download(const Update& update,
                                                         const DownloadChunkFn& on_chunk) {
  auto module = updater_module();
  if (!module) return std::unexpected(std::move(module.error()));
  return (*module)->download(update, on_chunk);
}

UpdaterResult<void> update_install(const Update& update, std::span<const std::uint8_t> package) {
  auto module = updater_module();
  if (!module) return std::unexpected(std::move(module.error()));
  return (*module)->install(update, package);
}

}  // namespace platform
