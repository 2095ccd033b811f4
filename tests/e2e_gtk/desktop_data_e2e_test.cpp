// build/brovanite as a desktop application: the page's data (cookies, local storage, IndexedDB)
// and its origin last from one run to the next, the program is known to the desktop by its own
// names whatever file it was started through, and save dialogs start in the desktop's download
// folder.
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/base/files.h"
#include "tests/e2e_gtk/shell_fixture.h"

namespace e2e_gtk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kIdentifier = BROVANITE_APP_IDENTIFIER;

void write_text(const std::string& path, const std::string& text, bool executable = false) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
  if (executable) ::chmod(path.c_str(), 0755);
}

// The page of run `run`: it reports what it finds of the earlier run's data, then stores its own.
std::string storing_page(int run) {
  const std::string n = std::to_string(run);
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>host</title></head><body><script>\n"
         "function open_db() { return new Promise((ok, no) => { const r = indexedDB.open('kept', 1);\n"
         "  r.onupgradeneeded = () => r.result.createObjectStore('values');\n"
         "  r.onsuccess = () => ok(r.result); r.onerror = () => no(r.error); }); }\n"
         "function db_get(db) { return new Promise((ok, no) => {\n"
         "  const q = db.transaction('values').objectStore('values').get('k');\n"
         "  q.onsuccess = () => ok(q.result === undefined ? '' : q.result); q.onerror = () => no(q.error); "
         "}); }\n"
         "function db_put(db, v) { return new Promise((ok, no) => {\n"
         "  const t = db.transaction('values', 'readwrite'); t.objectStore('values').put(v, 'k');\n"
         "  t.oncomplete = () => ok(); t.onerror = () => no(t.error); }); }\n"
         "function cookie() { const m = document.cookie.match(/(?:^|; )k=([^;]*)/); return m ? m[1] : ''; }\n"
         "(async () => {\n"
         "  const db = await open_db();\n"
         "  const seen = new URLSearchParams({origin: location.origin, cookie: cookie(),\n"
         "    local: localStorage.getItem('k') || '', idb: await db_get(db)});\n"
         "  await fetch('/report?' + seen);\n"
         "  document.cookie = 'k=cookie-" +
         n +
         "; Max-Age=86400; Path=/';\n"
         "  localStorage.setItem('k', 'local-" +
         n +
         "');\n"
         "  await db_put(db, 'idb-" +
         n +
         "');\n"
         "  await fetch('/stored');\n"
         "})().catch(e => fetch('/failed?' + encodeURIComponent(String(e))));\n"
         "</script></body></html>";
}

// A quick restart only keeps the origin if nothing else may take 4630: each test has a network of
// its own, with only the loopback interface.
bool private_network(std::string& why_not) {
  if (::unshare(CLONE_NEWNET) != 0) {
    why_not = std::string("no private network namespace: ") + std::strerror(errno);
    return false;
  }
  platform::Fd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  if (!sock || ::ioctl(sock.get(), SIOCGIFFLAGS, &request) != 0) {
    why_not = std::string("cannot read the loopback interface: ") + std::strerror(errno);
    return false;
  }
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  if (::ioctl(sock.get(), SIOCSIFFLAGS, &request) != 0) {
    why_not = std::string("cannot bring the loopback interface up: ") + std::strerror(errno);
    return false;
  }
  return true;
}

class PageDataOnOneOrigin : public ShellOnDesktop {
 protected:
  void SetUp() override {
    std::string why_not;
    if (!private_network(why_not)) GTEST_SKIP() << why_not;
    ShellOnDesktop::SetUp();
  }

  std::string host_log(int run) { return file("host-" + std::to_string(run) + ".log"); }

  // Starts run `run` with the page host and waits until its page has reported and stored.
  void start_run(int run) {
    const std::string n = std::to_string(run);
    write_text(folder + "/page-" + n + ".html", storing_page(run));
    write_text(folder + "/page-host-" + n + ".sh",
               "#!/bin/sh\nexec '" + build_dir + "/tests/brovanite-e2e-page-host' '" + folder + "/page-" + n +
                   ".html' '" + folder + "/host-" + n + ".log'\n",
               true);
    launch(folder + "/page-host-" + n + ".sh", "");
    ASSERT_TRUE(eventually([&] { return host_log(run).find("request /stored\n") != std::string::npos; }, 60s))
        << "run " << run << " did not store its data; the host saw:\n"
        << host_log(run) << "the shell's errors:\n"
        << shell->err();
  }

  void expect_run(int run, const std::string& report) {
    const std::string log = host_log(run);
    EXPECT_NE(log.find("offered 4630\n"), std::string::npos) << log;
    EXPECT_NE(log.find("bound 4630\n"), std::string::npos) << log;
    EXPECT_NE(log.find("request " + report + "\n"), std::string::npos) << log;
  }
};

