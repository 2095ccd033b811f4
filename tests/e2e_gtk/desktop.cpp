/*
 * Runs a private X or Wayland session and plays a user's part in it through command-line tools.
 * Each program is a Process whose two pipes are emptied by reader threads into a locked, shared
 * Output, while the test polls with eventually. A Desktop starts its server first, learns the
 * display name from the server's output, and passes it as DISPLAY to the tools it runs afterwards.
 * Window queries parse those tools' text, and screenshots become raw pixels that the colour
 * functions at the end measure.
 */
#include "tests/e2e_gtk/desktop.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/base/process.h"

namespace e2e_gtk {

using namespace std::chrono_literals;

// The condition is tested before the clock, so it runs at least once even with a zero limit and
// gets a last try after the deadline. With 120 ms and a quick condition, the tries fall at about
// 0, 50, 100 and 150 ms.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
}

// ---- processes ---------------------------------------------------------------------------------

namespace {

// Owns its pipe end and a share of the output, so it can keep running after the Process is gone.
// It ends when read reports an error or the end of the pipe, which comes once every holder of the
// write end has closed it. It is a template because Output is private to Process and cannot be
// named here.
template <class Output>
void drain(platform::Fd fd, std::shared_ptr<Output> output, std::string Output::*into) {
  char buffer[4096];
  while (true) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    // The lock is taken only after read returns, so a silent program never blocks out() or err().
    std::lock_guard lock(output->mu);
    ((*output).*into).append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

std::unique_ptr<Process> Process::start(const std::string& program, const std::vector<std::string>& args,
                                        const Env& env) {
  platform::ChildSpec spec{program, args, env};
  auto child = platform::child_spawn(spec);
  if (!child) return nullptr;
  std::unique_ptr<Process> p(new Process());
  p->pid_ = child->pid();
  // A program that reads its input meets the end at once instead of waiting for it.
  child->close_stdin();
  p->out_reader_ = std::thread(drain<Output>, child->take_stdout(), p->output_, &Output::out);
  p->err_reader_ = std::thread(drain<Output>, child->take_stderr(), p->output_, &Output::err);
  return p;
}

// Waiting after SIGKILL also reaps the child, so no zombie is left. The readers must be joined or
// detached here, because destroying a joinable std::thread ends the whole test program.
Process::~Process() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    (void)wait_exit(10s);
  }
  // Grandchildren (a host the shell started) may hold the pipes open: do not wait for them.
  if (out_reader_.joinable()) out_reader_.detach();
  if (err_reader_.joinable()) err_reader_.detach();
}

// Blocks without a limit until both pipes are closed. The joinable checks make a second call
// harmless.
void Process::join_readers() {
  if (out_reader_.joinable()) out_reader_.join();
  if (err_reader_.joinable()) err_reader_.join();
}

// Gives a copy of what has arrived so far; while the process runs, the text may stop in the middle
// of a line.
std::string Process::out() const {
  std::lock_guard lock(output_->mu);
  return output_->out;
}

std::string Process::err() const {
  std::lock_guard lock(output_->mu);
  return output_->err;
}

// waitpid hands out an exit status only once, so the first answer is kept in status_ and later
// calls do not ask again. A process ended by SIGKILL (9) is stored as 128 + 9 = 137.
bool Process::running() {
  if (status_) return false;
  int status = 0;
  pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  if (r == pid_) {
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  } else {
    // waitpid failed, so there is no status to learn; the process counts as ended with -1.
    status_ = -1;
  }
  return false;
}

// Polling running() is what fills status_. On a timeout the result is empty and the process is
// left running.
std::optional<int> Process::wait_exit(std::chrono::milliseconds limit) {
  if (!eventually([&] { return !running(); }, limit)) return std::nullopt;
  return status_;
}

// Only sends the signal; a caller that needs the process gone has to call wait_exit afterwards.
void Process::signal(int number) const { ::kill(pid_, number); }

// ---- the desktop ---------------------------------------------------------------------------------

std::unique_ptr<Desktop> Desktop::start(std::string& why_not) {
  // On a busy machine a server or window manager now and then fails to come up; a fresh pair is
  // tried before the test gives up.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // A failed attempt has already destroyed its Desktop, and with it the processes it started,
    // before the next begins. why_not keeps the reason of the latest failure.
    if (auto d = start_once(why_not)) return d;
  }
  return nullptr;
}

