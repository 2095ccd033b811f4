// The three values that the design leaves to be supplied from outside the program, fixed when the
// program is built (CMake cache variables BROVANITE_APP_IDENTIFIER, BROVANITE_UPDATE_HOST and
// BROVANITE_UPDATE_PUBKEY). The definition is generated at build time.
#pragma once

#include <string_view>

namespace brovanite {

struct BuildSettings {
  /// Reverse-domain form: "tld.maker.product", lower case.
  std::string_view app_identifier;
  /// Host name (and optional port) of the update server.
  std::string_view update_host;
  /// Base64 of a whole minisign public-key file (comment line and key line), 152 characters.
  /// Only ever a public key: the secret key that signs releases is never part of the program.
  std::string_view update_pubkey;
};

const BuildSettings& build_settings();

}  // namespace brovanite
