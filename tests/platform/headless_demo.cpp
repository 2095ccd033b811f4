// A minimal program on the headless backend: one window on the application page, nothing else.
// The file-interface test drives it through the control file and reads its trace.
#include "platform/app/app.h"
#include "platform/window/window.h"

int main(int argc, char** argv) {
  platform::mark_main_thread();
  platform::record_launch_args(argc, argv);
  platform::AppBuilder builder;
  builder.set_setup([](const platform::AppHandle& app) -> platform::Status {
    platform::WindowDesc d;
    d.label = "main";
    d.page = {platform::WindowPage::Kind::App, "index.html"};
    d.title = "Demo";
    d.centred = true;
    d.inner_size = platform::LogicalSize{1440, 900};
    auto w = platform::build_webview_window(app, std::move(d));
    if (!w) return std::unexpected(w.error());
    return {};
  });
  auto app = platform::build_app(std::move(builder), {});
  if (!app) platform::fatal("error while building the demo: " + app.error().message);
  app->run({});
}
