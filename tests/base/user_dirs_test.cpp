// The download folder as xdg-user-dirs records it.
#include "platform/base/user_dirs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace platform {
namespace {

// Each case is the whole contents of a settings file, parsed for the DOWNLOAD entry with /home/ana
// as the home folder. An expected nullopt means that no line counted as a record.
TEST(UserDirs, ReadsTheDownloadLineAsGlibDoes) {
  struct Case {
    const char* contents;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/home/ana/Downloads"},
      // the names of the user's language, in UTF-8, unchanged
      {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
       "XDG_DOWNLOAD_DIR=\"$HOME/T\xc3\xa9l\xc3\xa9\x63hargements\"\n",
       "/home/ana/T\xc3\xa9l\xc3\xa9\x63hargements"},
      {"  XDG_DOWNLOAD_DIR =\t\"/srv/downloads/\"", "/srv/downloads"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/My \\\"files\\\\\"\n", "/home/ana/My \"files\\"},
      {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", "/home/ana"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n", "/home/ana/b"},   // the last counts
      {"XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"relative\"\n", "/home/ana/a"},  // not a record
      {"XDG_DOWNLOAD_DIR=\"$HOMEfolder\"\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR=$HOME/Downloads\n", std::nullopt},    // unquoted
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\n", std::nullopt},  // unclosed
      {"XDG_DOWNLOADS_DIR=\"$HOME/Downloads\"\n", std::nullopt},
      {"# XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", std::nullopt},
      {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_user_dir(c.contents, "DOWNLOAD", "/home/ana"), c.expected) << c.contents;
}

TEST(UserDirs, WithoutAHomeOnlyAbsoluteFoldersCount) {
  // A $HOME path cannot be expanded without a home, so the line yields nothing, while an absolute
  // path needs no home and is returned.
  EXPECT_EQ(parse_user_dir("XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "DOWNLOAD", std::nullopt), std::nullopt);
  EXPECT_EQ(parse_user_dir("XDG_DOWNLOAD_DIR=\"/data/dl\"\n", "DOWNLOAD", std::nullopt), "/data/dl");
}

}  // namespace
}  // namespace platform
