#include "platform/gtk/desktop_services.h"

#include <dlfcn.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libnotify/notify.h>

#include <algorithm>

#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/native_window.h"

namespace platform::gtk {

SaveDialog::~SaveDialog() {
  if (chooser) {
    g_signal_handlers_disconnect_by_data(chooser.get(), this);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser.get()));
  }
}

namespace {

std::string take_error(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return text;
}

void on_dialog_response(GtkNativeDialog* native, gint response, gpointer data) {
  auto* dialog = static_cast<SaveDialog*>(data);
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    // A choice that is no local file (a remote location) has no path: it counts as cancelled.
    if (char* filename = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(native))) {
      path = filename;
      g_free(filename);
    }
  }
  dialog->owner->finish_dialog(dialog, std::move(path));
}

}  // namespace

std::vector<Monitor> GtkBackend::monitors() {
  std::vector<Monitor> list;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return list;
  int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (!monitor) continue;
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);  // application (logical) pixels
    list.push_back(Monitor{static_cast<double>(area.x), static_cast<double>(area.y),
                           static_cast<double>(area.width), static_cast<double>(area.height),
                           static_cast<double>(std::max(1, gdk_monitor_get_scale_factor(monitor)))});
  }
  return list;
}

int GtkBackend::large_icon_size() {
  int width = 0, height = 0;
  if (!gtk_icon_size_lookup(GTK_ICON_SIZE_DIALOG, &width, &height)) return 0;
  return std::max(0, std::max(width, height));
}

namespace {

// libnotify, loaded with the first notification: most runs show none, and a start should not
// pay for a library it may never use.
struct Libnotify {
  decltype(&notify_init) init = nullptr;
  decltype(&notify_is_initted) is_initted = nullptr;
  decltype(&notify_notification_new) notification_new = nullptr;
  decltype(&notify_notification_show) show = nullptr;
  decltype(&notify_notification_set_hint_string) set_hint_string = nullptr;
};

template <class F>
bool bind(void* library, const char* name, F& slot) {
  slot = reinterpret_cast<F>(::dlsym(library, name));
  return slot != nullptr;
}

Result<Libnotify> load_libnotify() {
  void* library = ::dlopen("libnotify.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = ::dlerror();
    return fail(std::string("notifications are not available: ") + (why ? why : "libnotify is missing"));
  }
  Libnotify lib;
  if (!bind(library, "notify_init", lib.init) || !bind(library, "notify_is_initted", lib.is_initted) ||
      !bind(library, "notify_notification_new", lib.notification_new) ||
      !bind(library, "notify_notification_show", lib.show) ||
      !bind(library, "notify_notification_set_hint_string", lib.set_hint_string)) {
    return fail("notifications are not available: libnotify lacks a function it should have");
  }
  return lib;
}

}  // namespace

Status GtkBackend::show_notification(const std::string& title, const std::string& body) {
  static const Result<Libnotify> lib = load_libnotify();
  if (!lib) return fail(lib.error().message);
  if (!notify_ready_) {
    notify_ready_ = true;
    const char* name = g_get_application_name();
    (void)lib->init(name ? name : "Brovanite");  // without a notification service, shows fail below
  }
  if (!lib->is_initted()) return fail("notifications are not available");
  // The icon and the desktop entry are the program's names, so that the notification server shows
  // and groups them as the application's, whatever file the program was started through.
  const char* icon = identity_.program_name.empty() ? nullptr : identity_.program_name.c_str();
  auto notification =
      GObjectPtr<NotifyNotification>::adopt(lib->notification_new(title.c_str(), body.c_str(), icon));
  if (icon) lib->set_hint_string(notification.get(), "desktop-entry", icon);
  GError* error = nullptr;
  if (!lib->show(notification.get(), &error)) {
    return fail("the notification could not be shown: " + take_error(error, "unknown error"));
  }
  return {};
}

void GtkBackend::save_dialog(const SaveDialogOptions& options, SaveDialogDone done) {
  auto dialog = std::make_unique<SaveDialog>();
  dialog->owner = this;
  dialog->done = std::move(done);
  dialog->chooser = GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
      options.title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel"));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog->chooser.get());
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (!options.folder.empty()) gtk_file_chooser_set_current_folder(chooser, options.folder.c_str());
  if (!options.name.empty()) gtk_file_chooser_set_current_name(chooser, options.name.c_str());
  if (!options.extensions.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();  // floating: the chooser takes it
    gtk_file_filter_set_name(filter, options.filter_name.c_str());
    for (const auto& extension : options.extensions) {
      gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
  g_signal_connect(dialog->chooser.get(), "response", signal_handler(&on_dialog_response), dialog.get());
  GtkNativeDialog* native = GTK_NATIVE_DIALOG(dialog->chooser.get());
  // Modal: while one dialog is open, the application's windows take no input, so no second one
  // can be asked for from them. A dialog tied to a hidden window would be hidden with it (or lost)
  // under many window managers: it is tied only to a shown one.
  gtk_native_dialog_set_modal(native, TRUE);
  NativeWindow* parent = options.parent ? find(*options.parent) : nullptr;
  if (parent && gtk_widget_get_visible(GTK_WIDGET(parent->window.get()))) {
    gtk_native_dialog_set_transient_for(native, parent->window.get());
  }
  dialogs_.push_back(std::move(dialog));
  gtk_native_dialog_show(native);
}

void GtkBackend::finish_dialog(SaveDialog* dialog, std::optional<std::string> path) {
  auto it = std::find_if(dialogs_.begin(), dialogs_.end(), [&](const auto& d) { return d.get() == dialog; });
  if (it == dialogs_.end()) return;
  auto done = std::move((*it)->done);
  dialogs_.erase(it);  // the chooser is gone before the answer runs
  if (done) done(std::move(path));
}

Status GtkBackend::open_with_system(const std::string& url) {
  std::string uri = url;
  if (g_uri_peek_scheme(url.c_str()) == nullptr) {
    // A file-system path: only an absolute one names a file unambiguously.
    if (!g_path_is_absolute(url.c_str()))
      return fail("cannot open " + url + ": not a URL or an absolute path");
    GError* error = nullptr;
    char* file_uri = g_filename_to_uri(url.c_str(), nullptr, &error);
    if (!file_uri) return fail("cannot open " + url + ": " + take_error(error, "not a file name"));
    uri = file_uri;
    g_free(file_uri);
  }
  // GIO starts the handler from its desktop entry with an argument vector: no shell is involved.
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    return fail("cannot open " + url + ": " + take_error(error, "no application handles it"));
  }
  return {};
}

}  // namespace platform::gtk
