// How the backend meets the display server. It opens the X11 backend wherever an X display can be
// reached (XWayland on a Wayland session too), since only there may a program place its windows;
// on a Wayland display alone the compositor places them. And it outlives its display: when the
// X connection goes away (the session ends, the server is gone), GDK would end the process at once
// with status 1; instead the loss is reported once and the exit path runs, as for a termination
// signal, without the display.
#pragma once

#include <functional>

namespace platform::gtk {

/// Before GTK starts: GDK tries X11 first, then its other backends (GDK_BACKEND still decides
/// when it is set).
void prefer_x11_backend();

/// After GTK started: on a display where windows cannot be placed, says so once on standard error.
void note_window_placement();

/// After GTK started, on an X display: when the connection to it is lost, one line goes to
/// standard error and `on_lost` runs once, from the main loop. Without an X display, nothing.
void watch_display_connection(std::function<void()> on_lost);

/// The X connection has been lost: the display can be asked nothing more.
bool display_lost();

}  // namespace platform::gtk
