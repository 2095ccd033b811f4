// The Windows resource script (icons/brovanite.rc) compiles with windres, and the compiled
// resources hold the icon group 32512 with its six images, the version block and the manifest.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace {

constexpr const char* kWindres = "x86_64-w64-mingw32-windres";

using testing_support::read_file;

// The shell's "command -v" exits with 0 when it finds the program; its output is thrown away.
bool have(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A type or name left at 0 means that the file did not give it as a number.
struct Resource {
  std::uint16_t type = 0;
  std::uint16_t name = 0;
  std::uint16_t language = 0;
  std::string data;
};

// Reads four bytes, lowest first. Each char goes through uint8_t because a signed char above 0x7F
// would otherwise spread its sign over the higher bytes, and the top byte is widened before the
// shift so that it cannot reach the sign bit of an int. The caller must make sure that four bytes
// exist at this position.
std::uint32_t u32(const std::string& s, std::size_t at) {
  return static_cast<std::uint8_t>(s[at]) | static_cast<std::uint8_t>(s[at + 1]) << 8 |
         static_cast<std::uint8_t>(s[at + 2]) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 3])) << 24;
}
std::uint16_t u16(const std::string& s, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(s[at]) | static_cast<std::uint8_t>(s[at + 1])
                                                                           << 8);
}

/// The resources of a .res file whose types and names are all numbers (ours are).
std::vector<Resource> parse_res(const std::string& res) {
  std::vector<Resource> out;
  std::size_t at = 0;
  // 32 bytes is the size of a header whose type and name are both numbers, so a shorter rest
  // cannot hold an entry.
  while (at + 32 <= res.size()) {
    std::uint32_t data_size = u32(res, at), header_size = u32(res, at + 4);
    Resource r;
    // 0xFFFF marks a numeric type or name, and the number itself is in the next two bytes.
    if (u16(res, at + 8) == 0xFFFF) r.type = u16(res, at + 10);
    if (u16(res, at + 12) == 0xFFFF) r.name = u16(res, at + 14);
    // The language is found from the end of the header, because the type and name before it can
    // vary in length. In a 32-byte header it is at offset 22.
    r.language = u16(res, at + header_size - 10);
    if (at + header_size + data_size > res.size()) {
      ADD_FAILURE() << "truncated resource file";
      break;
    }
    r.data = res.substr(at + header_size, data_size);
    // A .res file opens with an empty entry that only marks the format, and this drops it.
    if (data_size != 0) out.push_back(std::move(r));
    // Data is padded to a multiple of four: 5 bytes take up (5+3) & ~3 = 8.
    at += header_size + ((data_size + 3) & ~3u);
  }
  return out;
}

// Puts a zero byte after each character, which is UTF-16 little-endian for ASCII input only. The
// braces build a two-character string, so the zero byte is kept.
std::string utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += {c, '\0'};
  return out;
}

