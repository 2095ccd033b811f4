#include "platform/gtk/display_session.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <utility>

#include "platform/base/files.h"

// Last: Xlib defines macros (Status among them) that clash with names of ours.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace platform::gtk {

namespace {

std::atomic<bool> lost{false};
std::function<void()>& lost_handler() {
  static std::function<void()> handler;
  return handler;
}

gboolean run_lost_handler(gpointer) {
  if (auto& handler = lost_handler()) handler();
  return G_SOURCE_REMOVE;
}

// Xlib calls this on a broken connection (from inside whatever call found it broken). Once it and
// the exit handler below return, Xlib marks the connection broken and every later call on it
// returns at once, so the main loop can go on to run the exit path.
int on_io_error(Display*) {
  if (!lost.exchange(true)) {
    (void)fd_write_all(STDERR_FILENO,
                       "the connection to the display was lost; saving the windows and ending\n");
    g_idle_add(&run_lost_handler, nullptr);
  }
  return 0;
}

void on_io_error_exit(Display*, void*) {}

bool on_x11(GdkDisplay* display) { return display != nullptr && GDK_IS_X11_DISPLAY(display); }

}  // namespace

void prefer_x11_backend() { gdk_set_allowed_backends("x11,*"); }

void note_window_placement() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || on_x11(display)) return;
  (void)fd_write_all(
      STDERR_FILENO,
      "no X display to place windows on: on Wayland, window positions are up to the compositor\n");
}

void watch_display_connection(std::function<void()> on_lost) {
  GdkDisplay* display = gdk_display_get_default();
  if (!on_x11(display)) return;
  lost_handler() = std::move(on_lost);
  // Replaces GDK's own handler, which ends the process with status 1.
  XSetIOErrorHandler(&on_io_error);
  XSetIOErrorExitHandler(gdk_x11_display_get_xdisplay(display), &on_io_error_exit, nullptr);
}

bool display_lost() { return lost.load(); }

}  // namespace platform::gtk
