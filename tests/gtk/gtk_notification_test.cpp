// Desktop notifications through libnotify, which the backend loads with the first notification: a
// session bus of the test's own with a stand-in notification service (on a thread of its own, as
// a desktop's service is another process) receives what the backend shows.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/gtk/gtk_driver.h"

namespace gtk_test {
namespace {

// Runs a private D-Bus daemon, answers org.freedesktop.Notifications on it from a thread of its
// own, and checks that a notification shown through the backend arrives there with its summary and
// body. The service's constructor points DBUS_SESSION_BUS_ADDRESS at the new bus, so the service
// is built before the backend shows its first notification. A promise tells the test's thread
// whether the bus name was obtained, and the recorded notifications are shared between the threads
// under a mutex. Without such a bus the test is skipped.
constexpr const char* kInterface = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg direction="in" type="s"/><arg direction="in" type="u"/><arg direction="in" type="s"/>
      <arg direction="in" type="s"/><arg direction="in" type="s"/><arg direction="in" type="as"/>
      <arg direction="in" type="a{sv}"/><arg direction="in" type="i"/><arg direction="out" type="u"/>
    </method>
    <method name="GetCapabilities"><arg direction="out" type="as"/></method>
    <method name="GetServerInformation">
      <arg direction="out" type="s"/><arg direction="out" type="s"/><arg direction="out" type="s"/>
      <arg direction="out" type="s"/>
    </method>
    <method name="CloseNotification"><arg direction="in" type="u"/></method>
  </interface>
</node>)";

/// A private session bus (dbus-daemon) with the notification service on it.
class NotificationService {
 public:
  NotificationService() {
    // The first line read is taken as the address, the second as the pid. Because --fork detaches
    // the daemon, pclose does not wait for the daemon to end.
    FILE* out = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
    if (!out) return;
    char line[512];
    if (std::fgets(line, sizeof line, out)) address_ = line;
    if (std::fgets(line, sizeof line, out)) pid_ = std::atoi(line);
    ::pclose(out);
    while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r')) address_.pop_back();
    // Reached, for example, when dbus-daemon is not installed: popen still succeeds because its
    // shell starts, but the pipe yields no line. No thread is started and ready_ stays false.
    if (address_.empty()) return;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    std::promise<bool> owned;
    auto started = owned.get_future();
    thread_ = std::thread([this, &owned] { serve(owned); });
    // Blocks until serve has the name or has given up, so nothing is shown before the service can
    // receive it.
    ready_ = started.wait_for(kPatience) == std::future_status::ready && started.get();
  }
  ~NotificationService() {
    // The context is null if serve never ran. While the loop runs, serve's thread owns the
    // context, so the quit is queued there; the join below needs it, as serve returns only after
    // its loop ends.
    if (context_)
      g_main_context_invoke(
          context_,
          [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
          },
          loop_);
    if (thread_.joinable()) thread_.join();
    // The detached daemon would otherwise outlive the test. The check matters because kill treats
    // 0 and negative pids as groups: the initial -1 would signal every process this user may
    // signal.
    if (pid_ > 0) ::kill(pid_, SIGTERM);
  }
  bool ready() const { return ready_; }

  /// The (summary, body) of every notification received.
  std::vector<std::pair<std::string, std::string>> received() {
    std::lock_guard lock(mu_);
    return received_;
  }

 private:
  void serve(std::promise<bool>& owned) {
    // GDBus delivers method calls in the context that is the thread's default at registration.
    // Pushing this one first makes on_call run on this thread instead of in the global default
    // context.
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    GDBusNodeInfo* node = bus ? g_dbus_node_info_new_for_xml(kInterface, &error) : nullptr;
    static const GDBusInterfaceVTable vtable = {&NotificationService::on_call, nullptr, nullptr, {}};
    // Registered before the name is requested, so the object can already answer when clients first
    // see the name.
    const bool registered =
        node && g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0],
                                                  &vtable, this, nullptr, &error) > 0;
    GVariant* reply = registered
                          ? g_dbus_connection_call_sync(
                                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error)
                          : nullptr;
    guint32 answer = 0;
    if (reply) {
      g_variant_get(reply, "(u)", &answer);
      g_variant_unref(reply);
    }
    // Each step runs only if the one before it succeeded, so at most one of them sets the error.
    if (error) g_error_free(error);
    // Also reached on failure, where answer is still 0: the constructor then gets false at once
    // instead of waiting out kPatience.
    owned.set_value(answer == 1);  // the primary owner
    if (answer == 1) g_main_loop_run(loop_);
    if (node) g_dbus_node_info_unref(node);
    if (bus) g_object_unref(bus);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
  }

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<NotificationService*>(data);
    const std::string name = method;
    if (name == "Notify") {
      const gchar* summary = nullptr;
      const gchar* body = nullptr;
      // Following the argument types in kInterface (s, u, s, s, s), children 3 and 4 are the
      // fourth and fifth. The &s format borrows the text from parameters; emplace_back copies it.
      g_variant_get_child(parameters, 3, "&s", &summary);
      g_variant_get_child(parameters, 4, "&s", &body);
      {
        std::lock_guard lock(self->mu_);
        self->received_.emplace_back(summary, body);
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
    } else if (name == "GetCapabilities") {
      const gchar* caps[] = {"body", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation,
                                            g_variant_new("(ssss)", "stand-in", "test", "1", "1.2"));
    } else {
      // CloseNotification has no out arguments, so its reply is empty; without one the caller
      // would wait for its timeout.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  std::string address_;
  int pid_ = -1;
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  bool ready_ = false;
  std::mutex mu_;
  std::vector<std::pair<std::string, std::string>> received_;
};

TEST_F(GtkBackendTest, ANotificationReachesTheDesktopsNotificationService) {
  NotificationService service;
  if (!service.ready()) GTEST_SKIP() << "no session bus of the test's own (dbus-daemon)";
  // Written on the worker thread; drive joins that thread before it returns, so the checks below
  // read it without a lock.
  platform::Status shown;
  drive([&] {
    shown = on_main([&] { return backend->show_notification("Update ready", "Brovanite 1.3.0"); });
  });
  ASSERT_TRUE(shown) << shown.error().message;
  EXPECT_EQ(service.received(),
            (std::vector<std::pair<std::string, std::string>>{{"Update ready", "Brovanite 1.3.0"}}));
}

}  // namespace
}  // namespace gtk_test
