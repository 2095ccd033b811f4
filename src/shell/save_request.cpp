/*
 * Turns the host's JSON request into a target path or a cancellation. save_request first reads the
 * texts with their defaults, then takes one of two routes: a folder from the environment joined
 * with the requested name, or a dialog preset with the downloads folder. Both routes end in the
 * same step, which adds the extension.
 */
#include "src/shell/save_request.h"

#include "platform/plugins/basic/dialog.h"
#include "src/shell/downloads_folder.h"
#include "src/shell/target_paths.h"
#include "src/windows/focus.h"

namespace brovanite {
namespace {

// Compares the ranges directly, so the answer does not depend on the C locale and a char with a
// negative value is simply rejected.
bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string save_extension(const platform::Json& message) {
  std::optional<std::string> ext = platform::json_string_at(message, "ext");
  if (!ext || ext->empty()) return std::string(kDefaultSaveExtension);
  // One unfit character rejects the whole text instead of being dropped: "tar.gz" gives "html"
  // because of its dot, while "PDF" passes with its case kept.
  for (char c : *ext) {
    if (!is_ascii_alnum(c)) return std::string(kDefaultSaveExtension);
  }
  return *ext;
}

std::optional<std::string> save_folder() {
  std::optional<std::string> folder = env_text("BROVANITE_SAVE_TO");
  if (!folder) folder = env_text("BROVANITE_PDF_TO");
  if (folder && folder->empty()) return std::nullopt;
  return folder;
}

std::optional<std::uint64_t> dialog_parent(const platform::AppHandle& app) {
  std::optional<platform::Window> front = front_window(app);
  if (!front) return std::nullopt;
  return front->id;
}

platform::Json save_request(const platform::AppHandle& app, const platform::Json& message) {
  std::string name = platform::json_string_or(message, "name", kDefaultSaveName);
  std::string title = platform::json_string_or(message, "title", kDefaultSaveTitle);
  std::string ext = save_extension(message);
  std::string filter = platform::json_string_or(message, "filter", kDefaultSaveFilter);

  std::string target;
  if (std::optional<std::string> folder = save_folder()) {
    target = join_folder(*folder, name, kDefaultSaveName);
  } else {
    std::optional<std::string> chosen =
        platform::save_file_dialog(app, platform::SaveDialogOptions{.title = title,
                                                                    .folder = downloads_folder(),
                                                                    .name = name,
                                                                    .filter_name = filter,
                                                                    .extensions = {ext},
                                                                    .parent = dialog_parent(app)});
    if (!chosen) return {{"cancelled", true}};
    target = std::move(*chosen);
  }
  // A path typed into the dialog gets the same treatment: with "pdf", "/a/report" becomes
  // "/a/report.pdf" and "/a/report.txt" stays.
  return {{"path", with_extension_if_none(std::move(target), ext)}};
}

}  // namespace brovanite
