// The host-driven window flows: reopening, the open-window request (also concurrently), and the
// "spaces", "window-space" and "focus-window" messages.
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

#include "src/windows/host_flows.h"
#include "src/windows/saved_file.h"
#include "tests/windows/windows_fixture.h"

using namespace brovanite;
using namespace windows_testing;
using platform::Json;
using testing_support::eventually;

namespace {

const char* kHost = "http://127.0.0.1:4630/";

TEST(ReopenWindows, PointsMainAtTheHostAndReopensTheSavedWindows) {
  WindowsApp a({.records = {rec("main", ""), rec("w2", "work", Bounds{100, 100, 1200, 800}),
                            rec("w3", "home", Bounds{300, 200, 1100, 750})}});
  // The reopening runs on the main thread and has finished when on_main returns, so the checks
  // below need no waiting.
  a.t->on_main([&] { reopen_windows(a.app(), kHost); });
  {
    std::lock_guard lock(a.registry->mutex);
    EXPECT_EQ(a.registry->host_url, kHost);
  }
  auto main = *a.backend().window_record("main");
  // main is navigated rather than rebuilt, and just once. Its space is empty, so the address
  // carries only the label.
  EXPECT_EQ(main.navigations, (std::vector<std::string>{"http://127.0.0.1:4630/?window=main"}));
  EXPECT_EQ(a.open_labels(), (std::vector<std::string>{"main", "w2", "w3"}));
  auto w2 = *a.backend().window_record("w2");
  EXPECT_EQ(w2.url, "http://127.0.0.1:4630/?window=w2&space=work");
  EXPECT_EQ(std::make_tuple(w2.x, w2.y, w2.w, w2.h), std::make_tuple(100.0, 100.0, 1200.0, 800.0));
  // No list of spaces has arrived yet, so the title falls back to the id "work". The empty space
  // of main is shown as "Personal".
  EXPECT_EQ(w2.title, "Brovanite \u2014 work");
  EXPECT_EQ(main.title, "Brovanite \u2014 Personal");
  // The other windows are opened after main exists, so the focus must be given back to main at the
  // end.
  EXPECT_TRUE(main.focused);
  EXPECT_FALSE(w2.focused);
  auto saved = load_saved(a.path());
  ASSERT_EQ(saved.size(), 3u);
  // The record of main started without bounds. These are the measured ones of the centred window,
  // so the capture must come before the save.
  EXPECT_EQ(saved[0].bounds, (Bounds{240, 90, 1440, 900})) << "bounds were captured before the save";
}

TEST(ReopenWindows, AWindowThatCannotBeBuiltIsReportedAndDropped) {
  WindowsApp a({.records = {rec("main", ""), rec("w2", "work"), rec("w3", "home")}});
  // Only w2 is made to fail, and w3 comes after it, so the test also shows that one failure does
  // not stop the rest of the reopening.
  a.backend().fail_window_creation("w2", "no room");
  testing::internal::CaptureStderr();
  a.t->on_main([&] { reopen_windows(a.app(), kHost); });
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("window w2 did not reopen: no room\n"), std::string::npos) << err;
  EXPECT_EQ(a.labels(), (std::vector<std::string>{"main", "w3"}));
  // The failed window must be missing from the file as well, or the next start would try to open
  // it again.
  auto saved = load_saved(a.path());
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[1].label, "w3");
}

TEST(ReopenWindows, AHostAddressThatDoesNotParseLeavesTheLoadingPage) {
  WindowsApp a({.records = {rec("main", ""), rec("w2", "work")}});
  testing::internal::CaptureStderr();
  a.t->on_main([&] { reopen_windows(a.app(), "::nonsense"); });
  std::string err = testing::internal::GetCapturedStderr();
  // No navigation is recorded, so main still shows the page it started with. The record of w2 is
  // dropped because the same bad address cannot open it either.
  EXPECT_TRUE(a.backend().window_record("main")->navigations.empty());
  EXPECT_NE(err.find("window w2 did not reopen: "), std::string::npos);
  EXPECT_EQ(a.labels(), (std::vector<std::string>{"main"}));
}

struct HostReady {
  explicit HostReady(StartOptions options) : a(std::move(options)) {
    // The member is built before this body runs, and the reopening has finished when the
    // constructor returns. Tests start with the host address set and the saved windows open.
    a.t->on_main([&] { reopen_windows(a.app(), kHost); });
  }
  WindowsApp a;
};

