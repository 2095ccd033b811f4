/*
 * Takes a PDF request through target choice, address check, hidden window and print step, and
 * turns the outcome into a reply body. The request thread does the waiting while the page-load
 * handler and the print step run on the main thread. Two channels join them: one signals the
 * finished load, the other carries the print step's text. Each wait has its own deadline, and it
 * also ends when the sending end is destroyed.
 */
#include "src/shell/pdf_request.h"

#include <random>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/url.h"
#include "platform/plugins/basic/dialog.h"
#include "src/shell/downloads_folder.h"
#include "src/shell/save_request.h"
#include "src/shell/target_paths.h"

namespace brovanite {
namespace {

// Compares whole parts between slashes: "/a/../b.pdf" gives "", "a" and then "..", so true, while
// "/a..b/c.pdf" has no part equal to ".." and gives false.
bool has_parent_part(std::string_view path) {
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    if (path.substr(0, slash) == "..") return true;
    // The last part has no slash after it; without this stop, npos + 1 would wrap to 0 and the
    // loop would never advance.
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return false;
}

/// The folder of BROVANITE_PDF_TO joined with `name`, else the dialog's choice; nothing when the
/// user cancelled the dialog.
std::optional<std::string> configured_or_chosen_target(const platform::AppHandle& app,
                                                       const std::string& name) {
  std::optional<std::string> folder = env_text("BROVANITE_PDF_TO");
  // A variable that is set but empty counts as unset and leads to the dialog.
  if (folder && !folder->empty()) return join_folder(*folder, name, kDefaultPdfName);
  return platform::save_file_dialog(app, platform::SaveDialogOptions{.title = "Download PDF",
                                                                     .folder = downloads_folder(),
                                                                     .name = name,
                                                                     .filter_name = "PDF",
                                                                     .extensions = {"pdf"},
                                                                     .parent = dialog_parent(app)});
}

platform::Json error_body(std::string_view text) { return {{"error", text}}; }

/// With the hidden window open: wait for its page, let it settle, hand it to the print step and
/// wait for that step's answer.
platform::Json load_and_print(const platform::Window& window, Receiver<PageLoaded>& loaded,
                              const std::string& target, const PdfWaits& waits) {
  // An empty result means either that the 30 seconds of the default passed or that the window went
  // away with its sender; both give the same text.
  if (!loaded.receive_until(std::chrono::steady_clock::now() + waits.page_load))
    return error_body(kPageDidNotLoad);
  std::this_thread::sleep_for(waits.settle);

  auto [answer_tx, answer_rx] = make_channel<std::string>();
  // The step may run after this function has stopped waiting, so it holds its own copy of the
  // target. The sender moves into it, so a step dropped without running ends the wait below early.
  platform::Status queued = platform::with_platform_webview(
      window, [target, tx = std::move(answer_tx)](platform::PlatformWebview webview) {
        print_to_pdf(webview, target, tx);
      });
  if (!queued) return error_body(queued.error().message);
  std::optional<std::string> answer = answer_rx.receive_until(std::chrono::steady_clock::now() + waits.print);
  if (!answer) return error_body(kPrintDidNotStart);
  // Whatever text the print step sends is reported under "error"; there is no success body here.
  return error_body(*answer);
}

}  // namespace

std::optional<std::string> explicit_pdf_target(const platform::Json& message) {
  std::optional<std::string> to = platform::json_string_at(message, "to");
  if (!to || !to->starts_with('/') || has_parent_part(*to)) return std::nullopt;
  std::string_view file = last_component(*to);
  std::size_t dot = file.rfind('.');
  // With the file name "a.pdf" the dot is at 1 and "pdf" follows, so it passes; ".pdf" has its dot
  // at 0 and is refused, as are "a.PDF" and a name without a dot. A refused "to" is not an error:
  // the caller falls back to the other sources.
  if (dot == std::string_view::npos || dot == 0 || file.substr(dot + 1) != "pdf") return std::nullopt;
  return to;
}

std::string pdf_window_label() {
  // One generator for each thread, so requests running at once draw labels without a lock.
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<std::uint32_t> number;
  return "pdf" + std::to_string(number(generator));
}

void on_pdf_page_load(const Sender<PageLoaded>& loaded, const platform::PageLoadEvent& event) {
  if (event.kind == platform::PageLoadKind::Finished) (void)loaded.send(PageLoaded{});
}

void print_to_pdf(platform::PlatformWebview webview, const std::string& target,
                  const Sender<std::string>& answer) {
  // This system's web view cannot print to a file here; the host shows the text to the user.
  (void)webview;
  (void)target;
  (void)answer.send(std::string(kPrintAnswer));
}

std::optional<std::string> choose_pdf_target(const platform::AppHandle& app, const platform::Json& message) {
  std::optional<std::string> target = explicit_pdf_target(message);
  if (!target)
    target = configured_or_chosen_target(app, platform::json_string_or(message, "name", kDefaultPdfName));
  if (!target) return std::nullopt;
  // An explicit target already ends in ".pdf", so this matters for the folder and dialog choices.
  return with_extension_if_none(std::move(*target), "pdf");
}

platform::Json pdf_request(const platform::AppHandle& app, const platform::Json& message,
                           const PdfWaits& waits) {
  std::string url_text = platform::json_string_or(message, "url", "");
  std::optional<std::string> file = choose_pdf_target(app, message);
  if (!file) return {{"cancelled", true}};

  // Only now: a request without a valid address still shows the dialog first.
  platform::Result<platform::Url> url = platform::url_parse(url_text);
  if (!url) return error_body("bad address: " + url.error().message);

  auto [loaded_tx, loaded_rx] = make_channel<PageLoaded>();
  platform::WindowDesc desc;
  desc.label = pdf_window_label();
  desc.page = platform::WindowPage{platform::WindowPage::Kind::External, url->href()};
  desc.title = "PDF";
  desc.inner_size = platform::LogicalSize{kPdfWindowWidth, kPdfWindowHeight};
  desc.position = platform::LogicalPosition{kPdfWindowPosition, kPdfWindowPosition};
  desc.centred = false;
  desc.visible = false;
  // The window holds the only sending end: once it is gone, the wait for the load ends at once.
  desc.on_page_load = [tx = std::move(loaded_tx)](const platform::PageLoadEvent& event) {
    on_pdf_page_load(tx, event);
  };
  platform::Result<platform::Window> window = platform::build_webview_window(app, std::move(desc));
  if (!window) return error_body(window.error().message);

  // A load that finished before this call is not lost: its signal stays queued in the channel.
  // Both failures and answers come back as a body, so the close below is reached either way.
  platform::Json body = load_and_print(*window, loaded_rx, *file, waits);
  (void)platform::window_close(*window);
  return body;
}

}  // namespace brovanite
