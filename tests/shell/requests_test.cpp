// The host requests on the headless backend, each answered by one line on the host's input: the
// dispatch and the reply shape, "save" with and without its dialog, "pdf" with its hidden window,
// "open-window" through the windows flow, and the two update requests.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/base/files.h"
#include "src/shell/host_requests.h"
#include "src/shell/pdf_request.h"
#include "src/update/update_messages.h"
#include "src/update/updates.h"
#include "tests/shell/shell_fixture.h"

namespace {

using platform::Json;
using shell_testing::ScopedEnv;
using shell_testing::ShellApp;
using namespace std::chrono_literals;

// Runs host requests against one shell per test. The two variables are unset after the shell is
// built, and a test may set its own on top, so the requests have to read the environment when they
// run and not at start-up. A test's own ScopedEnv is a local and ends before these members do.
class Requests : public ::testing::Test {
 protected:
  /// Runs the request on a thread of its own, as the host-output reader does, and answers the line
  /// the host got.
  std::string answer(const Json& message, const std::string& id) {
    std::thread request([&] { brovanite::handle_host_request(shell.app(), message, id); });
    request.join();
    // Replies never carry "op"; the update state's own messages do.
    while (std::optional<std::string> line = shell.host_line()) {
      // The prefix "BV_SHELL " is 9 characters long. A line without it becomes a null value, which
      // the next check treats as the answer.
      auto parsed = line->starts_with("BV_SHELL ") ? platform::json_parse(line->substr(9)) : platform::Json();
      // Skips only well-formed objects with an "op". Anything malformed is returned as it stands,
      // so that the caller's comparison fails and shows it.
      if (!parsed || !parsed->is_object() || !parsed->contains("op")) return *line;
    }
    // A text no real reply can equal, so a missing answer appears in the failure message.
    return "(no reply)";
  }

