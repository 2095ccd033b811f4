// The host's "pdf" request: turn a web page into a PDF file. The request picks a target file (the
// request's own "to", the folder of BROVANITE_PDF_TO, or the save dialog), checks the address, loads
// the page in a hidden window of its own and hands the printing to a step on the main thread with
// that window's web view. On this system that step does not print: it answers a fixed text that
// sends the user to the browser's own printing, and that text is the request's error reply. The
// hidden window is closed whatever the outcome once it exists.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app/app.h"
#include "platform/base/json.h"
#include "platform/window/window.h"
#include "src/shell/channel.h"

namespace brovanite {

inline constexpr std::string_view kPrintAnswer =
    "Download PDF is on macOS for now: use Open in browser and print from there.";
inline constexpr std::string_view kPageDidNotLoad = "The page did not load.";
inline constexpr std::string_view kPrintDidNotStart = "The web view did not start printing.";
inline constexpr std::string_view kDefaultPdfName = "Page.pdf";

inline constexpr double kPdfWindowWidth = 820;
inline constexpr double kPdfWindowHeight = 1100;
/// Far outside every screen.
inline constexpr double kPdfWindowPosition = -30000;

/// How long the request waits for each stage.
struct PdfWaits {
  std::chrono::milliseconds page_load{std::chrono::seconds(30)};
  /// After the page has loaded, so that its last layout is done before printing.
  std::chrono::milliseconds settle{400};
  std::chrono::milliseconds print{std::chrono::seconds(20)};
};

/// An empty signal on the page-load channel.
struct PageLoaded {};

/// The request's own target: "to" when it is an absolute path without ".." parts whose file name
/// has the extension "pdf" exactly (lower case); nothing otherwise.
std::optional<std::string> explicit_pdf_target(const platform::Json& message);

/// The target, in this order: the request's own, the folder of BROVANITE_PDF_TO joined with "name",
/// or the save dialog's choice; with ".pdf" added to a file name without extension; nothing when the
/// user cancelled the dialog (or chose no file-system path). Shows the dialog when neither "to" nor
/// BROVANITE_PDF_TO gives the target.
std::optional<std::string> choose_pdf_target(const platform::AppHandle& app, const platform::Json& message);

/// "pdf" followed by a random 32-bit number in decimal, from this thread's generator.
std::string pdf_window_label();

/// The hidden window's page-load handler (main thread): a finished load sends one signal; the start
/// of a load sends nothing. A send that nobody waits for any more is ignored.
void on_pdf_page_load(const Sender<PageLoaded>& loaded, const platform::PageLoadEvent& event);

/// The print step (main thread), lent the hidden window's web view: answers the fixed text on
/// `answer`, prints nothing and leaves the target alone.
void print_to_pdf(platform::PlatformWebview webview, const std::string& target,
                  const Sender<std::string>& answer);

/// The reply body: {"cancelled": true} or {"error": text}. Runs on a request thread, which waits
/// through the dialog, the page load, the settling time and the print step.
platform::Json pdf_request(const platform::AppHandle& app, const platform::Json& message,
                           const PdfWaits& waits = {});

}  // namespace brovanite
