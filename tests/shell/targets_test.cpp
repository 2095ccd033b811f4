// The pure rules of the host requests: the "ext" rule, the folders that stand in for the dialog,
// the file name a folder is joined with, the extension rule, the "to" rule of "pdf", the hidden
// window's label, the downloads folder and the channel between the request and the main thread.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <thread>

#include "platform/base/json.h"
#include "src/shell/channel.h"
#include "src/shell/downloads_folder.h"
#include "src/shell/pdf_request.h"
#include "src/shell/save_request.h"
#include "src/shell/target_paths.h"
#include "tests/shell/shell_fixture.h"

namespace {

using brovanite::explicit_pdf_target;
using brovanite::join_folder;
using brovanite::save_extension;
using brovanite::save_folder;
using brovanite::with_extension_if_none;
using platform::Json;
using shell_testing::ScopedEnv;

// Each value is wrapped as the "ext" of a request, and whatever breaks the rule gives "html".
// Accepted text keeps its case, so "PDF" stays "PDF". Nothing is trimmed or cut: " md" and
// "tar.gz" fall back as a whole instead of becoming "md" or "gz", and letters outside ASCII, such
// as full-width ones, do not count as letters.
TEST(SaveExtension, TakesOnlyNonEmptyAsciiLettersAndDigits) {
  struct Case {
    Json ext;
    const char* expected;
  };
  const Case cases[] = {
      {"md", "md"},
      {"PDF", "PDF"},
      {"mp4", "mp4"},
      {"7z", "7z"},
      {"", "html"},
      {" md", "html"},
      {"m d", "html"},
      {"md\t", "html"},
      {"tar.gz", "html"},
      {"é", "html"},
      {"m\xC3\xA9", "html"},
      {"ｍｄ", "html"},
      {42, "html"},
      {true, "html"},
      {nullptr, "html"},
      {Json::array({"md"}), "html"},
      {Json::object(), "html"},
      {"../x", "html"},
      {"md\n", "html"},
  };
  for (const Case& c : cases) {
    // EXPECT_EQ lets the remaining rows run after a mismatch, and the dumped value tells which row
    // it was.
    EXPECT_EQ(save_extension(Json{{"ext", c.ext}}), c.expected) << c.ext.dump();
  }
  EXPECT_EQ(save_extension(Json::object()), "html");
  // "ext" is only an element of this array and not a key, so a request that is no object also gets
  // the default.
  EXPECT_EQ(save_extension(Json::array({"ext", "md"})), "html");
}

// The two kinds of unusable value drop out at different stages. Invalid UTF-8 is passed over while
// choosing, so "\xFF\xFE" with "/pdf" gives "/pdf"; an empty text is chosen first and only then
// rejected, so "" with "/pdf" gives nothing.
TEST(SaveFolder, SaveToFirstThenPdfToAndAnEmptySaveToCountsAsNone) {
  struct Case {
    const char* save_to;
    const char* pdf_to;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"/out", "/pdf", "/out"},        {nullptr, "/pdf", "/pdf"},
      {"", "/pdf", std::nullopt},  // chosen, then empty: the dialog opens
      {nullptr, "", std::nullopt},     {nullptr, nullptr, std::nullopt},
      {"\xFF\xFE", "/pdf", "/pdf"},  // not valid UTF-8: as if unset
      {"\xFF", nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    // Both guards live for one pass of the loop, so no row sees the values of the row before. A
    // null entry also hides a value the test program itself was started with.
    ScopedEnv save("BROVANITE_SAVE_TO", c.save_to);
    ScopedEnv pdf("BROVANITE_PDF_TO", c.pdf_to);
    EXPECT_EQ(save_folder(), c.expected)
        << (c.save_to ? c.save_to : "(unset)") << " / " << (c.pdf_to ? c.pdf_to : "(unset)");
  }
}

// Only the last component of the host's name is used, which turns "../../etc/passwd" into
// "/out/passwd". Where that component is empty, "." or "..", the third argument takes its place:
// "dir/" ends in an empty component and gives "/out/Page.html".
TEST(JoinFolder, KeepsTheHostsNameInsideTheFolder) {
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"Page.html", "/out/Page.html"},
      {"notes", "/out/notes"},
      {"../../etc/passwd", "/out/passwd"},
      {"/etc/passwd", "/out/passwd"},
      {"sub/page.html", "/out/page.html"},
      {"..", "/out/Page.html"},
      {".", "/out/Page.html"},
      {"", "/out/Page.html"},
      {"dir/", "/out/Page.html"},
      {".hidden", "/out/.hidden"},
      {"a b é.html", "/out/a b é.html"},
  };
  for (const Case& c : cases) EXPECT_EQ(join_folder("/out", c.name, "Page.html"), c.expected) << c.name;
  // A slash at the end of the folder is not doubled, and a relative folder stays relative.
  EXPECT_EQ(join_folder("/out/", "a.html", "Page.html"), "/out/a.html");
  EXPECT_EQ(join_folder("rel", "a.html", "Page.html"), "rel/a.html");
}