TEST(OpenSpaceWindow, FocusesTheWindowThatAlreadyShowsTheSpace) {
  HostReady h({.records = {rec("main", "personal"), rec("w2", "work")}});
  const auto before = h.a.wins();
  // The space decides, not the window that asks: whichever window shows it is brought forward, and
  // no record is added or changed.
  EXPECT_EQ(open_space_window(h.a.app(), "work", "main"), (Json{{"focused", "w2"}}));
  EXPECT_EQ(open_space_window(h.a.app(), "personal", "w2"), (Json{{"focused", "main"}}));
  EXPECT_EQ(h.a.wins(), before);
  // The reply can arrive before the focus has moved on the main thread, so the focus is waited
  // for.
  EXPECT_TRUE(eventually([&] { return h.a.backend().window_record("main")->focused; }));
}

TEST(OpenSpaceWindow, RefusesAnInvalidSpace) {
  HostReady h({});
  // An empty space is valid in the record of main but not in a request for a new window.
  EXPECT_EQ(open_space_window(h.a.app(), "", "main"), (Json{{"error", "That is not a space."}}));
  EXPECT_EQ(open_space_window(h.a.app(), "a b", "main"), (Json{{"error", "That is not a space."}}));
  EXPECT_EQ(h.a.labels(), (std::vector<std::string>{"main"}));
}

TEST(OpenSpaceWindow, CascadesFromTheMeasuredRequester) {
  HostReady h(
      {.records = {rec("main", ""), rec("w2", "work", Bounds{100, 100, 1200, 800}), rec("w4", "home")}});
  // The labels w2 and w4 are taken, so the new window gets the free number between them. Its
  // record still goes to the end of the list.
  EXPECT_EQ(open_space_window(h.a.app(), "play", "w2"), (Json{{"opened", "w3"}}));
  EXPECT_EQ(h.a.labels(), (std::vector<std::string>{"main", "w2", "w4", "w3"}));
  // The new window is shifted by 28 on both axes from the requester, 100 + 28 = 128, and takes
  // over its size.
  EXPECT_EQ(h.a.bounds_of("w3"), (Bounds{128, 128, 1200, 800}));
  auto w3 = *h.a.backend().window_record("w3");
  EXPECT_EQ(std::make_tuple(w3.x, w3.y, w3.w, w3.h), std::make_tuple(128.0, 128.0, 1200.0, 800.0));
  EXPECT_EQ(w3.url, "http://127.0.0.1:4630/?window=w3&space=play");
  EXPECT_TRUE(eventually([&] {
    auto r = h.a.backend().window_record("w3");
    return r->focused && r->title == "Brovanite \u2014 play";
  }));
  EXPECT_EQ(load_saved(h.a.path()).back().label, "w3") << "the new record is saved";
}

TEST(OpenSpaceWindow, FallsBackToTheMainRecordsBounds) {
  HostReady h({.records = {rec("main", "", Bounds{0, 0, 1440, 900})}});
  {
    std::lock_guard lock(h.a.registry->mutex);
    h.a.registry->wins[0].bounds = Bounds{0, 0, 1440, 900};  // the reopening captured the centred window
  }
  // No window w9 exists to be measured, so the record of main is used: 0 + 28 = 28. Measuring the
  // centred main window instead would give 268, 118.
  EXPECT_EQ(open_space_window(h.a.app(), "work", "w9"), (Json{{"opened", "w2"}}));
  EXPECT_EQ(h.a.bounds_of("w2"), (Bounds{28, 28, 1440, 900}));
}

TEST(OpenSpaceWindow, WithoutBoundsAnywhereOpensCentred) {
  // There is no main window to measure and its record has no bounds, so both sources for the new
  // position are empty.
  WindowsApp a({.records = {rec("main", "")}, .create_main = false});
  a.set_host_url(kHost);
  EXPECT_EQ(open_space_window(a.app(), "work", "main"), (Json{{"opened", "w2"}}));
  EXPECT_FALSE(a.bounds_of("w2"));
  EXPECT_TRUE(a.backend().window_record("w2")->centred);
}

TEST(OpenSpaceWindow, AFailedOpenRemovesTheRecordAndSavesNothing) {
  WindowsApp a;
  // This request fails for want of a host address and the next one because the window cannot be
  // built. Neither may leave a record behind, since a record without a window would be reopened at
  // the next start.
  EXPECT_EQ(open_space_window(a.app(), "work", "main"), (Json{{"error", "Brovanite is still starting."}}));
  EXPECT_EQ(a.labels(), (std::vector<std::string>{"main"}));
  a.set_host_url(kHost);
  a.backend().fail_window_creation("w2", "no room");
  EXPECT_EQ(open_space_window(a.app(), "work", "main"), (Json{{"error", "no room"}}));
  EXPECT_EQ(a.labels(), (std::vector<std::string>{"main"}));
  EXPECT_FALSE(a.file_exists());
}