  ShellApp shell;
  // No variable of the machine running the tests may choose a folder for "save" or "pdf".
  ScopedEnv save_to{"BROVANITE_SAVE_TO", nullptr};
  ScopedEnv pdf_to{"BROVANITE_PDF_TO", nullptr};
};

TEST_F(Requests, AnythingButTheFiveOpsIsUnknown) {
  // The op is compared exactly, so case, a trailing space or an underscore for the hyphen makes it
  // unknown. A missing op, one that is not a string and a message that is not an object all get
  // the same answer instead of an exception.
  const Json messages[] = {
      Json{{"op", "PDF"}},
      Json{{"op", "Save"}},
      Json{{"op", "open"}},
      Json{{"op", ""}},
      Json{{"op", "update_check"}},
      Json{{"op", "save "}},
      Json{{"op", 5}},
      Json{{"op", nullptr}},
      Json{{"op", Json::array({"save"})}},
      Json{{"id", "7"}},
      Json::array({"save"}),
      Json("save"),
      Json(42),
      Json(nullptr),
  };
  for (const Json& message : messages) {
    EXPECT_EQ(answer(message, "7"), R"(BV_SHELL {"error":"unknown","re":"7"})") << message.dump();
  }
  // "re" repeats the id passed beside the message, even an empty one; this message has no id of
  // its own.
  EXPECT_EQ(answer(Json{{"op", "nope"}}, ""), R"(BV_SHELL {"error":"unknown","re":""})");
  EXPECT_TRUE(shell.backend().save_dialogs().empty());
}

TEST_F(Requests, ARequestWithoutHostIsAnsweredIntoTheVoid) {
  shell.disconnect_host();
  // An exception leaving the thread's function would end the whole test program, so getting past
  // the join is the check.
  std::thread request([&] { brovanite::handle_host_request(shell.app(), Json{{"op", "x"}}, "1"); });
  request.join();  // nothing to wait for, nothing thrown
  SUCCEED();
}

TEST_F(Requests, SaveIntoTheConfiguredFolderNeedsNoDialog) {
  ScopedEnv folder("BROVANITE_SAVE_TO", "/out");
  // Without name and extension the defaults give Page.html.
  EXPECT_EQ(answer(Json{{"op", "save"}, {"id", "3"}}, "3"), R"(BV_SHELL {"path":"/out/Page.html","re":"3"})");
  // The extension is added only where the name has none: "notes" with "md" becomes notes.md, while
  // "notes.txt" below stays as it is.
  EXPECT_EQ(answer(Json{{"op", "save"}, {"name", "notes"}, {"ext", "md"}}, "4"),
            R"(BV_SHELL {"path":"/out/notes.md","re":"4"})");
  EXPECT_EQ(answer(Json{{"op", "save"}, {"name", "notes.txt"}, {"ext", "md"}}, "5"),
            R"(BV_SHELL {"path":"/out/notes.txt","re":"5"})");
  // An extension with a space in it is not usable and gives way to the default, html.
  EXPECT_EQ(answer(Json{{"op", "save"}, {"name", "notes"}, {"ext", "m d"}}, "6"),
            R"(BV_SHELL {"path":"/out/notes.html","re":"6"})");
  // Only the last part of the name is used, so the steps upwards cannot leave the folder. The
  // leading dot of ".profile" does not start an extension, hence the added .html.
  EXPECT_EQ(answer(Json{{"op", "save"}, {"name", "../../home/u/.profile"}}, "7"),
            R"(BV_SHELL {"path":"/out/.profile.html","re":"7"})");
  EXPECT_TRUE(shell.backend().save_dialogs().empty());
}

TEST_F(Requests, SaveFallsBackToThePdfFolder) {
  // BROVANITE_SAVE_TO is unset here by the fixture. Set but empty, it would not lead to this
  // folder, as the next test shows.
  ScopedEnv folder("BROVANITE_PDF_TO", "/pdfs");
  EXPECT_EQ(answer(Json{{"op", "save"}, {"name", "a"}}, "1"), R"(BV_SHELL {"path":"/pdfs/a.html","re":"1"})");
  EXPECT_TRUE(shell.backend().save_dialogs().empty());
}

TEST_F(Requests, AnEmptySaveFolderOpensTheDialogWithTheRequestsTexts) {
  std::string home = shell.dir();
  ASSERT_TRUE(platform::create_dir_all(home + "/Downloads"));
  ScopedEnv home_env("HOME", home.c_str());
  // Empty is not the same as unset: it asks for the dialog and also stops the fallback to the PDF
  // folder set on the next line.
  ScopedEnv empty("BROVANITE_SAVE_TO", "");
  ScopedEnv folder("BROVANITE_PDF_TO", "/pdfs");
  // Queued before the request, which takes it as the user's choice. It has no extension, so the
  // reply adds the requested one: /chosen/notes becomes /chosen/notes.md.
  shell.backend().push_save_answer("/chosen/notes");
  EXPECT_EQ(
      answer(Json{{"op", "save"}, {"name", "n"}, {"title", "Export"}, {"ext", "md"}, {"filter", "Markdown"}},
             "8"),
      R"(BV_SHELL {"path":"/chosen/notes.md","re":"8"})");
  auto dialogs = shell.backend().save_dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].options.title, "Export");
  EXPECT_EQ(dialogs[0].options.folder, home + "/Downloads");
  EXPECT_EQ(dialogs[0].options.name, "n");
  EXPECT_EQ(dialogs[0].options.filter_name, "Markdown");
  EXPECT_EQ(dialogs[0].options.extensions, std::vector<std::string>{"md"});
}

TEST_F(Requests, SaveKeysOfTheWrongTypeTakeTheirDefaults) {
  ScopedEnv home("HOME", nullptr);
  ScopedEnv tmp("TMPDIR", nullptr);
  // The chosen name has an extension already, so .htm stays although the filter asks for html.
  shell.backend().push_save_answer("/chosen/page.htm");
  // A value of the wrong type counts as a missing one. None of the four makes the request fail.
  EXPECT_EQ(
      answer(Json{{"op", "save"}, {"name", 5}, {"title", Json::array()}, {"ext", 12}, {"filter", nullptr}},
             "9"),
      R"(BV_SHELL {"path":"/chosen/page.htm","re":"9"})");
  auto dialogs = shell.backend().save_dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].options.title, "Save");
  EXPECT_EQ(dialogs[0].options.folder, "/tmp");  // no HOME: the temporary folder
  EXPECT_EQ(dialogs[0].options.name, "Page.html");
  EXPECT_EQ(dialogs[0].options.filter_name, "HTML");
  EXPECT_EQ(dialogs[0].options.extensions, std::vector<std::string>{"html"});
}

