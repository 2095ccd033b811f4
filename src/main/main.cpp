// The process entry of the shell: assemble the application, build its configuration, build it on
// the linked backend (GTK or headless) and hand the main thread to its event loop for good.
#include "platform/app/app.h"
#include "platform/app/backend.h"
#include "platform/base/process.h"
#include "src/main/assembly.h"
#include "src/main/setup.h"

int main(int argc, char** argv) {
  platform::ignore_sigpipe();
  platform::mark_main_thread();
  platform::record_launch_args(argc, argv);

  platform::AppBuilder builder = brovanite::assemble_app();
  std::shared_ptr<platform::Backend> backend = platform::make_default_backend();
  platform::AppContext context = brovanite::build_context_or_fatal(backend->large_icon_size());
  platform::Result<platform::App> app =
      platform::build_app_with(std::move(builder), std::move(context), backend);
  if (!app) platform::fatal("error while building Brovanite: " + app.error().message);
  app->run(&brovanite::on_run_event);
}
