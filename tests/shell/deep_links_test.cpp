// Deep links on the headless backend: the scheme test, the front window, the queue while no host is
// connected, the all-or-nothing payload of the new-url event and a second launch's hand-over.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

#include "platform/plugins/basic/deep_link.h"
#include "platform/window/window.h"
#include "src/link/host_writer.h"
#include "src/link/sidecar.h"
#include "src/main/deep_links.h"
#include "tests/shell/shell_fixture.h"

namespace {

using shell_testing::ShellApp;
using shell_testing::ShellOptions;

std::string open_line(const std::string& front, const std::string& url) {
  return R"(BV_SHELL {"front":")" + front + R"(","op":"open","url":")" + url + R"("})";
}

/// Trace events of kind `ev` for `label`.
int count(ShellApp& shell, const std::string& ev, const std::string& label) {
  int n = 0;
  // The comparison adds 0 or 1. An event without a label reads as "" and so never counts for a
  // named window.
  for (const auto& e : shell.events(ev)) n += e.value("label", "") == label;
  return n;
}

TEST(HandleDeepLink, SendsLinksOfTheSchemeWithTheFrontWindow) {
  // With w2 present but not yet focused by the user, the first link still names main as the front
  // window.
  ShellApp shell({.extra_windows = {"w2"}});
  shell.t->on_main([&] { brovanite::handle_deep_link(shell.app(), "brovanite://"); });
  EXPECT_EQ(shell.host_line(), open_line("main", "brovanite://"));

  shell.backend().user_focus("w2");
  shell.t->on_main([&] { brovanite::handle_deep_link(shell.app(), "brovanite://space/abc"); });
  EXPECT_EQ(shell.host_line(), open_line("w2", "brovanite://space/abc"));
  // A link that went to the host is not kept in the queue as well, or it would be delivered twice.
  EXPECT_TRUE(shell.pending_links().empty());
}

TEST(HandleDeepLink, IgnoresOtherSchemesAndSpellings) {
  ShellApp shell;
  for (const char* text : {"brovanite:", "brovanite:/x", "brovanite:x", "BROVANITE://x", "Brovanite://x",
                           " brovanite://x", "https://x.test/", "", "brovanite//x"}) {
    shell.t->on_main([&] { brovanite::handle_deep_link(shell.app(), text); });
  }
  // With a host, a wrongly accepted link would show as a line; without one it would land in the
  // queue. Both are tried, so the two checks below cover both ways out.
  shell.disconnect_host();
  shell.t->on_main([&] { brovanite::handle_deep_link(shell.app(), "brovanite:/x"); });
  EXPECT_TRUE(shell.host_lines_now().empty());
  EXPECT_TRUE(shell.pending_links().empty());
}

TEST(HandleDeepLink, WithoutHostQueuesAndBringsMainForward) {
  ShellApp shell({.host_connected = false});
  // Minimized first, so that the restored state checked below can only come from the links.
  shell.backend().user_minimize("main");
  shell.t->on_main([&] { brovanite::handle_deep_link(shell.app(), "brovanite://a"); });
  // The same link a second time: the queue keeps duplicates, one entry for each call.
  shell.t->on_main([&] { brovanite::handle_deep_link(shell.app(), "brovanite://a"); });
  // The handler does not wait for the delivery on the main thread, so the queue is read only after
  // it has settled.
  shell.settle_links();
  EXPECT_EQ(shell.pending_links(), (std::vector<std::string>{"brovanite://a", "brovanite://a"}));
  auto main = shell.backend().window_record("main");
  ASSERT_TRUE(main);
  EXPECT_FALSE(main->minimized);
  EXPECT_TRUE(main->visible);
  EXPECT_TRUE(main->focused);
  EXPECT_GE(count(shell, "focus", "main"), 1);
}

TEST(HandleDeepLink, BeforeAnyWindowExistsTheLinkIsQueuedAllTheSame) {
  // There is no main window to bring forward here. The link must still be kept, and no window may
  // be created for its sake.
  ShellApp shell({.host_connected = false, .create_main = false});
  shell.t->on_main([&] { brovanite::handle_deep_link(shell.app(), "brovanite://launch"); });
  shell.settle_links();
  EXPECT_EQ(shell.pending_links(), std::vector<std::string>{"brovanite://launch"});
  EXPECT_TRUE(shell.backend().window_records().empty());
}

TEST(HandleDeepLink, TheMainThreadNeverWaitsOnAHostThatStoppedReading) {
  ShellApp shell;
  // Another sender fills the pipe of a host that reads nothing and waits in its write, holding the
  // host link.
  const std::string pad(1 << 20, 'x');
  // One MiB is far more than a pipe holds by default, so this write cannot end until host_line()
  // below starts to read. The thread uses shell and pad by reference and is therefore joined
  // before they go, and only after the reading.
  std::thread stuck([&] {
    (void)brovanite::send_to_host(shell.app(), platform::Json{{"op", "big"}, {"pad", pad}});
  });
  auto& sidecar = platform::app_state<brovanite::Sidecar>(shell.app());
  // True once try_lock fails, which means the stuck sender holds the mutex. A lock that succeeds
  // is given back at once, since keeping it would shut out the very sender this waits for.
  ASSERT_TRUE(testing_support::eventually([&] {
    if (!sidecar.mu.try_lock()) return true;
    sidecar.mu.unlock();
    return false;
  }));
  // Shared, because the closure may still be waiting in the event loop after the wait below has
  // given up. It also keeps the closure copyable, which a std::promise held by value would not.
  auto done = std::make_shared<std::promise<void>>();
  ASSERT_TRUE(platform::send_to_event_loop(shell.app(), [&shell, done] {
    brovanite::handle_deep_link(shell.app(), "brovanite://while-stuck");
    done->set_value();
  }));
  // The wait has a limit, so a main thread stuck behind the host link shows as a timeout.
  EXPECT_EQ(done->get_future().wait_for(shell_testing::kSoon), std::future_status::ready);
  // Once the host reads again, the link arrives after the line that was on its way: nothing lost.
  std::optional<std::string> first = shell.host_line();
  ASSERT_TRUE(first);
  // Only the start is compared; the rest of the line is the padding.
  EXPECT_TRUE(first->starts_with(R"(BV_SHELL {"op":"big")"));
  EXPECT_EQ(shell.host_line(), open_line("main", "brovanite://while-stuck"));
  stuck.join();
}

TEST(DeepLinkEvent, HandlesAnArrayOfUrlsWholeOrNotAtAll) {
  ShellApp shell;
  struct Case {
    const char* payload;
    std::vector<std::string> sent;
  };
  const Case cases[] = {
      {R"(["brovanite://a"])", {"brovanite://a"}},
      {" \n[\"brovanite://a\", \"brovanite://b\"]\t", {"brovanite://a", "brovanite://b"}},
      {R"(["BROVANITE://Space/x"])", {"brovanite://Space/x"}},  // as the URL parser writes it
      {R"(["https://x.test/"])", {}},                           // a URL, but not of the scheme
      {R"(["brovanite://a", 1])", {}},
      {R"(["brovanite://a", "not a url"])", {}},
      {R"(["brovanite://a", null])", {}},
      {R"([["brovanite://a"]])", {}},
      {R"([])", {}},
      {R"("brovanite://a")", {}},
      {R"({"url":"brovanite://a"})", {}},
      {R"(["brovanite://a"] x)", {}},
      {R"(["brovanite://a"][])", {}},
      {R"(["brovanite://a")", {}},
      {"", {}},
      {"null", {}},
  };
  for (const Case& c : cases) {
    shell.t->on_main([&] { brovanite::on_deep_link_event(shell.app(), c.payload); });
    shell.settle_links();
    // Starts empty for each payload, so a line left over from an earlier case fails the next one.
    // That is why each round settles before it reads.
    std::vector<std::string> expected;
    for (const auto& url : c.sent) expected.push_back(open_line("main", url));
    EXPECT_EQ(shell.host_lines_now(), expected) << c.payload;
  }
  // Well-formed JSON, 200 arrays deep. It must neither bring the parser down nor count as a list
  // of links.
  std::string deep(200, '[');
  shell.t->on_main([&] { brovanite::on_deep_link_event(shell.app(), deep + std::string(200, ']')); });
  EXPECT_TRUE(shell.host_lines_now().empty());
}

TEST(SecondInstance, HandsTheLinkOverAndBringsTheFrontWindowForward) {
  ShellApp shell({.extra_windows = {"w2"}});
  // The focus makes w2 the front window and minimizing it does not change that: the link and the
  // focus both go to w2, not to main.
  shell.backend().user_focus("w2");
  shell.backend().user_minimize("w2");
  shell.t->on_main([&] {
    brovanite::on_second_instance(shell.app(), {"/usr/bin/brovanite", "brovanite://x"}, "/");
  });
  // The plugin's event reaches the listener on the main thread.
  EXPECT_EQ(shell.host_line(), open_line("w2", "brovanite://x"));
  auto w2 = shell.backend().window_record("w2");
  ASSERT_TRUE(w2);
  EXPECT_FALSE(w2->minimized);
  EXPECT_TRUE(w2->focused);
  // The plugin also keeps the link as its current value, apart from the line sent to the host.
  auto current = platform::deep_link_current(shell.app());
  ASSERT_TRUE(current);
  EXPECT_EQ(*current, std::vector<std::string>{"brovanite://x"});
}

TEST(SecondInstance, OtherArgumentListsOnlyBringTheFrontWindowForwardAndNeverShowIt) {
  ShellApp shell;
  // Hidden first, so that a "show" caused by any of the launches below would be seen.
  shell.t->on_main(
      [&] { (void)platform::window_hide(*platform::webview_window_by_label(shell.app(), "main")); });
  // A link is taken only as the single argument after the program name. Two links are refused even
  // though each would do alone, and an empty list must not be read past its end.
  const std::vector<std::vector<std::string>> lists = {
      {"/usr/bin/brovanite"},
      {"/usr/bin/brovanite", "brovanite://x", "brovanite://y"},
      {"/usr/bin/brovanite", "https://x.test/"},
      {"/usr/bin/brovanite", "--flag"},
      {},
  };
  for (const auto& args : lists) {
    shell.t->on_main([&] { brovanite::on_second_instance(shell.app(), args, "/"); });
  }
  EXPECT_TRUE(shell.host_lines_now().empty());
  // One focus for each launch, five in all, so even the empty list brings the window forward.
  EXPECT_EQ(count(shell, "focus", "main"), static_cast<int>(lists.size()));
  EXPECT_EQ(count(shell, "show", "main"), 0);
  EXPECT_FALSE(shell.backend().window_record("main")->visible);
}

TEST(SecondInstance, WithoutTheDeepLinkPluginOnlyTheWindowComesForward) {
  // The link travels through the plugin's event. Without the plugin there is no second way to the
  // host, and the missing plugin must not keep the window from coming forward.
  ShellApp shell({.register_plugins = false});
  shell.t->on_main([&] {
    brovanite::on_second_instance(shell.app(), {"/usr/bin/brovanite", "brovanite://x"}, "/");
  });
  EXPECT_TRUE(shell.host_lines_now().empty());
  EXPECT_EQ(count(shell, "focus", "main"), 1);
}

}  // namespace
