/*
 * Builds a GTK window around one web view and turns the signals of both into calls on the core's
 * sink. A `NativeWindow` is the user data of its handlers, so its address must stay fixed while
 * they are connected. `build_native_window` connects them before it starts the first page load,
 * and `disconnect` must run before the record goes away. Page loads and scripts share the
 * `loading` flag: `load_page` raises it, `run_script` queues while it is up, and the finished load
 * lowers it and empties the queue. Core code called from a handler may destroy the window, so what
 * is needed afterwards is copied first.
 */
#include "platform/gtk/native_window.h"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/base/files.h"
#include "platform/gtk/display_session.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/page_bridge.h"
#include "platform/gtk/web_context.h"

namespace platform::gtk {

namespace {

/// A handler may run the core's code, which may destroy the very window the handler belongs to.
bool still_open(GtkBackend* owner, std::uint64_t id, const NativeWindow* w) { return owner->find(id) == w; }

// Rounds half away from zero: 2.5 gives 3 and -2.5 gives -3. NaN and infinities become 0 before
// the clamp, since a NaN would pass through it and has no integer value; the clamp to a million
// either way keeps the cast within an int.
int to_pixels(double logical) {
  if (!std::isfinite(logical)) return 0;
  double clamped = std::clamp(logical, -1.0e6, 1.0e6);
  return static_cast<int>(std::lround(clamped));
}

// Without an attached sink the event is dropped, not kept for later.
void report(NativeWindow* w, WindowEvent event) {
  if (BackendSink* sink = w->owner->sink()) sink->window_event(w->id, event);
}

// Compares the present geometry with what was last reported and sends only the differences. Both
// optionals start empty, so the first call reports a move as well as a resize. Position and size
// are read before anything is reported, because the handler for the move may destroy `w`; `owner`
// and `id` are copied for the same reason.
void report_geometry(NativeWindow* w) {
  GtkBackend* owner = w->owner;
  std::uint64_t id = w->id;
  PhysicalPosition position = window_position(*w);
  PhysicalSize size = window_size(*w);
  if (!w->reported_position || w->reported_position->x != position.x ||
      w->reported_position->y != position.y) {
    // Stored before the report, so that core code which causes another geometry check does not get
    // the same move again. `outer_position` also answers with this value once the display is lost.
    w->reported_position = position;
    WindowEvent moved;
    moved.kind = WindowEventKind::Moved;
    moved.position = position;
    report(w, moved);
    if (!still_open(owner, id, w)) return;
  }
  if (!w->reported_size || w->reported_size->width != size.width || w->reported_size->height != size.height) {
    w->reported_size = size;
    WindowEvent resized;
    resized.kind = WindowEventKind::Resized;
    resized.size = size;
    report(w, resized);
  }
}

gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  report_geometry(static_cast<NativeWindow*>(data));
  // FALSE lets GTK's own handling of the configure event go on.
  return FALSE;
}

// Runs for both gaining and losing focus; the direction is read from the window itself.
void on_active_changed(GObject*, GParamSpec*, gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  WindowEvent event;
  event.kind = WindowEventKind::FocusChanged;
  event.focused = gtk_window_is_active(w->window.get()) != FALSE;
  report(w, event);
}

void on_scale_changed(GObject*, GParamSpec*, gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  int scale = window_scale(*w);
  // A notification does not prove a change. The builder fills in `reported_scale`, so a first
  // notification with that same scale reports nothing.
  if (scale == w->reported_scale) return;
  w->reported_scale = scale;
  WindowEvent event;
  event.kind = WindowEventKind::ScaleChanged;
  event.scale = scale;
  // The same logical size means other physical pixels at the new scale: 800x600 is 1600x1200 at
  // scale 2. The event therefore carries the size along.
  event.size = window_size(*w);
  report(w, event);
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  // When the core agrees, this call destroys the window and `on_destroy` frees `w`, so `w` must
  // not be used after it.
  w->owner->close_window(w->id);
  return TRUE;  // GTK never destroys the window by itself: the close handshake decides
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  GtkBackend* owner = w->owner;
  std::uint64_t id = w->id;
  // Disconnecting comes first, so that dropping the references in `forget` cannot call back into a
  // record being freed. The Destroyed event comes last: by then a lookup of this id finds nothing,
  // and the core may react without meeting a half-dead window.
  w->disconnect();
  owner->forget(id);  // `w` is gone from here on
  if (BackendSink* sink = owner->sink()) {
    WindowEvent event;
    event.kind = WindowEventKind::Destroyed;
    sink->window_event(id, event);
  }
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent load, gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  std::string url = uri ? uri : "";
  if (load == WEBKIT_LOAD_COMMITTED) {
    // Commits update the origin's address and are not passed on to the core.
    w->committed_uri = url;
    return;
  }
  if (load == WEBKIT_LOAD_STARTED) w->loading = true;
  if (load == WEBKIT_LOAD_FINISHED) {
    // The flag must drop before the loop, or `run_script` would queue each script again. Taking
    // the list out first leaves an empty queue for the next load. The waiting scripts are handed
    // over before the core hears of the finish, so they precede any script it sends in answer.
    w->loading = false;
    for (const auto& script : std::exchange(w->deferred_scripts, {})) run_script(*w, script);
    w->owner->trace_load_finished(url);
  }
  if (load != WEBKIT_LOAD_STARTED && load != WEBKIT_LOAD_FINISHED) return;
  if (BackendSink* sink = w->owner->sink()) {
    sink->page_load(
        w->id,
        PageLoadEvent{load == WEBKIT_LOAD_STARTED ? PageLoadKind::Started : PageLoadKind::Finished, url});
  }
}

// Gives the verb phrase for the message on standard error, as in "the web view of window main
// crashed; loading its page again". An end asked for through the API and any reason not listed
// share the neutral wording.
const char* termination_cause(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "ran out of memory";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      break;
  }
  return "was ended";
}