TEST_F(Requests, ACancelledSaveDialogAnswersCancelled) {
  // Only one answer is queued. The second request below finds none left and gets nothing back from
  // the dialog either.
  shell.backend().push_save_answer(std::nullopt);
  EXPECT_EQ(answer(Json{{"op", "save"}}, "10"), R"(BV_SHELL {"cancelled":true,"re":"10"})");
  // Taken for the user's cancel: a choice that is not a file-system path comes back as nothing too.
  EXPECT_EQ(answer(Json{{"op", "save"}}, "11"), R"(BV_SHELL {"cancelled":true,"re":"11"})");
}

TEST_F(Requests, OpenWindowGoesThroughTheWindowsFlow) {
  shell.set_host_url("http://127.0.0.1:9/");
  // main is the first window, so the new one is labelled w2.
  EXPECT_EQ(answer(Json{{"op", "open-window"}, {"space", "work"}}, "17"),
            R"(BV_SHELL {"opened":"w2","re":"17"})");
  // The space is already shown in w2, which is focused instead of opening a third window. The
  // unusable "from" does not spoil the request.
  EXPECT_EQ(answer(Json{{"op", "open-window"}, {"space", "work"}, {"from", 3}}, "18"),
            R"(BV_SHELL {"focused":"w2","re":"18"})");
  EXPECT_EQ(answer(Json{{"op", "open-window"}, {"space", 12}}, "19"),
            R"(BV_SHELL {"error":"That is not a space.","re":"19"})");
}

TEST_F(Requests, UpdateRequestsAnswerWithTheStateAndTheFirstRefusal) {
  // answer() skips the state messages, which carry an "op", so this is the reply itself. Its parts
  // are checked one by one because the state is not fixed here.
  std::string check = answer(Json{{"op", "update-check"}}, "20");
  ASSERT_TRUE(check.starts_with("BV_SHELL ")) << check;
  auto body = platform::json_parse(check.substr(9));
  ASSERT_TRUE(body) << check;
  EXPECT_EQ(body->value("re", ""), "20");
  ASSERT_TRUE(body->contains("update") && (*body)["update"].is_object()) << check;
  EXPECT_TRUE((*body)["update"].contains("state"));
  EXPECT_FALSE(body->contains("op"));

  // Nothing pending answers first, whatever else holds.
  auto updates = brovanite::state_updates(shell.app());
  // Set before anything is pending: the reply below still speaks of the missing update, which
  // proves the order of the two checks.
  updates->install_running = true;
  EXPECT_EQ(answer(Json{{"op", "update-install"}}, "21"),
            R"(BV_SHELL {"error":"No update to install: check again.","re":"21"})");
  // A copy out of the build folder refuses next, before the running install.
  {
    // The inner block gives the lock back before answer() runs. Held any longer, it could block
    // the request's thread while this one waits to join it.
    std::lock_guard lock(updates->pending_mutex);
    updates->pending = platform::Update{};
  }
  EXPECT_EQ(answer(Json{{"op", "update-install"}}, "22"),
            R"(BV_SHELL {"error":")" + std::string(brovanite::kNotInstalledMessage) + R"(","re":"22"})");
  updates->install_running = false;
}

// ---- "pdf" --------------------------------------------------------------------------------------

class PdfRequest : public Requests {
 protected:
  // For pages that do load. Tests that need the page-load limit to run out, or to stay far away,
  // pass their own.
  brovanite::PdfWaits quick{.page_load = 5s, .settle = 1ms, .print = 5s};