TEST(OpenSpaceWindow, RightAfterTheReadyLineAnswersStillStartingAndAppendsNothing) {
  WindowsApp a;
  // The main thread is kept busy from here until the release, which holds the reopening in the
  // queue while the request is made.
  MainThreadHold hold(a.app());
  // The ready line has posted the reopening; it waits behind the busy main thread.
  ASSERT_TRUE(platform::post_later(a.app(), [&] { reopen_windows(a.app(), kHost); }));
  std::promise<Json> reply;
  std::future<Json> answer = reply.get_future();
  // The request gets its own thread because one that waited for the main thread would otherwise
  // block the code that releases it.
  std::thread request([&] { reply.set_value(open_space_window(a.app(), "work", "main")); });
  // The request either answers at once or has appended a record and waits for the main thread.
  EXPECT_TRUE(eventually([&] {
    return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready || a.labels().size() > 1;
  }));
  hold.release();
  request.join();
  EXPECT_EQ(answer.get(), (Json{{"error", "Brovanite is still starting."}}));
  a.t->on_main([] {});  // the reopening has run
  EXPECT_EQ(a.labels(), (std::vector<std::string>{"main"}));
  EXPECT_EQ(a.open_labels(), (std::vector<std::string>{"main"})) << "no window without a record";
  // Once the reopening has run, the same request succeeds, and the label w2 is still free because
  // the refused request used nothing up.
  EXPECT_EQ(open_space_window(a.app(), "work", "main"), (Json{{"opened", "w2"}}));
  EXPECT_EQ(a.labels(), a.open_labels());
}

TEST(OpenSpaceWindow, ConcurrentRequestsNeverShareALabelOrASpace) {
  HostReady h({});
  constexpr int kThreads = 8;
  // The vector has its final size before the threads start, and each thread writes only its own
  // element, so no lock is needed. The index is captured by value because the loop goes on
  // changing it.
  std::vector<Json> replies(2 * kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back(
        [&, i] { replies[i] = open_space_window(h.a.app(), "s" + std::to_string(i), "main"); });
    threads.emplace_back([&, i] { replies[kThreads + i] = open_space_window(h.a.app(), "shared", "main"); });
  }
  for (auto& t : threads) t.join();

  std::set<std::string> opened;
  int opened_shared = 0;
  std::set<std::string> shared_labels;
  for (int i = 0; i < 2 * kThreads; ++i) {
    ASSERT_FALSE(replies[i].contains("error")) << replies[i].dump();
    if (replies[i].contains("opened")) opened.insert(replies[i]["opened"].get<std::string>());
    if (i >= kThreads) {
      opened_shared += replies[i].contains("opened");
      // A request for the shared space either opens the window or focuses it, and both kinds of
      // reply must name the same label.
      shared_labels.insert(replies[i].contains("opened") ? replies[i]["opened"].get<std::string>()
                                                         : replies[i]["focused"].get<std::string>());
    }
  }
  // Eight separate spaces and the shared one make nine new windows; with main there are ten open.
  EXPECT_EQ(opened.size(), static_cast<std::size_t>(kThreads + 1)) << "distinct labels for every new window";
  EXPECT_EQ(opened_shared, 1) << "one window for the shared space";
  EXPECT_EQ(shared_labels.size(), 1u);
  EXPECT_EQ(h.a.open_labels().size(), static_cast<std::size_t>(kThreads + 2));
  std::set<std::string> spaces;
  for (const auto& w : h.a.wins()) spaces.insert(w.space);
  // No two records may have the same space: the empty one of main, s0 to s7 and "shared" make ten
  // for ten records.
  EXPECT_EQ(spaces.size(), h.a.wins().size());
}