// A dead web process leaves the view showing its last picture and answering nothing: the window
// starts its page afresh in a new one, as the page it was given (the host's address with the
// window's parameters, or the loading page), not wherever the page had wandered to.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  // Web processes end with the display too; the application is ending then.
  if (display_lost()) return;
  (void)fd_write_all(STDERR_FILENO, "the web view of window " + w->label + " " + termination_cause(reason) +
                                        "; loading its page again\n");
  // `load_page` raises `loading` again, so scripts sent from now on wait for the new page instead
  // of going to the dead one.
  load_page(*w, w->page_url);
}

// A missing action, request or address yields an empty string, which the core must be ready to
// receive.
std::string request_uri(WebKitNavigationAction* action) {
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

void report_new_window(NativeWindow* w, WebKitNavigationAction* action) {
  // The core's answer decides nothing here: no window is ever made for a page's request, and the
  // core's handler does whatever else the request calls for (opening web addresses elsewhere).
  if (BackendSink* sink = w->owner->sink()) (void)sink->new_window_requested(w->id, request_uri(action));
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  report_new_window(static_cast<NativeWindow*>(data), action);
  // A null widget tells WebKit that no new view was made, so the page's request opens nothing.
  return nullptr;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  // FALSE leaves ordinary navigations and responses to WebKit's default decision.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  // Ignored here, the request never reaches "create": each request is reported once.
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  // Settled before the core's code runs, so the outcome does not depend on what the handler does
  // to the window.
  webkit_policy_decision_ignore(decision);
  report_new_window(static_cast<NativeWindow*>(data),
                    webkit_navigation_policy_decision_get_navigation_action(navigation));
  return TRUE;
}

// The order of the tests matters. Display capture is ruled out first so that it is never presented
// as a camera request, and the combined kind is tested before the single ones: a request for both
// devices would otherwise be reported as microphone only, and the user's camera would go
// unmentioned.
PermissionKind permission_kind(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media)) return PermissionKind::Other;
    bool audio = webkit_user_media_permission_is_for_audio_device(media);
    bool video = webkit_user_media_permission_is_for_video_device(media);
    if (audio && video) return PermissionKind::MicrophoneAndCamera;
    if (audio) return PermissionKind::Microphone;
    if (video) return PermissionKind::Camera;
    return PermissionKind::Other;
  }
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::Geolocation;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::Notifications;
  return PermissionKind::Other;
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
  auto* w = static_cast<NativeWindow*>(data);
  BackendSink* sink = w->owner->sink();
  if (!sink) return FALSE;
  // The extra reference keeps the request alive until it is answered, even if the core's handler
  // destroys the window and its view. `w` is not touched after that call.
  auto keep = GObjectPtr<WebKitPermissionRequest>::retain(request);
  switch (sink->permission_requested(w->id, permission_kind(request))) {
    case PermissionDecision::Allow:
      webkit_permission_request_allow(request);
      return TRUE;
    case PermissionDecision::Deny:
      webkit_permission_request_deny(request);
      return TRUE;
    case PermissionDecision::Default:
      break;
  }
  return FALSE;  // WebKit's own handling
}