// A final dot counts as an extension, so "/out/a." stays as it is. The given extension never
// replaces a present one: "archive.tar.gz" asked for "pdf" keeps its name.
TEST(WithExtensionIfNone, AddsOnlyWhenTheFileNameHasNone) {
  struct Case {
    const char* path;
    const char* ext;
    const char* expected;
  };
  const Case cases[] = {
      {"/out/notes", "md", "/out/notes.md"},
      {"/out/notes.txt", "md", "/out/notes.txt"},
      {"/out/.bashrc", "html", "/out/.bashrc.html"},  // a leading dot is no extension
      {"/out/a.", "html", "/out/a."},
      {"/out.d/report", "pdf", "/out.d/report.pdf"},  // dots of folders do not count
      {"/out/archive.tar.gz", "pdf", "/out/archive.tar.gz"},
      {"/out/REPORT.PDF", "pdf", "/out/REPORT.PDF"},
  };
  for (const Case& c : cases) EXPECT_EQ(with_extension_if_none(c.path, c.ext), c.expected) << c.path;
}

// An accepted path comes back unchanged, even with a "." part in it. "~" is not expanded, so
// "~/report.pdf" is a relative path; "/out/.pdf" is a name with a leading dot and no extension;
// and the slash at the end of "/out/report.pdf/" leaves no file name.
TEST(ExplicitPdfTarget, OnlyAbsolutePathsWithALowerCasePdfExtensionAndNoParentParts) {
  struct Case {
    Json to;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"/out/report.pdf", "/out/report.pdf"},
      {"/report.pdf", "/report.pdf"},
      {"/out/a.b.pdf", "/out/a.b.pdf"},
      {"/out/./report.pdf", "/out/./report.pdf"},
      {"/out/report.PDF", std::nullopt},
      {"/out/report.Pdf", std::nullopt},
      {"out/report.pdf", std::nullopt},
      {"./report.pdf", std::nullopt},
      {"report.pdf", std::nullopt},
      {"~/report.pdf", std::nullopt},
      {"/out/../etc/report.pdf", std::nullopt},
      {"/../report.pdf", std::nullopt},
      {"/out/..", std::nullopt},
      {"/out/.pdf", std::nullopt},
      {"/out/report.pdf/", std::nullopt},
      {"/out/report.pdfx", std::nullopt},
      {"/out/report", std::nullopt},
      {"/out/report.txt", std::nullopt},
      {"", std::nullopt},
      {"/", std::nullopt},
      {7, std::nullopt},
      {Json::array({"/out/report.pdf"}), std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(explicit_pdf_target(Json{{"to", c.to}}), c.expected) << c.to.dump();
  EXPECT_EQ(explicit_pdf_target(Json::object()), std::nullopt);
  // The right path as a bare string is refused as well: it has to be the "to" of an object.
  EXPECT_EQ(explicit_pdf_target(Json("/out/report.pdf")), std::nullopt);
}

TEST(PdfWindowLabel, IsPdfAndAnUnsigned32BitNumberWithoutLeadingZeros) {
  // Ten digits reach up to 9999999999, beyond 32 bits, so the pattern alone is not enough and the
  // number is compared with 4294967295 below.
  const std::regex form("pdf(0|[1-9][0-9]{0,9})");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string label = brovanite::pdf_window_label();
    // ASSERT stops the test here on a wrong label, since stoull would throw on text without
    // digits.
    ASSERT_TRUE(std::regex_match(label, form)) << label;
    EXPECT_LE(std::stoull(label.substr(3)), 4294967295ULL);
    seen.insert(label);
  }
  // Allows up to 9 repeats among 200 labels, so a chance repeat does not fail the test while a
  // constant or a small range does.
  EXPECT_GT(seen.size(), 190u);
}

// The fresh folder plays the home folder, so the tests do not depend on the folders of the account
// that runs them.
class DownloadsFolder : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = shell_testing::make_temp_dir(); }
  void TearDown() override { shell_testing::remove_tree(dir_); }
  std::string dir_;
};

