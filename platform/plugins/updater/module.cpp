/*
 * Answers one static table of the check, download and install functions, so each call gives the
 * same address.
 */
#include "platform/plugins/updater/module.h"

extern "C" __attribute__((visibility("default"))) const platform::UpdaterModule* brovanite_updater_module() {
  static const platform::UpdaterModule module{
      .size = sizeof(platform::UpdaterModule),
      .check = &platform::fetch_release,
      .download = &platform::download_package,
      .install = &platform::install_package,
  };
  return &module;
}