// Returns an empty pointer for an image that has no pixels, is too large, or whose buffer does not
// match its size. At four bytes per pixel a 32x32 icon has a stride of 128 and needs exactly 4096
// bytes; a shorter buffer would let the pixbuf read past its end. The side limit also keeps the
// stride within an int.
GObjectPtr<GdkPixbuf> pixbuf_of(const RgbaImage& image) {
  constexpr std::uint32_t kMaxSide = 4096;
  if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) return {};
  std::size_t stride = std::size_t{image.width} * 4;
  if (image.rgba.size() != stride * image.height) return {};
  // `g_bytes_new` copies the pixels, so the pixbuf may outlive `image`. The pixbuf holds its own
  // reference to the bytes, which is why ours is released below.
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                static_cast<int>(image.height), static_cast<int>(stride)));
  g_bytes_unref(bytes);
  return pixbuf;
}

// The handler's parameters must match the signal's by hand, as GLib's C interface does not check
// them. `w` goes in as the user data, the key by which `disconnect` finds the handlers again.
template <class F>
void connect(gpointer instance, const char* signal, F* handler, NativeWindow* w) {
  g_signal_connect(instance, signal, signal_handler(handler), w);
}

}  // namespace

NativeWindow::~NativeWindow() { disconnect(); }

// Finds handlers by their user data, so those connected with other data stay. A repeated call
// finds nothing more to remove, as when `on_destroy` is followed by the destructor. The null
// checks cover a record given up before its widgets were made.
void NativeWindow::disconnect() {
  if (window) g_signal_handlers_disconnect_by_data(window.get(), this);
  if (view) g_signal_handlers_disconnect_by_data(view.get(), this);
  if (content) g_signal_handlers_disconnect_by_data(content.get(), this);
}