TEST(ResourceScript, CompilesToTheIconGroupVersionBlockAndManifest) {
  if (!have(kWindres)) GTEST_SKIP() << kWindres << " is not installed";
  const char* source_dir = std::getenv("BROVANITE_SOURCE_DIR");
  if (!source_dir) source_dir = BROVANITE_SOURCE_ROOT;
  const std::string icons = std::string(source_dir) + "/icons";
  const std::string out = ::testing::TempDir() + "/brovanite-resources.res";
  // Without the MinGW compiler, windres can use the host's C preprocessor: the script has no
  // #include.
  std::string preprocessor = have("x86_64-w64-mingw32-gcc") ? "" : " --preprocessor=cpp";
  // The command changes into the icons folder first because the script is given by its bare name.
  std::string command =
      "cd '" + icons + "' && " + kWindres + preprocessor + " -i brovanite.rc -O res -o '" + out + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  std::map<std::pair<int, int>, Resource> by_id;
  for (auto& r : parse_res(read_file(out))) {
    EXPECT_EQ(r.language, 1033) << "type " << r.type << " name " << r.name;
    by_id[{r.type, r.name}] = r;
  }
  EXPECT_EQ(by_id.size(), 9u) << "six images, the group, the version block and the manifest";
  // The [] of the map would insert an empty resource for an absent key, so each use comes after an
  // ASSERT_TRUE that the key is there. The written return type makes this a reference instead of a
  // copy.
  auto data_of = [&](int type, int name) -> const std::string& {
    return by_id[std::make_pair(type, name)].data;
  };

  // The position gives the image id: 16 px is image 1 and 256 px is image 6.
  const int sizes[] = {16, 24, 32, 48, 64, 256};
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(by_id.contains({3, i + 1})) << "icon image " << i + 1;
    std::string png =
        read_file(icons + "/png/" + std::to_string(sizes[i]) + "x" + std::to_string(sizes[i]) + ".png");
    EXPECT_EQ(data_of(3, i + 1), png) << "image " << i + 1 << " is the PNG of " << sizes[i] << " px";
  }

  ASSERT_TRUE(by_id.contains({14, 32512}));
  const std::string& group = data_of(14, 32512);
  // A 6-byte header is followed by one 14-byte entry for each image, 90 bytes in all. The entry of
  // the third image starts at 6 + 28 = 34.
  ASSERT_EQ(group.size(), 6u + 6 * 14);
  EXPECT_EQ(u16(group, 2), 1);
  EXPECT_EQ(u16(group, 4), 6);
  for (int i = 0; i < 6; ++i) {
    std::size_t e = 6 + 14 * static_cast<std::size_t>(i);
    // The side is stored in one byte, which cannot hold 256, so the icon format writes 0 for it.
    int side = sizes[i] == 256 ? 0 : sizes[i];
    EXPECT_EQ(static_cast<std::uint8_t>(group[e]), side);
    EXPECT_EQ(static_cast<std::uint8_t>(group[e + 1]), side);
    EXPECT_EQ(u16(group, e + 6), 32) << "bits per pixel";
    EXPECT_EQ(u16(group, e + 12), i + 1) << "image id";
  }

  ASSERT_TRUE(by_id.contains({16, 1}));
  const std::string& version = data_of(16, 1);
  // These bytes are the signature 0xFEEF04BD, lowest byte first, that opens the fixed part of a
  // version block; the offsets below count from it.
  auto fixed = version.find("\xbd\x04\xef\xfe");
  ASSERT_NE(fixed, std::string::npos);
  // Each 32-bit value packs two version numbers, the first in the high half: 0.8 is 0x00000008 and
  // 4.0 is 0x00040000.
  EXPECT_EQ(u32(version, fixed + 8), 0x00000008u) << "file version 0.8";
  EXPECT_EQ(u32(version, fixed + 12), 0x00040000u) << "file version .4.0";
  EXPECT_EQ(u32(version, fixed + 16), 0x00000008u) << "product version 0.8";
  EXPECT_EQ(u32(version, fixed + 20), 0x00040000u) << "product version .4.0";
  EXPECT_EQ(u32(version, fixed + 24), 0x3Fu) << "flags mask";
  EXPECT_EQ(u32(version, fixed + 28), 0u) << "flags";
  EXPECT_EQ(u32(version, fixed + 32), 0x40004u) << "VOS_NT_WINDOWS32";
  EXPECT_EQ(u32(version, fixed + 36), 1u) << "VFT_APP";
  for (const char* text : {"000004b0", "CompanyName", "Dunmoral", "FileDescription", "FileVersion",
                           "LegalCopyright", "ProductName", "ProductVersion", "0.8.4", "Brovanite"}) {
    // Strings in the version block are UTF-16, so a search for the plain ASCII text would not find
    // them.
    EXPECT_NE(version.find(utf16(text)), std::string::npos) << text;
  }
  EXPECT_NE(version.find(utf16("Translation")), std::string::npos);

  ASSERT_TRUE(by_id.contains({24, 1}));
  const std::string& manifest = data_of(24, 1);
  // The embedded manifest must equal the source file byte for byte, so the text checks below hold
  // for app.manifest as well.
  EXPECT_EQ(manifest, read_file(icons + "/app.manifest"));
  for (const char* text : {"Microsoft.Windows.Common-Controls", "6.0.0.0", "6595b64144ccf1df", "win32"}) {
    EXPECT_NE(manifest.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(manifest.find("requestedExecutionLevel"), std::string::npos);
  EXPECT_EQ(manifest.find("dpiAware"), std::string::npos);
}

}  // namespace
