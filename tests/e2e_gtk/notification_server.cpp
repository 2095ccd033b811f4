// brovanite-e2e-notifications: a desktop notification server for end-to-end tests. It owns
// org.freedesktop.Notifications on the session bus ($DBUS_SESSION_BUS_ADDRESS), writes "ready" to
// its standard output once it does, and appends one line per notification to the file named by
// its argument: application name, icon, "desktop-entry" hint and summary, separated by tabs.
#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace {

// GDBus checks incoming calls against this description before it passes them on, so the argument
// types here must agree with the format string in record().
constexpr const char* kInterface =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
    "</interface></node>";

const char* log_path = nullptr;
// Starts at 1 because 0 is not a valid notification id in the protocol.
guint32 next_id = 1;

void record(GVariant* parameters) {
  const char *app_name, *icon, *summary, *body;
  guint32 replaces;
  GVariant *actions, *hints;
  gint32 timeout;
  // The & strings point into parameters and must not be freed, while the @ values are new
  // references, released at the end.
  g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app_name, &replaces, &icon, &summary, &body, &actions,
                &hints, &timeout);
  // Stays empty if the hint is missing or is not a string, which leaves an empty third column.
  const char* entry = "";
  (void)g_variant_lookup(hints, "desktop-entry", "&s", &entry);
  // Opening and closing the file for each line puts the line on view at once for a test that polls
  // the file.
  if (FILE* f = std::fopen(log_path, "a")) {
    std::fprintf(f, "%s\t%s\t%s\t%s\n", app_name, icon, entry, summary);
    std::fclose(f);
  }
  g_variant_unref(actions);
  g_variant_unref(hints);
}

// Each branch answers the invocation exactly once, as GDBus requires. Methods outside the
// description are refused before they get here, so the last branch is left with
// GetServerInformation.
void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  std::string name = method;
  if (name == "GetCapabilities") {
    const char* caps[] = {"body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
  } else if (name == "Notify") {
    // Recorded before the reply, so a sender that has its id can already find the line in the log.
    record(parameters);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", next_id++));
  } else if (name == "CloseNotification") {
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else {
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(ssss)", "e2e", "brovanite", "1", "1.2"));
  }
}

const GDBusInterfaceVTable kVTable = {on_call, nullptr, nullptr, {}};

// Handed to the bus callbacks as user data; it lives in main, which outlasts the loop.
struct Server {
  GDBusNodeInfo* info;
  GMainLoop* loop;
};

// Runs once connected but before the name is requested, so the object is already there when
// clients first see the name.
void on_bus(GDBusConnection* connection, const char*, gpointer data) {
  auto* server = static_cast<Server*>(data);
  g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications", server->info->interfaces[0],
                                    &kVTable, nullptr, nullptr, nullptr);
}

void on_name(GDBusConnection*, const char*, gpointer) {
  std::printf("ready\n");
  // Output to a pipe is buffered, so without the flush a waiting test would not see the word while
  // the server runs.
  std::fflush(stdout);
}

// Also when the bus goes away: the name is lost then.
void on_lost(GDBusConnection*, const char*, gpointer data) {
  g_main_loop_quit(static_cast<Server*>(data)->loop);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: brovanite-e2e-notifications LOG-FILE\n");
    return 2;
  }
  log_path = argv[1];
  Server server{g_dbus_node_info_new_for_xml(kInterface, nullptr), g_main_loop_new(nullptr, FALSE)};
  guint owner = g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications",
                               G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name, on_lost, &server, nullptr);
  // Owning the name is asynchronous: the callbacks run from this loop, after log_path and server
  // are set. It returns once on_lost quits it, also when no bus could be reached.
  g_main_loop_run(server.loop);
  g_bus_unown_name(owner);
  g_main_loop_unref(server.loop);
  g_dbus_node_info_unref(server.info);
  return 0;
}