TEST_F(PageDataOnOneOrigin, CookiesStorageAndIndexedDbSurviveAQuickRestartAtTheSameOrigin) {
  const std::string origin = "origin=http%3A%2F%2F127.0.0.1%3A4630";
  start_run(1);
  expect_run(1, "/report?" + origin + "&cookie=&local=&idb=");

  // Ended by the system...
  shell->signal(SIGTERM);
  ASSERT_EQ(shell->wait_exit(30s), 0);
  start_run(2);
  expect_run(2, "/report?" + origin + "&cookie=cookie-1&local=local-1&idb=idb-1");

  // ...and by the user, closing the last window.
  auto windows = wait_for_windows(1);
  ASSERT_EQ(windows.size(), 1u);
  desktop->close(windows[0]);
  ASSERT_EQ(shell->wait_exit(30s), 0);
  start_run(3);
  expect_run(3, "/report?" + origin + "&cookie=cookie-2&local=local-2&idb=idb-2");

  // One data folder, named by the application identifier, holds it all; the cookies on disk.
  EXPECT_TRUE(fs::exists(folder + "/share/" + kIdentifier + "/cookies.sqlite"));
}

TEST_F(ShellOnDesktop, ItsNamesAreTheApplicationsWhateverFileItWasStartedThrough) {
  // A session bus of the test's own, with a notification server on it.
  const std::string bus = "unix:path=" + folder + "/bus";
  auto daemon = Process::start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--address=" + bus});
  ASSERT_NE(daemon, nullptr);
  std::unique_ptr<Process> notifications;
  ASSERT_TRUE(eventually([&] {
    if (notifications && notifications->out().find("ready") != std::string::npos) return true;
    if (!notifications || !notifications->running()) {
      notifications = Process::start(build_dir + "/tests/brovanite-e2e-notifications",
                                     {folder + "/notifications.txt"}, {{"DBUS_SESSION_BUS_ADDRESS", bus}});
    }
    return false;
  })) << "the notification server did not come up";
  extra_env = {{"DBUS_SESSION_BUS_ADDRESS", bus}};

  const std::string link_name = "Brovanite-0.8.4-x86_64.AppImage";
  program = folder + "/" + link_name;
  fs::create_symlink(build_dir + "/brovanite", program);
  auto server = PageServer::start(host_page("localStorage.setItem('seen', '1');"));
  ASSERT_NE(server, nullptr);
  start_shell(
      {"ready " + server->url(),
       R"(send {"op":"notify","tag":"t1","title":"Report saved","body":"in Downloads","onlyAway":false})"});
  auto windows = wait_for_windows(1);
  ASSERT_EQ(windows.size(), 1u);

  ToolResult wm_class = desktop->tool("xprop", {"-id", windows[0].id, "WM_CLASS"});
  EXPECT_EQ(wm_class.out, "WM_CLASS(STRING) = \"brovanite\", \"Brovanite\"\n");

  EXPECT_TRUE(eventually([&] { return file("notifications.txt") != ""; })) << shell->err();
  EXPECT_EQ(file("notifications.txt"), "Brovanite\tbrovanite\tbrovanite\tReport saved\n");

  ASSERT_TRUE(eventually([&] { return server->was_requested("/?window=main"); }));
  EXPECT_TRUE(eventually([&] { return fs::is_directory(folder + "/share/" + kIdentifier); }));
  EXPECT_TRUE(eventually([&] { return fs::is_directory(folder + "/cache/" + kIdentifier); }));
  for (const char* base : {"/share/", "/cache/"}) {
    EXPECT_FALSE(fs::exists(folder + base + link_name)) << base;
    EXPECT_FALSE(fs::exists(folder + base + "brovanite")) << base;
  }
}

TEST_F(ShellOnDesktop, ASaveDialogStartsInTheDesktopsDownloadFolder) {
  // The download folder as xdg-user-dirs records it for a French desktop.
  const std::string downloads = folder + "/home/T\xc3\xa9l\xc3\xa9\x63hargements";
  fs::create_directories(downloads);
  fs::create_directories(folder + "/home/Downloads");
  write_text(folder + "/config/user-dirs.dirs",
             "XDG_DOWNLOAD_DIR=\"$HOME/T\xc3\xa9l\xc3\xa9\x63hargements\"\n");
  auto server = PageServer::start(host_page());
  ASSERT_NE(server, nullptr);
  start_shell(
      {"record-input " + folder + "/host-input.txt", "ready " + server->url(),
       R"(send {"op":"save","id":"s1","name":"report","title":"Save the report","ext":"pdf","filter":"PDF"})"});
  WindowInfo dialog = window_titled("Save the report");
  ASSERT_FALSE(dialog.id.empty()) << shell->err();
  // The dialog proposes the name in its start folder: taking it as it stands answers that path.
  (void)desktop->tool("xdotool", {"windowactivate", "--sync", dialog.id});
  (void)screenshot("save-dialog");
  (void)desktop->tool("xdotool", {"key", "Return"});
  const std::string reply = "{\"path\":\"" + downloads + "/report.pdf\",\"re\":\"s1\"}";
  EXPECT_TRUE(eventually([&] { return file("host-input.txt").find(reply) != std::string::npos; }))
      << file("host-input.txt");
}

}  // namespace
}  // namespace e2e_gtk
