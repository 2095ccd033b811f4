/*
 * Asks the configured endpoints in order for a release manifest and turns the first usable one
 * into an Update, or into an empty optional when there is nothing newer. A failed request, a
 * status outside 2xx, an oversized body or an unreadable manifest moves on to the next endpoint.
 * Once a manifest parses, its verdict is final, even when that is an error, and a 204 likewise
 * ends the search.
 */
#include "platform/plugins/updater/manifest.h"
#include "platform/plugins/updater/module.h"

namespace platform {

UpdaterResult<std::optional<Update>> fetch_release(const Updater& updater) {
  const UpdaterSettings& s = *updater.settings;
  HttpHeaders headers;
  // The default is added only when the configured headers have no Accept in any letter case, so
  // two are not sent.
  if (!http_header_get(s.builder.headers, "Accept")) headers.emplace_back("Accept", "application/json");
  headers.insert(headers.end(), s.builder.headers.begin(), s.builder.headers.end());
  const HttpClientConfig client = updater_client_config(s, s.builder.timeout);

  std::optional<UpdaterError> last_error;
  for (const auto& endpoint : s.builder.config.endpoints) {
    std::string body;
    bool too_large = false;
    HttpHandlers handlers;
    // A manifest is a few kilobytes: an answer past the bound is no manifest, and reading it
    // would only fill memory.
    handlers.on_chunk = [&body, &too_large](std::string_view chunk) {
      // The subtraction cannot wrap because the body never grows past the limit. Returning false
      // makes http_get report a normal outcome, so the flag has to carry the reason.
      if (chunk.size() > kManifestSizeLimit - body.size()) {
        too_large = true;
        return false;
      }
      body.append(chunk);
      return true;
    };
    auto outcome = http_get(client, endpoint, headers, handlers);
    if (!outcome) {
      last_error = std::move(outcome.error());
      continue;
    }
    if (outcome->status == 204) return std::optional<Update>();
    // Records no error: if every endpoint answers 404, the general message at the end is returned,
    // but an error kept from another endpoint takes precedence.
    if (outcome->status < 200 || outcome->status > 299) continue;
    if (too_large) {
      last_error = updater_fail(UpdaterErrorKind::ManifestInvalid,
                                "the release manifest from " + endpoint + " is larger than 1 MiB")
                       .error();
      continue;
    }

    auto manifest = parse_release_manifest(body);
    if (!manifest) {
      last_error = std::move(manifest.error());
      continue;
    }
    // Compared before the platform is looked up, so a manifest without this platform is an error
    // only when its version is newer.
    if (semver_compare(manifest->version, s.builder.current_version) <= 0) return std::optional<Update>();
    auto entry = select_platform(*manifest, s.platform_names);
    if (!entry) return std::unexpected(std::move(entry.error()));
    if (!is_https_address(entry->url)) {
      return updater_fail(UpdaterErrorKind::ManifestInvalid,
                          "the release's package address \"" + entry->url + "\" is not an https address");
    }
    Update update;
    update.settings = updater.settings;
    update.current_version = semver_display(s.builder.current_version);
    update.version = manifest->version_text;
    update.notes = std::move(manifest->notes);
    update.raw_json = std::move(manifest->raw);
    update.target = std::move(entry->name);
    update.download_url = std::move(entry->url);
    update.signature = std::move(entry->signature);
    return std::optional<Update>(std::move(update));
  }
  if (last_error) return std::unexpected(std::move(*last_error));
  return updater_fail(UpdaterErrorKind::ManifestUnavailable, "no update endpoint gave a release manifest");
}

}  // namespace platform