  // Calls the request directly, with waits of the test's choosing, and returns the bare body: no
  // BV_SHELL prefix and no "re", which the dispatch adds. The join comes before body is read, so
  // the references held by the thread stay valid.
  Json pdf(const Json& message, const brovanite::PdfWaits& waits) {
    Json body;
    std::thread request([&] { body = brovanite::pdf_request(shell.app(), message, waits); });
    request.join();
    return body;
  }
  // The labels of the PDF windows among the events of one kind, in the order of the trace. The
  // prefix keeps main and its like out.
  std::vector<std::string> pdf_labels(const std::string& ev) {
    std::vector<std::string> labels;
    for (const Json& e : shell.events(ev)) {
      std::string label = e.value("label", "");
      if (label.starts_with("pdf")) labels.push_back(label);
    }
    return labels;
  }
  // Only the choice of the path, with no address checked and no window opened. It runs on a thread
  // of its own like a request, since it may have to wait for the dialog.
  std::optional<std::string> target(const Json& message) {
    std::optional<std::string> chosen;
    std::thread request([&] { chosen = brovanite::choose_pdf_target(shell.app(), message); });
    request.join();
    return chosen;
  }
};

TEST_F(PdfRequest, ALoadedPageGetsTheFixedAnswerAndItsHiddenWindowIsClosed) {
  // Goes through the dispatch and so uses the shell's own waits, not the quick ones.
  std::string line =
      answer(Json{{"op", "pdf"}, {"url", "http://127.0.0.1:9/page"}, {"to", "/out/report.pdf"}}, "5");
  EXPECT_EQ(
      line,
      R"(BV_SHELL {"error":"Download PDF is on macOS for now: use Open in browser and print from there.","re":"5"})");
  auto created = shell.events("window-created");
  ASSERT_FALSE(created.empty());
  // The main window was created before the request, so the last event belongs to the hidden one.
  const Json& hidden = created.back();
  std::string label = hidden.value("label", "");
  EXPECT_TRUE(label.starts_with("pdf")) << hidden.dump();
  EXPECT_EQ(hidden.value("url", ""), "http://127.0.0.1:9/page");
  EXPECT_EQ(hidden.value("title", ""), "PDF");
  EXPECT_EQ(hidden["visible"], false);
  // Besides being invisible, the window is placed far off any usual screen.
  EXPECT_EQ(hidden["x"], -30000.0);
  EXPECT_EQ(hidden["y"], -30000.0);
  EXPECT_EQ(hidden["w"], 820.0);
  EXPECT_EQ(hidden["h"], 1100.0);
  // The reply can arrive before the window is gone, so the close is waited for. Comparing the
  // whole list also proves that no other PDF window was closed.
  EXPECT_TRUE(
      testing_support::eventually([&] { return pdf_labels("closed") == std::vector<std::string>{label}; }));
  EXPECT_TRUE(shell.backend().save_dialogs().empty());
  // Never entered in the registry.
  std::lock_guard lock(shell.registry->mutex);
  // Only main is entered, so the flows that work on the registered windows do not meet the hidden
  // one.
  EXPECT_EQ(shell.registry->wins.size(), 1u);
}

TEST_F(PdfRequest, APageThatNeverLoadsIsReportedAndItsWindowClosed) {
  shell.backend().stall_page_loads(true);
  // The load is stalled for good, so the 50 ms limit is what ends this request.
  Json body = pdf(Json{{"url", "https://example.invalid/"}, {"to", "/out/a.pdf"}},
                  {.page_load = 50ms, .settle = 1ms, .print = 5s});
  EXPECT_EQ(body, (Json{{"error", "The page did not load."}}));
  EXPECT_TRUE(testing_support::eventually([&] { return pdf_labels("closed").size() == 1; }));
  // The same labels in both lists: the window opened is the window closed, also on the failing
  // path.
  EXPECT_EQ(pdf_labels("window-created"), pdf_labels("closed"));
}