Result<std::unique_ptr<NativeWindow>> build_native_window(GtkBackend& owner, WebKitWebContext* context,
                                                          std::uint64_t id, const WindowDesc& desc,
                                                          const std::optional<RgbaImage>& icon) {
  auto w = std::make_unique<NativeWindow>();
  w->owner = &owner;
  w->id = id;
  w->label = desc.label;

  w->content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // On failure the unfinished record is dropped here, before a widget exists.
  if (auto st = install_page_bridge(*w); !st) return std::unexpected(st.error());

  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  // Pages may ask for the microphone (the permission handler decides), and a script's window.open
  // reaches the new-window handling whether or not a click started it.
  webkit_settings_set_enable_media_stream(settings.get(), TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), TRUE);

  // The context and the content manager can be given to a web view only at construction, hence the
  // properties here rather than setters later.
  w->view = GObjectPtr<WebKitWebView>::sink(
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                   w->content.get(), "settings", settings.get(), nullptr)));
  // Toplevels belong to GTK; ours is an extra reference until the window is destroyed.
  w->window = GObjectPtr<GtkWindow>::retain(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  GtkWindow* window = w->window.get();
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(w->view.get()));

  gtk_window_set_title(window, desc.title.c_str());
  // Rounded up so that the minimum is never below the one asked for: 300.2 becomes 301.
  if (desc.min_inner_size) {
    GdkGeometry hints{};
    hints.min_width = to_pixels(std::ceil(desc.min_inner_size->width));
    hints.min_height = to_pixels(std::ceil(desc.min_inner_size->height));
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  // A size that comes out as zero or negative is raised to 1, since GTK takes -1 to mean that no
  // default is set.
  LogicalSize size = desc.inner_size.value_or(LogicalSize{800, 600});
  gtk_window_set_default_size(window, std::max(1, to_pixels(size.width)),
                              std::max(1, to_pixels(size.height)));
  // An explicit position wins over centring. The values stay logical, as `gtk_window_move`
  // expects, unlike the physical positions reported back.
  if (desc.position) {
    gtk_window_move(window, to_pixels(desc.position->x), to_pixels(desc.position->y));
  } else if (desc.centred) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }
  // An image that `pixbuf_of` rejects leaves the window without an icon of its own; the window is
  // still built.
  if (icon) {
    if (auto pixbuf = pixbuf_of(*icon)) gtk_window_set_icon(window, pixbuf.get());
  }

  // The handlers keep this raw pointer. Moving the `unique_ptr` to the caller does not move the
  // record, so it stays valid.
  NativeWindow* self = w.get();
  connect(window, "configure-event", &on_configure, self);
  connect(window, "notify::is-active", &on_active_changed, self);
  connect(window, "notify::scale-factor", &on_scale_changed, self);
  connect(window, "delete-event", &on_delete, self);
  connect(window, "destroy", &on_destroy, self);
  connect(w->view.get(), "load-changed", &on_load_changed, self);
  connect(w->view.get(), "create", &on_create, self);
  connect(w->view.get(), "decide-policy", &on_decide_policy, self);
  connect(w->view.get(), "permission-request", &on_permission_request, self);
  connect(w->view.get(), "web-process-terminated", &on_web_process_terminated, self);
  w->reported_scale = window_scale(*w);

  // Comes after the handlers are connected, so that the start of the first load is seen.
  load_page(*w, desc.page.kind == WindowPage::Kind::App ? app_page_url(desc.page.value) : desc.page.value);
  // The view is shown even in a hidden window, so that showing the toplevel later is enough to
  // reveal the page.
  gtk_widget_show(GTK_WIDGET(w->view.get()));
  if (desc.visible) gtk_widget_show(GTK_WIDGET(window));
  return w;
}

// `url` may be `w.page_url` itself, as in the reload after a dead web process; assigning a string
// to itself leaves it intact. The flag is raised here rather than at WebKit's start signal, so a
// script sent right after a navigation already waits.
void load_page(NativeWindow& w, const std::string& url) {
  w.page_url = url;
  w.loading = true;
  webkit_web_view_load_uri(w.view.get(), url.c_str());
}

void run_script(NativeWindow& w, const std::string& script) {
  if (w.loading) {
    w.deferred_scripts.push_back(script);
    return;
  }
  // The length is passed explicitly, so the script need not end at a null character. With no
  // callback, neither its result nor an exception it throws comes back to the caller.
  webkit_web_view_evaluate_javascript(w.view.get(), script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// At least 1, so that the products below cannot collapse to zero through the scale.
int window_scale(const NativeWindow& w) {
  return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w.window.get())));
}

// Logical times scale: a window at 100,50 on a display of scale 2 is at 200,100.
PhysicalPosition window_position(const NativeWindow& w) {
  int x = 0, y = 0;
  gtk_window_get_position(w.window.get(), &x, &y);
  int scale = window_scale(w);
  return PhysicalPosition{x * scale, y * scale};
}

PhysicalSize window_size(const NativeWindow& w) {
  int width = 0, height = 0;
  gtk_window_get_size(w.window.get(), &width, &height);
  int scale = window_scale(w);
  // A negative length would wrap to a huge unsigned value, so it is raised to 0 first.
  return PhysicalSize{static_cast<std::uint32_t>(std::max(0, width) * scale),
                      static_cast<std::uint32_t>(std::max(0, height) * scale)};
}

namespace {
// A window that has not been realized has no GdkWindow yet; it counts as neither minimised nor
// fullscreen.
bool has_state(const NativeWindow& w, GdkWindowState flag) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window.get()));
  return gdk != nullptr && (gdk_window_get_state(gdk) & flag) != 0;
}
}  // namespace

bool window_minimized(const NativeWindow& w) { return has_state(w, GDK_WINDOW_STATE_ICONIFIED); }
bool window_fullscreen(const NativeWindow& w) { return has_state(w, GDK_WINDOW_STATE_FULLSCREEN); }

}  // namespace platform::gtk