TEST(SpacesMessage, ParsesAtMostFiftyValidItemsWithNamesCutToEightyCharacters) {
  // These first four items are invalid and must not count towards the limit. The long one comes
  // first in the result and leaves 49 places, which s0 to s48 fill.
  Json items = Json::array();
  items.push_back(Json{{"id", "num"}, {"name", 5}});
  items.push_back(Json{{"id", "a b"}, {"name", "x"}});
  items.push_back(Json{{"id", "noname"}});
  items.push_back("not an object");
  std::string long_name;
  for (int i = 0; i < 100; ++i) long_name += "\u00e9";
  items.push_back(Json{{"id", "long"}, {"name", long_name}});
  for (int i = 0; i < 60; ++i) items.push_back(Json{{"id", "s" + std::to_string(i)}, {"name", "S"}});
  auto list = parse_spaces(items);
  ASSERT_EQ(list.size(), 50u);
  EXPECT_EQ(list[0].id, "long");
  // The cut counts characters, not bytes: 80 bytes would leave only 40 of these letters.
  EXPECT_EQ(list[0].name, long_name.substr(0, 160)) << "80 characters of two bytes each";
  EXPECT_EQ(list[49].id, "s48");
  EXPECT_TRUE(parse_spaces(Json(nullptr)).empty());
  EXPECT_TRUE(parse_spaces(Json::object()).empty());
}

TEST(SpacesMessage, TheMessageReplacesTheListAndRefreshesTitles) {
  HostReady h({.records = {rec("main", ""), rec("w2", "work")}});
  // Both items have the id "work". The list keeps both, and the title takes the first name,
  // "Work", not "Again".
  apply_spaces(h.a.app(),
               Json{{"op", "spaces"},
                    {"spaces", {{{"id", "work"}, {"name", "Work"}}, {{"id", "work"}, {"name", "Again"}}}}});
  EXPECT_TRUE(
      eventually([&] { return h.a.backend().window_record("w2")->title == "Brovanite \u2014 Work"; }));
  {
    std::lock_guard lock(h.a.registry->mutex);
    EXPECT_EQ(h.a.registry->space_list.size(), 2u) << "duplicate ids stay";
  }
  // A list that is null counts as empty, so the name is forgotten and the title falls back to the
  // id.
  apply_spaces(h.a.app(), Json{{"op", "spaces"}, {"spaces", nullptr}});
  EXPECT_TRUE(
      eventually([&] { return h.a.backend().window_record("w2")->title == "Brovanite \u2014 work"; }));
  std::lock_guard lock(h.a.registry->mutex);
  EXPECT_TRUE(h.a.registry->space_list.empty());
}

TEST(WindowSpace, ChangesARecordSavesAndRetitles) {
  HostReady h({.records = {rec("main", ""), rec("w2", "work")}});
  // The reopening has already written the file, so it is removed here and its return marks a save.
  std::filesystem::remove(h.a.path());
  apply_window_space(h.a.app(), Json{{"window", "w2"}, {"space", "work"}, {"name", ""}});
  EXPECT_FALSE(h.a.file_exists()) << "nothing changed, nothing written";
  // An unknown label, a label in the wrong case, a space with a blank and a space that is a number
  // are each ignored without a save.
  apply_window_space(h.a.app(), Json{{"window", "w9"}, {"space", "x"}, {"name", "n"}});
  apply_window_space(h.a.app(), Json{{"window", "W2"}, {"space", "x"}});
  apply_window_space(h.a.app(), Json{{"window", "w2"}, {"space", "a b"}});
  apply_window_space(h.a.app(), Json{{"window", "w2"}, {"space", 3}});
  EXPECT_FALSE(h.a.file_exists());

  // The space stays the same and only the name changes, which is enough for a save. The name then
  // replaces the space in the title, its own dash included.
  apply_window_space(h.a.app(), Json{{"window", "w2"}, {"space", "work"}, {"name", "Notes \u2014 2"}});
  EXPECT_EQ(load_saved(h.a.path())[1].name, "Notes \u2014 2");
  EXPECT_TRUE(eventually(
      [&] { return h.a.backend().window_record("w2")->title == "Brovanite \u2014 Notes \u2014 2"; }));
  // Another record may come to show the same space.
  apply_window_space(h.a.app(), Json{{"window", "main"}, {"space", "work"}});
  // Unlike a request for a new window, this message does not insist that a space is shown only
  // once.
  EXPECT_EQ(h.a.wins()[0].space, "work");
}

TEST(FocusWindowMessage, FocusesTheLabelOrMain) {
  HostReady h({.records = {rec("main", ""), rec("w2", "work")}});
  apply_focus_window(h.a.app(), Json{{"window", "w2"}});
  EXPECT_TRUE(eventually([&] { return h.a.backend().window_record("w2")->focused; }));
  // A message without a label falls back to main, which has to take the focus from w2.
  apply_focus_window(h.a.app(), Json{{"op", "focus-window"}});
  EXPECT_TRUE(eventually([&] { return h.a.backend().window_record("main")->focused; }));
}

}  // namespace
