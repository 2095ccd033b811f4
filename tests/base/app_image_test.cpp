// Which app image a program runs from: $APPIMAGE counts only for the image that the program file is,
// or that the app image runtime mounted at $APPDIR around it; an inherited one names another program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/base/app_image.h"

namespace {

// An empty optional removes the variable instead of setting it to "", so a case can tell "unset"
// from "set to nothing". The same helper puts the saved values back at the end.
void set_or_unset(const char* name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

TEST(OwnAppImage, OnlyTheImageThisProgramRunsFrom) {
  // The process id in the name keeps two runs at the same time out of each other's folders.
  const auto root =
      std::filesystem::temp_directory_path() / ("brovanite-app-image-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "app");
  std::filesystem::create_directories(root / "mount/usr/bin");
  std::filesystem::create_directories(root / "other-mount/usr/bin");
  // "mountain" starts with the letters of "mount", so a plain prefix test of the program path
  // against $APPDIR would accept a program outside the mount.
  std::filesystem::create_directories(root / "mountain/usr/bin");
  const std::string image = (root / "app/Brovanite.AppImage").string();
  const std::string foreign = (root / "app/Other.AppImage").string();
  const std::string mounted = (root / "mount/usr/bin/brovanite").string();
  const std::string lookalike = (root / "mountain/usr/bin/brovanite").string();
  // All four must exist as files, so that a refused case is refused for the reason it names and
  // not for a missing file. gone.AppImage is never created.
  for (const auto& f : {image, foreign, mounted, lookalike}) std::ofstream(f) << "program";
  ::symlink(image.c_str(), (root / "app/link.AppImage").c_str());
  const std::string mount = (root / "mount").string();

  struct Case {
    const char* what;
    std::optional<std::string> appimage;
    std::optional<std::string> appdir;
    std::string exe;
    std::optional<std::string> expected;
  };
  // A match gives back $APPIMAGE as it was written, not the resolved file: the link case expects
  // the path of the link although the program is its target.
  const Case cases[] = {
      {"no APPIMAGE", std::nullopt, mount, mounted, std::nullopt},
      {"run from the image itself", image, std::nullopt, image, image},
      {"run from the image through a link", (root / "app/link.AppImage").string(), std::nullopt, image,
       (root / "app/link.AppImage").string()},
      {"run from the image's mount", image, mount, mounted, image},
      {"run from the mount, APPDIR with a trailing slash", image, mount + "/", mounted, image},
      {"a foreign image, no mount", foreign, std::nullopt, image, std::nullopt},
      {"a foreign image's mount", foreign, (root / "other-mount").string(), image, std::nullopt},
      {"a folder whose name starts like the mount's", image, mount, lookalike, std::nullopt},
      {"a relative APPIMAGE", "app/Brovanite.AppImage", mount, mounted, std::nullopt},
      {"APPIMAGE names a folder", (root / "app").string(), mount, mounted, std::nullopt},
      {"APPIMAGE names nothing", (root / "app/gone.AppImage").string(), mount, mounted, std::nullopt},
      {"the root as APPDIR", image, "/", mounted, std::nullopt},
  };
  // Copied into a string because setenv in the loop may change or free what getenv points to.
  const auto saved_image =
      std::getenv("APPIMAGE") ? std::optional<std::string>(std::getenv("APPIMAGE")) : std::nullopt;
  const auto saved_dir =
      std::getenv("APPDIR") ? std::optional<std::string>(std::getenv("APPDIR")) : std::nullopt;
  for (const auto& c : cases) {
    set_or_unset("APPIMAGE", c.appimage);
    set_or_unset("APPDIR", c.appdir);
    EXPECT_EQ(platform::own_app_image(c.exe), c.expected) << c.what;
  }
  // EXPECT_EQ does not leave the test, so the environment is put back and the folders are removed
  // even after a failed case.
  set_or_unset("APPIMAGE", saved_image);
  set_or_unset("APPDIR", saved_dir);
  std::filesystem::remove_all(root);
}

}  // namespace