TEST_F(PdfRequest, TheHiddenWindowHasNoNewWindowPolicyAndItsCloseEndsTheWait) {
  shell.backend().stall_page_loads(true);
  Json body;
  // Left running while the test acts on the window it opened. The long limit keeps the request
  // waiting meanwhile, and body may be read only after the join.
  std::thread request([&] {
    body = brovanite::pdf_request(shell.app(), Json{{"url", "http://127.0.0.1:9/"}, {"to", "/out/a.pdf"}},
                                  {.page_load = shell_testing::kSoon, .settle = 1ms, .print = 5s});
  });
  // EXPECT and not ASSERT: returning from the test with the thread still joinable would end the
  // program.
  EXPECT_TRUE(testing_support::eventually([&] { return pdf_labels("window-created").size() == 1; }));
  std::vector<std::string> created = pdf_labels("window-created");
  // If no window came, an empty label lets the test go on to the join instead of reading the front
  // of an empty list.
  std::string label = created.empty() ? "" : created.front();

  // Built without the shell's new-window handler: the web view's own handling answers and nothing
  // goes to the system's handler. The application-wide permission handler applies as everywhere.
  EXPECT_EQ(shell.backend().page_requests_window(label, "https://example.com/"),
            platform::NewWindowResponse::Allow);
  EXPECT_TRUE(shell.backend().opened_with_system().empty());
  EXPECT_EQ(shell.backend().page_requests_permission(label, platform::PermissionKind::Microphone),
            platform::PermissionDecision::Allow);
  EXPECT_EQ(shell.backend().page_requests_permission(label, platform::PermissionKind::Camera),
            platform::PermissionDecision::Default);

  // Gone before its page loaded: the page-load handler's sending end goes with it, so the wait ends
  // long before its deadline.
  auto closed_at = std::chrono::steady_clock::now();
  shell.backend().user_close(label);
  request.join();
  // A request that ran into its limit would give the same error text, so only the time tells the
  // two apart: the limit is kSoon, and the close has to end the wait within half of it.
  EXPECT_LT(std::chrono::steady_clock::now() - closed_at, shell_testing::kSoon / 2);
  EXPECT_EQ(body, (Json{{"error", "The page did not load."}}));
}

TEST_F(PdfRequest, ABadAddressIsReportedAfterTheDialogAndOpensNoWindow) {
  // The request has no "to", so the dialog comes first and needs an answer, although the address
  // is missing and the request is bound to fail.
  shell.backend().push_save_answer("/chosen/x.pdf");
  Json body = pdf(Json{{"name", "n"}}, quick);
  ASSERT_TRUE(body.contains("error")) << body.dump();
  EXPECT_TRUE(body["error"].get<std::string>().starts_with("bad address: ")) << body.dump();
  EXPECT_EQ(shell.backend().save_dialogs().size(), 1u);
  // A text that is no URL, a value that is no text, and an IPv6 host without its closing bracket.
  // These name a target, so no dialog opens for them.
  for (Json url : {Json("not a url"), Json(7), Json("http://[::1")}) {
    Json again = pdf(Json{{"url", url}, {"to", "/out/x.pdf"}}, quick);
    EXPECT_TRUE(again.value("error", "").starts_with("bad address: ")) << again.dump();
  }
  EXPECT_TRUE(pdf_labels("window-created").empty());
}

TEST_F(PdfRequest, ACancelledDialogAnswersCancelledAndOpensNoWindow) {
  shell.backend().push_save_answer(std::nullopt);
  // The address is good, so the cancel alone ends the request, before any window is made.
  EXPECT_EQ(pdf(Json{{"url", "http://127.0.0.1:9/"}}, quick), (Json{{"cancelled", true}}));
  EXPECT_TRUE(pdf_labels("window-created").empty());
}

