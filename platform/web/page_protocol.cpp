/*
 * Builds the response for an embedded page: look up the path, decompress the bytes, fill in
 * nonces, add hashes and attach the policy. The configured policy is copied for each response, and
 * the nonces and hashes go into that copy, so nothing carries over from one response to the next.
 * The header is written last, once the policy has received all its sources. Failures give a plain
 * text response without a policy header.
 */
#include "platform/web/page_protocol.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <optional>

#include "platform/web/brotli_decode.h"

namespace platform {
namespace {

PageResponse text_response(int status, std::string body) {
  return PageResponse{status, "text/plain; charset=utf-8", {}, std::move(body)};
}

// Compares the end of the path case-sensitively, so "/a.HTML" gets the fallback type. The result
// also decides in serve_app_page whether nonces are filled in.
std::string content_type_for(std::string_view path) {
  struct Type {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html"},     {".htm", "text/html"},       {".css", "text/css"},
      {".js", "text/javascript"}, {".mjs", "text/javascript"}, {".json", "application/json"},
      {".svg", "image/svg+xml"},  {".png", "image/png"},       {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},   {".txt", "text/plain"},
  };
  for (const auto& t : kTypes) {
    if (path.ends_with(t.extension)) return std::string(t.type);
  }
  return "application/octet-stream";
}

/// A nonce from the system's CSPRNG, in decimal; nothing when the system cannot give one.
std::optional<std::string> draw_nonce() {
  std::uint64_t value = 0;
  auto* p = reinterpret_cast<unsigned char*>(&value);
  std::size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
  // on until all 8 bytes are there.
  while (got < sizeof value) {
    ssize_t n = ::getrandom(p + got, sizeof value - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    got += static_cast<std::size_t>(n);
  }
  return std::to_string(value);
}

void add_source(std::map<std::string, std::string>& policy, const std::string& directive,
                std::string_view source) {
  // Creates the directive if the policy lacks it. Sources are separated by a blank: "'self'"
  // becomes "'self' 'nonce-5'".
  std::string& sources = policy[directive];
  if (!sources.empty()) sources += ' ';
  sources += source;
}

/// Replaces every occurrence of `placeholder` with its own fresh nonce and names each nonce in
/// `directive`. False when no nonce could be drawn.
bool fill_nonces(std::string& page, std::string_view placeholder, const std::string& directive,
                 std::map<std::string, std::string>& policy) {
  std::size_t at = 0;
  while ((at = page.find(placeholder, at)) != std::string::npos) {
    auto nonce = draw_nonce();
    // The page may be partly filled at this point; the caller drops it and answers 500.
    if (!nonce) return false;
    page.replace(at, placeholder.size(), *nonce);
    // Continues behind the inserted digits, whose length differs from the placeholder's.
    at += nonce->size();
    add_source(policy, directive, "'nonce-" + *nonce + "'");
  }
  return true;
}

}  // namespace

std::string csp_header_value(const std::map<std::string, std::string>& policy) {
  std::string out;
  for (const auto& [directive, sources] : policy) {
    if (!out.empty()) out += "; ";
    out += directive;
    out += ' ';
    out += sources;
  }
  return out;
}

PageResponse serve_app_page(const AssetTable& assets,
                            const std::map<std::string, std::string>& configured_policy,
                            const std::string& path) {
  // The path must equal a stored key exactly; "/" is not turned into an index page here.
  auto stored = assets.asset_bytes.find(path);
  if (stored == assets.asset_bytes.end()) return text_response(404, "not found");
  auto page = brotli_decompress(stored->second);
  if (!page) return text_response(500, "the embedded page " + path + " is damaged: " + page.error().message);

  std::string type = content_type_for(path);
  std::map<std::string, std::string> policy = configured_policy;
  // Placeholders in other types, such as a script file, stay as they are.
  if (type == "text/html") {
    if (!fill_nonces(*page, kStyleNoncePlaceholder, "style-src", policy) ||
        !fill_nonces(*page, kScriptNoncePlaceholder, "script-src", policy)) {
      return text_response(500, "no random nonce could be drawn for " + path);
    }
  }
  // Hashes are added whatever the content type, so they alone can create a "script-src" directive.
  for (const auto& hash : assets.global_hashes) add_source(policy, "script-src", hash);
  if (auto own = assets.page_hashes.find(path); own != assets.page_hashes.end()) {
    for (const auto& hash : own->second) add_source(policy, "script-src", hash);
  }

  PageResponse response{200, std::move(type), {}, std::move(*page)};
  // With nothing configured and nothing added, the header is left out rather than sent empty.
  if (!policy.empty()) response.headers.emplace_back("Content-Security-Policy", csp_header_value(policy));
  return response;
}

}  // namespace platform
