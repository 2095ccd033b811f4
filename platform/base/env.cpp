/*
 * Reads variables in three layers, each built on the one before: a raw copy, a UTF-8 check and a
 * comparison with "1".
 */
#include "platform/base/env.h"

#include <cstdlib>

#include "platform/base/text.h"

namespace platform {

std::optional<std::string> env_var_os(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  // Copied because a later change to the environment may invalidate the pointer.
  return std::string(value);
}

Result<std::optional<std::string>> env_var(const char* name) {
  std::optional<std::string> value = env_var_os(name);
  if (value && !is_valid_utf8(*value)) return fail("environment variable was not valid unicode");
  return value;
}

bool env_switch(const char* name) {
  const Result<std::optional<std::string>> value = env_var(name);
  return value && *value && **value == "1";
}

}  // namespace platform
