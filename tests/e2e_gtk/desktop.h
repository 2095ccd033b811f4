// A private desktop for end-to-end tests of build/brovanite: an Xvfb display of its own with the
// openbox window manager, the X tools a person's actions are played with (wmctrl closes and moves
// windows through the window manager, xdotool types, xclip reads the clipboard, ImageMagick takes
// screenshots, xwininfo measures), and processes whose output is collected while the test waits.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace e2e_gtk {

using Env = std::vector<std::pair<std::string, std::string>>;

/// Polls `condition` every 50 ms until it holds or `limit` has passed; answers whether it held.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(30));

/// A started program whose standard output and error are read by threads of their own. Destroying
/// it kills a process that still runs.
class Process {
 public:
  static std::unique_ptr<Process> start(const std::string& program, const std::vector<std::string>& args,
                                        const Env& env = {});
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  std::string out() const;
  std::string err() const;
  /// The exit status (128 + N after signal N) once the process has ended within `limit`.
  std::optional<int> wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(30));
  bool running();
  void signal(int number) const;
  /// Waits until both outputs have ended (for a process that has ended and left no child behind).
  void join_readers();

 private:
  Process() = default;
  pid_t pid_ = -1;
  std::optional<int> status_;
  /// Shared with the readers, which may outlive the process object (see the destructor).
  struct Output {
    std::mutex mu;
    std::string out, err;
  };
  std::shared_ptr<Output> output_ = std::make_shared<Output>();
  std::thread out_reader_, err_reader_;
};

struct ToolResult {
  int status = -1;
  std::string out;
};

struct WindowInfo {
  std::string id;  // as wmctrl writes it, e.g. 0x00400007
  std::string title;
};

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;  // the window's client area on the screen
};

/// A picture of the whole screen, 8-bit RGB, rows from the top.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  std::uint32_t pixel(int x, int y) const;  // 0xRRGGBB
};

class Desktop {
 public:
  /// Starts Xvfb on a free display number and openbox on it; nothing when either cannot start
  /// (then `why_not` says what is missing).
  static std::unique_ptr<Desktop> start(std::string& why_not);
  /// A Wayland session instead: headless weston, which is its own window manager, with XWayland
  /// as its X display (started by weston at the first X client). Its socket is made in `runtime_dir`.
  static std::unique_ptr<Desktop> start_weston(const std::string& runtime_dir, std::string& why_not);
  ~Desktop();

  static constexpr int kWidth = 1920;
  static constexpr int kHeight = 1080;

  const std::string& display() const { return display_; }
  /// The Wayland socket's path on a weston session; empty on Xvfb.
  const std::string& wayland_display() const { return wayland_display_; }
  /// Ends the X server at once, as the end of a session does (its clients lose the connection).
  void kill_server();
  /// Runs an X tool on this display to its end.
  ToolResult tool(const std::string& program, const std::vector<std::string>& args) const;

  /// The managed (shown) windows of process `pid`, in the window manager's order.
  std::vector<WindowInfo> windows_of(pid_t pid) const;
  /// The window manager's close, as its close button does it.
  void close(const WindowInfo& w) const;
  void move(const WindowInfo& w, int x, int y) const;
  Geometry geometry(const WindowInfo& w) const;
  /// The text of the page in `w`: select all and copy, read from the clipboard.
  std::string page_text(const WindowInfo& w) const;
  /// Takes a screenshot, keeping it as `png_path` too.
  Screenshot screenshot(const std::string& png_path) const;

 private:
  static std::unique_ptr<Desktop> start_once(std::string& why_not);
  Desktop() = default;
  std::unique_ptr<Process> server_;
  std::unique_ptr<Process> window_manager_;
  std::string display_;
  std::string wayland_display_;
};

/// The bounding box of the grey text (the loading page's #555) inside `area`, or nothing.
std::optional<Geometry> grey_text_box(const Screenshot& shot, const Geometry& area);
/// The share of `area`'s pixels that have exactly the colour `rgb`.
double share_of_colour(const Screenshot& shot, const Geometry& area, std::uint32_t rgb);

}  // namespace e2e_gtk