// Takes "Downloads" through three states: missing, a plain file and a folder. Only the last one
// counts. The temporary folder is returned as TMPDIR names it, although nothing here creates it.
// `dir_` is made in SetUp, before TMPDIR changes.
TEST_F(DownloadsFolder, HomeDownloadsWhenItIsAFolderElseTheTemporaryFolder) {
  ScopedEnv tmp("TMPDIR", "/tmp/bv-not-checked");
  ScopedEnv config("XDG_CONFIG_HOME", (dir_ + "/config").c_str());  // holds no user-dirs.dirs
  {
    ScopedEnv home("HOME", dir_.c_str());
    EXPECT_EQ(brovanite::downloads_folder(), "/tmp/bv-not-checked");  // no Downloads yet
    // The unnamed stream is closed at the end of the statement, so the file is there for the next
    // call.
    std::ofstream(dir_ + "/Downloads") << "a file";
    EXPECT_EQ(brovanite::downloads_folder(), "/tmp/bv-not-checked");
    // mkdir fails on a name that is taken, so the file has to go first.
    std::remove((dir_ + "/Downloads").c_str());
    ASSERT_EQ(::mkdir((dir_ + "/Downloads").c_str(), 0700), 0);
    EXPECT_EQ(brovanite::downloads_folder(), dir_ + "/Downloads");
  }
  ScopedEnv unset("HOME", nullptr);
  EXPECT_EQ(brovanite::downloads_folder(), "/tmp/bv-not-checked");
}

TEST_F(DownloadsFolder, TheDesktopsDownloadFolderComesFirstWhenItExists) {
  ScopedEnv home("HOME", dir_.c_str());
  ScopedEnv config("XDG_CONFIG_HOME", nullptr);  // the default: $HOME/.config
  ASSERT_EQ(::mkdir((dir_ + "/.config").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((dir_ + "/Downloads").c_str(), 0700), 0);
  // The "c" is written as \x63 because a hex escape takes in every hex digit that follows: "\xa9c"
  // would be read as one escape that does not fit a char.
  const std::string localised = dir_ + "/T\xc3\xa9l\xc3\xa9\x63hargements";
  std::ofstream(dir_ + "/.config/user-dirs.dirs")
      << "XDG_DOWNLOAD_DIR=\"$HOME/T\xc3\xa9l\xc3\xa9\x63hargements\"\n";
  EXPECT_EQ(brovanite::downloads_folder(), dir_ + "/Downloads");  // recorded, but not there
  ASSERT_EQ(::mkdir(localised.c_str(), 0700), 0);
  EXPECT_EQ(brovanite::downloads_folder(), localised);
  // This folder has no user-dirs.dirs, so the recorded name is no longer found and the result
  // falls back to "Downloads", although the localised folder still exists.
  ScopedEnv elsewhere("XDG_CONFIG_HOME", (dir_ + "/other").c_str());
  EXPECT_EQ(brovanite::downloads_folder(), dir_ + "/Downloads");
}

TEST(Channel, DeliversInOrderAndEndsTheWaitWhenEverySenderIsGone) {
  auto [tx, rx] = brovanite::make_channel<int>();
  // A function and not a fixed time, so that each wait gets its own full 20 seconds.
  auto soon = [] { return std::chrono::steady_clock::now() + std::chrono::seconds(20); };
  EXPECT_TRUE(tx.send(1));
  EXPECT_TRUE(tx.send(2));
  EXPECT_EQ(rx.receive_until(soon()), 1);
  EXPECT_EQ(rx.receive_until(soon()), 2);
  // Nothing sent: the deadline ends the wait.
  EXPECT_EQ(rx.receive_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(20)), std::nullopt);

  // The copy is made before `tx` is moved into the block below and destroyed there, which leaves
  // `copy` as the only sender.
  std::optional<brovanite::Sender<int>> copy(tx);
  { auto gone = std::move(tx); }
  // The reset may come before or during the wait; both orders must end it with nothing.
  std::thread later([&] { copy.reset(); });
  // The last sender goes away without a word: the wait ends long before its deadline.
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(rx.receive_until(soon()), std::nullopt);
  // An expired deadline would also give nothing, but only after 20 seconds. Staying under 10 shows
  // that the loss of the sender ended the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  // The thread uses `copy` by reference, and destroying a std::thread that was not joined would
  // terminate the program.
  later.join();
}

// Moving `rx` into a block destroys the receiver at its closing brace. The send then reports
// false, which tells a sender that nobody will take its value.
TEST(Channel, ASendAfterTheReceiverIsGoneFails) {
  auto [tx, rx] = brovanite::make_channel<std::string>();
  { auto gone = std::move(rx); }
  EXPECT_FALSE(tx.send("late"));
}

}  // namespace