std::unique_ptr<Desktop> Desktop::start_once(std::string& why_not) {
  std::unique_ptr<Desktop> d(new Desktop());
  // -displayfd: the server picks a free display number and writes it to our pipe when it is ready.
  d->server_ = Process::start(
      "Xvfb", {"-displayfd", "1", "-screen", "0",
               std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24", "-nolisten", "tcp"});
  if (!d->server_) {
    why_not = "Xvfb cannot be started";
    return nullptr;
  }
  // The wait also ends when the server dies, so a crash is reported without using up the 40 s; the
  // second running() check tells the two cases apart. Waiting for the newline makes sure the
  // number is complete.
  if (!eventually([&] { return d->server_->out().find('\n') != std::string::npos || !d->server_->running(); },
                  40s) ||
      !d->server_->running()) {
    why_not = "Xvfb did not start: " + d->server_->err();
    return nullptr;
  }
  std::string number = d->server_->out();
  number = number.substr(0, number.find('\n'));
  // Output of "99" and a newline becomes ":99".
  d->display_ = ":" + number;
  d->window_manager_ = Process::start("openbox", {}, {{"DISPLAY", d->display_}});
  if (!d->window_manager_) {
    why_not = "openbox cannot be started";
    return nullptr;
  }
  // The window manager is ready once it answers for itself through the standard hints.
  if (!eventually([&] { return d->tool("wmctrl", {"-m"}).status == 0 || !d->window_manager_->running(); },
                  20s) ||
      !d->window_manager_->running()) {
    why_not = "openbox did not start: " + d->window_manager_->err();
    return nullptr;
  }
  return d;
}

// The socket name is fixed, so sessions running at the same time need different runtime
// directories. window_manager_ stays empty here, which the destructor allows for.
std::unique_ptr<Desktop> Desktop::start_weston(const std::string& runtime_dir, std::string& why_not) {
  std::unique_ptr<Desktop> d(new Desktop());
  const std::string socket = "wayland-e2e";
  d->server_ = Process::start("weston",
                              {"--backend=headless-backend.so", "--xwayland", "--socket=" + socket,
                               "--width=" + std::to_string(kWidth), "--height=" + std::to_string(kHeight),
                               "--idle-time=0", "--no-config"},
                              {{"XDG_RUNTIME_DIR", runtime_dir}});
  if (!d->server_) {
    why_not = "weston cannot be started";
    return nullptr;
  }
  // weston picks XWayland's display number itself and says which in its log.
  const std::string marker = "xserver listening on display ";
  if (!eventually(
          [&] { return d->server_->err().find(marker) != std::string::npos || !d->server_->running(); },
          40s) ||
      !d->server_->running()) {
    why_not = "weston did not start with XWayland: " + d->server_->err();
    return nullptr;
  }
  std::string log = d->server_->err();
  std::size_t at = log.find(marker) + marker.size();
  // Cuts from the end of the marker to the next space or newline: "xserver listening on display
  // :1" gives ":1", colon included, unlike the bare number from Xvfb.
  d->display_ = log.substr(at, log.find_first_of(" \n", at) - at);
  d->wayland_display_ = runtime_dir + "/" + socket;
  return d;
}

// SIGKILL leaves the server no chance to say goodbye to its clients. The wait lets callers go on
// once it has really ended.
void Desktop::kill_server() {
  if (server_) {
    server_->signal(SIGKILL);
    (void)server_->wait_exit(10s);
  }
}

// Both are asked to end before either is waited for, so their shutdowns overlap. One that outlasts
// its 5 s is killed when its Process member is destroyed.
Desktop::~Desktop() {
  if (window_manager_) window_manager_->signal(SIGTERM);
  if (server_) server_->signal(SIGTERM);
  if (window_manager_) (void)window_manager_->wait_exit(5s);
  if (server_) (void)server_->wait_exit(5s);
}

// A tool that cannot be started gives status -1 and no output. The readers are joined before the
// output is copied, because the exit can be noticed before the last bytes have been read.
ToolResult Desktop::tool(const std::string& program, const std::vector<std::string>& args) const {
  auto p = Process::start(program, args, {{"DISPLAY", display_}});
  if (!p) return {};
  ToolResult r;
  r.status = p->wait_exit(30s).value_or(-1);
  p->join_readers();  // the tools used here start no process that outlives them
  r.out = p->out();
  return r;
}

// If wmctrl fails, its output is empty and so is the list.
std::vector<WindowInfo> Desktop::windows_of(pid_t pid) const {
  std::vector<WindowInfo> list;
  std::istringstream lines(tool("wmctrl", {"-l", "-p"}).out);
  std::string line;
  while (std::getline(lines, line)) {
    // id desktop pid host title...
    std::istringstream fields(line);
    std::string id, desktop, owner, host;
    if (!(fields >> id >> desktop >> owner >> host)) continue;
    if (owner != std::to_string(pid)) continue;
    std::string title;
    std::getline(fields, title);
    // The stream stops right after the host field, so the rest of the line begins with the
    // separating space. Only that one is removed; spaces belonging to the title stay.
    if (!title.empty() && title.front() == ' ') title.erase(0, 1);
    list.push_back(WindowInfo{id, title});
  }
  return list;
}

// With -i, wmctrl takes the argument as a window id instead of matching it against titles.
void Desktop::close(const WindowInfo& w) const { (void)tool("wmctrl", {"-i", "-c", w.id}); }

// In the -e list the first 0 is the default gravity, and -1 for width and height leaves the size
// as it is.
void Desktop::move(const WindowInfo& w, int x, int y) const {
  (void)tool("wmctrl",
             {"-i", "-r", w.id, "-e", "0," + std::to_string(x) + "," + std::to_string(y) + ",-1,-1"});
}

// Fields whose line is not found stay 0, so a window that is already gone measures as all zeros.
Geometry Desktop::geometry(const WindowInfo& w) const {
  Geometry g;
  std::istringstream lines(tool("xwininfo", {"-id", w.id}).out);
  std::string line;
  auto value_of = [](const std::string& text) { return std::atoi(text.c_str() + text.find(':') + 1); };
  while (std::getline(lines, line)) {
    if (line.find("Absolute upper-left X:") != std::string::npos) g.x = value_of(line);
    if (line.find("Absolute upper-left Y:") != std::string::npos) g.y = value_of(line);
    if (line.find("  Width:") != std::string::npos) g.width = value_of(line);
    if (line.find("  Height:") != std::string::npos) g.height = value_of(line);
  }
  return g;
}

// Replaces the clipboard and the page's selection. --sync waits until the window is active;
// otherwise the keys could go to another window.
std::string Desktop::page_text(const WindowInfo& w) const {
  (void)tool("xdotool", {"windowactivate", "--sync", w.id});
  (void)tool("xdotool", {"key", "--clearmodifiers", "ctrl+a", "ctrl+c"});
  return tool("xclip", {"-o", "-selection", "clipboard"}).out;
}

Screenshot Desktop::screenshot(const std::string& png_path) const {
  Screenshot shot;
  if (tool("import", {"-window", "root", png_path}).status != 0) return shot;
  std::string raw_path = png_path + ".rgb";
  if (tool("convert", {png_path, "-depth", "8", "rgb:" + raw_path}).status != 0) return shot;
  std::ifstream in(raw_path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(raw_path.c_str());
  // A full screen is 1920 * 1080 * 3 = 6,220,800 bytes. The sizes are set only after this check,
  // so a failed shot stays 0 by 0 and pixel() can rely on rgb matching them.
  if (bytes.size() != static_cast<std::size_t>(kWidth) * kHeight * 3) return shot;
  shot.width = kWidth;
  shot.height = kHeight;
  shot.rgb = std::move(bytes);
  return shot;
}

// Points outside the picture read as 0, the same as black. Inside, (2, 1) on a 1920 wide shot
// starts at byte (1920 + 2) * 3 = 5766.
std::uint32_t Screenshot::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
  return (std::uint32_t{rgb[i]} << 16) | (std::uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
}

std::optional<Geometry> grey_text_box(const Screenshot& shot, const Geometry& area) {
  // The box starts inside out, so the first grey pixel sets all four sides, and right is still -1
  // if none was found.
  int left = area.x + area.width, top = area.y + area.height, right = -1, bottom = -1;
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) {
      std::uint32_t p = shot.pixel(x, y);
      int r = static_cast<int>(p >> 16), g = static_cast<int>((p >> 8) & 0xFF),
          b = static_cast<int>(p & 0xFF);
      // The glyphs' cores are #555; their smoothed edges blend it with the white page. Anything
      // grey and clearly darker than the page counts; coloured pixels do not.
      bool grey = std::abs(r - g) <= 12 && std::abs(g - b) <= 12 && r >= 0x40 && r <= 0xB0;
      if (!grey) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return std::nullopt;
  // The sides are inclusive, hence the + 1: grey from x = 10 to 14 is 5 wide.
  return Geometry{left, top, right - left + 1, bottom - top + 1};
}

// Only exact matches count, so smoothed edges do not. An empty area gives 0 instead of dividing by
// zero; 2 hits in a 4 by 2 area give 0.25.
double share_of_colour(const Screenshot& shot, const Geometry& area, std::uint32_t rgb) {
  if (area.width <= 0 || area.height <= 0) return 0;
  std::size_t hits = 0;
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) hits += shot.pixel(x, y) == rgb ? 1 : 0;
  }
  return static_cast<double>(hits) / (static_cast<double>(area.width) * area.height);
}

}  // namespace e2e_gtk