TEST_F(PdfRequest, TheTargetComesFromToThenThePdfFolderThenTheDialog) {
  {
    ScopedEnv folder("BROVANITE_PDF_TO", "/pdfs");
    // The folder joined with the last part of the name; .pdf is added only where there is no
    // extension, so report.txt below keeps its own.
    EXPECT_EQ(target(Json{{"name", "report"}}), "/pdfs/report.pdf");
    EXPECT_EQ(target(Json{{"name", "report.txt"}}), "/pdfs/report.txt");
    EXPECT_EQ(target(Json{{"name", "../up/report"}}), "/pdfs/report.pdf");
    EXPECT_EQ(target(Json::object()), "/pdfs/Page.pdf");
    EXPECT_EQ(target(Json{{"to", "/own/report.pdf"}, {"name", "n"}}), "/own/report.pdf");
    // Unusable "to" paths fall through to the folder.
    for (const char* to : {"/own/report.PDF", "own/report.pdf", "/own/../report.pdf", "/own/report"}) {
      // Each of the four breaks one rule: the path must end in .pdf in lower case, be absolute,
      // have no ".." step and carry the extension itself.
      EXPECT_EQ(target(Json{{"to", to}, {"name", "n"}}), "/pdfs/n.pdf") << to;
    }
    EXPECT_TRUE(shell.backend().save_dialogs().empty());
  }
  // The folder set above ended with its block. Empty means the dialog, as with the save folder.
  ScopedEnv empty("BROVANITE_PDF_TO", "");
  ScopedEnv save("BROVANITE_SAVE_TO", "/saves");  // not consulted by "pdf"
  shell.backend().push_save_answer("/chosen/doc");
  // A relative "to" is passed over without an error, and the path chosen in the dialog gets the
  // missing .pdf.
  EXPECT_EQ(target(Json{{"name", "doc"}, {"to", "relative.pdf"}}), "/chosen/doc.pdf");
  auto dialogs = shell.backend().save_dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].options.title, "Download PDF");
  EXPECT_EQ(dialogs[0].options.name, "doc");
  EXPECT_EQ(dialogs[0].options.filter_name, "PDF");
  EXPECT_EQ(dialogs[0].options.extensions, std::vector<std::string>{"pdf"});
}

TEST_F(PdfRequest, AFileAtTheTargetStaysAsItWas) {
  std::string existing = shell.dir() + "/report.pdf";
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // request starts.
  std::ofstream(existing) << "the old report";
  Json body = pdf(Json{{"url", "http://127.0.0.1:9/"}, {"to", existing}}, quick);
  // The request got as far as the print step and still must not have emptied or replaced the file.
  EXPECT_EQ(body.value("error", ""), brovanite::kPrintAnswer);
  std::ifstream in(existing);
  std::stringstream contents;
  contents << in.rdbuf();
  EXPECT_EQ(contents.str(), "the old report");
  // Nothing is made in the folder of a target that does not exist either.
  Json other = pdf(Json{{"url", "http://127.0.0.1:9/"}, {"to", shell.dir() + "/new/x.pdf"}}, quick);
  EXPECT_EQ(other.value("error", ""), brovanite::kPrintAnswer);
  EXPECT_FALSE(platform::path_exists(shell.dir() + "/new"));
}

TEST_F(PdfRequest, ConcurrentRequestsEachHaveTheirOwnWindow) {
  // Each thread writes its own result, and both are read only after the joins.
  Json a, b;
  std::thread first([&] {
    a = brovanite::pdf_request(shell.app(), Json{{"url", "http://a.test/"}, {"to", "/o/a.pdf"}}, quick);
  });
  std::thread second([&] {
    b = brovanite::pdf_request(shell.app(), Json{{"url", "http://b.test/"}, {"to", "/o/b.pdf"}}, quick);
  });
  first.join();
  second.join();
  EXPECT_EQ(a.value("error", ""), brovanite::kPrintAnswer);
  EXPECT_EQ(b.value("error", ""), brovanite::kPrintAnswer);
  auto created = pdf_labels("window-created");
  ASSERT_EQ(created.size(), 2u);
  // Either request may create its window first, so the labels are compared only with each other
  // and not with fixed names.
  EXPECT_NE(created[0], created[1]);
  EXPECT_TRUE(testing_support::eventually([&] { return pdf_labels("closed").size() == 2; }));
}

}  // namespace
