// The update state record, the user's messages, the loop's rules and the progress rule as pure
// functions, and the check's outcomes in the state (against the local HTTPS server).
#include <gtest/gtest.h>

#include <thread>

#include "platform/base/clock.h"
#include "platform/base/json.h"
#include "src/update/update_check.h"
#include "src/update/update_install.h"
#include "src/update/update_messages.h"
#include "src/update/updates.h"
#include "updater_fixture.h"

namespace {

using brovanite::Updates;
using platform::Json;
using platform::UpdaterErrorKind;

/// A record whose callback keeps every copy it gets.
struct Recorded {
  // Guards `sent`, which the callback fills and copies() reads, possibly from different threads.
  std::mutex mu;
  std::vector<Json> sent;
  // Declared last and so destroyed first: the record goes before the list and the mutex its
  // callback writes to.
  std::shared_ptr<Updates> updates;

  // Without a refusal the record is installable; a text makes it a copy that can't update itself.
  // The callback holds `this`, so a Recorded must stay where it was built.
  explicit Recorded(std::optional<std::string> refusal = std::nullopt) {
    updates = brovanite::create_updates("0.8.4", std::move(refusal), [this](Json copy) {
      std::lock_guard lock(mu);
      sent.push_back(std::move(copy));
    });
  }
  // Answers a copy taken under the lock, so a test can compare at leisure while further changes
  // may still come in.
  std::vector<Json> copies() {
    std::lock_guard lock(mu);
    return sent;
  }
};

// The keys version, notes, date, error, checkedAt and progress are absent until a change writes
// them, so a reader of a new record has to cope with missing keys.
TEST(UpdateState, CreationHasExactlyFiveKeysAndSendsNothing) {
  Recorded installed;
  EXPECT_EQ(platform::json_compact(brovanite::update_snapshot(*installed.updates)),
            R"({"current":"0.8.4","installable":true,"state":"idle","supported":true,"why":null})");
  // The refusal text becomes `why` and turns `installable` to false.
  Recorded build_folder(std::string(brovanite::kNotInstalledMessage));
  const Json s = brovanite::update_snapshot(*build_folder.updates);
  EXPECT_EQ(s.at("installable"), false);
  EXPECT_EQ(s.at("why"), brovanite::kNotInstalledMessage);
  EXPECT_EQ(s.size(), 5u);
  EXPECT_TRUE(installed.copies().empty());
  EXPECT_FALSE(installed.updates->pending);
  EXPECT_FALSE(installed.updates->install_running.load());
}

// A change is merged into the object: keys it names are written, others keep their values. A null
// is stored as a value and doesn't remove its key.
TEST(UpdateState, AChangeWritesOnlyItsKeysAndSendsTheWholeObject) {
  Recorded r;
  brovanite::change_update_state(*r.updates, {{"state", "checking"}, {"error", nullptr}});
  brovanite::change_update_state(*r.updates, {{"state", "current"}, {"checkedAt", 5}});
  const auto copies = r.copies();
  ASSERT_EQ(copies.size(), 2u);
  // The five keys from the creation and the new `error`. The second change doesn't name `error`,
  // yet it's still there in the second copy.
  EXPECT_EQ(
      platform::json_compact(copies[0]),
      R"({"current":"0.8.4","error":null,"installable":true,"state":"checking","supported":true,"why":null})");
  EXPECT_EQ(copies[1].at("error"), nullptr);  // kept from the earlier change
  EXPECT_EQ(copies[1].at("checkedAt"), 5);
  EXPECT_EQ(copies[1], brovanite::update_snapshot(*r.updates));
}

TEST(UpdateState, TheCallbackRunsWithNoLockHeld) {
  // A callback that takes both locks itself would deadlock if the change step still held one.
  std::shared_ptr<Updates> updates;
  int calls = 0;
  // The callback takes `updates` by reference because the variable is filled only when
  // create_updates returns. That works because creation sends nothing, so the callback can't run
  // while the pointer is still null.
  updates = brovanite::create_updates("0.8.4", std::nullopt, [&](Json) {
    std::lock_guard a(updates->state_mutex);
    std::lock_guard b(updates->pending_mutex);
    ++calls;
  });
  brovanite::change_update_state(*updates, {{"state", "checking"}});
  EXPECT_EQ(calls, 1);
}

// Several kinds share a sentence because the user can do the same about them. Kinds without a
// sentence of their own fall back to the error's description.
TEST(UpdateMessages, EachErrorKindHasItsSentence) {
  const std::string host = "dunmoral.com";
  const std::string none = "There is no update for this computer's system yet.";
  const std::string unreachable = "dunmoral.com can't be reached right now; Brovanite looks again later.";
  const std::string unsigned_text =
      "The update was refused: it isn't signed with Brovanite's key. Nothing was installed.";
  const std::string prompt =
      "The update wasn't installed: the system's password prompt was cancelled or failed.";
  // ManifestUnavailable shares its text with the missing platforms, so a server answering 404 or
  // 500 for the manifest reads as "no update for this system", not as an unreachable site. The
  // check tests further down rely on this.
  const std::vector<std::pair<UpdaterErrorKind, std::string>> cases = {
      {UpdaterErrorKind::ManifestUnavailable, none},
      {UpdaterErrorKind::PlatformNotInManifest, none},
      {UpdaterErrorKind::FallbackPlatformsNotInManifest, none},
      {UpdaterErrorKind::HttpFailure, unreachable},
      {UpdaterErrorKind::NetworkFailure, unreachable},
      {UpdaterErrorKind::SignatureCheckFailed, unsigned_text},
      {UpdaterErrorKind::SignatureNotBase64, unsigned_text},
      {UpdaterErrorKind::SignatureNotText, unsigned_text},
      {UpdaterErrorKind::ElevationFailed, prompt},
      {UpdaterErrorKind::DebPackageFailed, prompt},
      {UpdaterErrorKind::PackageInstallFailed, prompt},
      {UpdaterErrorKind::PackageFormatInvalid,
       "The update isn't in the format this installation takes (reinstall Brovanite from dunmoral.com)."},
      {UpdaterErrorKind::SignatureWithoutVersion,
       "The update was refused: its signature doesn't say which version it is. Nothing was installed."},
      {UpdaterErrorKind::Io, "own description"},
      {UpdaterErrorKind::InvalidConfig, "own description"},
      {UpdaterErrorKind::ManifestInvalid, "own description"},
  };
  for (const auto& [kind, text] : cases) {
    EXPECT_EQ(
        brovanite::update_error_message(platform::UpdaterError{kind, "own description", false, {}, {}}, host),
        text);
  }
  // The last two fields are the version in the signature and the version the manifest claims, in
  // that order. Swapped, the sentence would accuse the wrong one.
  platform::UpdaterError other{UpdaterErrorKind::SignedForOtherVersion, "x", false, "1.2.0", "1.3.0"};
  EXPECT_EQ(brovanite::update_error_message(other, host),
            "The update was refused: it was signed for 1.2.0, not the 1.3.0 it claims to be. Nothing was "
            "installed.");
  EXPECT_EQ(brovanite::download_stalled_message(host),
            "The download stopped: nothing came from dunmoral.com for 2 minutes. Nothing was installed "
            "\u2014 try again.");
}

TEST(UpdateMessages, TheUpdateSiteIsTheEndpointHostWithoutWww) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://www.dunmoral.com/downloads/brovanite/latest.json", "dunmoral.com"},
      {"https://WWW.Dunmoral.com/latest.json", "dunmoral.com"},
      {"https://updates.dunmoral.com:8443/latest.json", "updates.dunmoral.com"},
      {"https://wwwdunmoral.com/latest.json", "wwwdunmoral.com"},
      {"https://www2.dunmoral.com/latest.json", "www2.dunmoral.com"},
      {"https://127.0.0.1:4000/file/x.json", "127.0.0.1"},
  };
  for (const auto& [endpoint, host] : cases)
    EXPECT_EQ(brovanite::update_host_name(endpoint), host) << endpoint;
}

// The packaging kind alone decides whether a copy may update itself; an absent kind means a copy
// that wasn't installed from a package.
TEST(UpdateMessages, OnlyACopyWithoutPackagingKindIsRefused) {
  EXPECT_EQ(brovanite::self_update_refusal_for(std::nullopt), std::string(brovanite::kNotInstalledMessage));
  for (auto kind : {platform::BundleType::Deb, platform::BundleType::Rpm, platform::BundleType::AppImage,
                    platform::BundleType::Msi, platform::BundleType::Nsis}) {
    EXPECT_EQ(brovanite::self_update_refusal_for(kind), std::nullopt);
  }
}

// Anything but a non-negative integer counts as 0, which the loop takes as never checked. A
// damaged value thus leads to a check rather than to an error. The largest 64-bit value must come
// through unchanged.
TEST(UpdateLoopRules, CheckedAtCountsOnlyAsANonNegativeInteger) {
  const std::vector<std::pair<std::string, std::uint64_t>> cases = {
      {R"({})", 0},
      {R"({"checkedAt":1700000000000})", 1700000000000},
      {R"({"checkedAt":0})", 0},
      {R"({"checkedAt":-5})", 0},
      {R"({"checkedAt":1.5})", 0},
      {R"({"checkedAt":"1700000000000"})", 0},
      {R"({"checkedAt":null})", 0},
      {R"({"checkedAt":18446744073709551615})", UINT64_MAX},
  };
  for (const auto& [state, value] : cases)
    EXPECT_EQ(brovanite::checked_at_of(Json::parse(state)), value) << state;
}

// A pass is due when now minus checked_at is at least the limit. A checked_at of 0 needs no
// special case, since its age is the whole time since 1970.
TEST(UpdateLoopRules, APassChecksOnceTheLastCheckIsADayOld) {
  constexpr std::uint64_t hour = 3'600'000;
  constexpr std::uint64_t day = 24 * hour;
  const std::uint64_t ten = 1'700'000'000'000;  // a check ended at "10:00"
  struct Case {
    std::uint64_t now;
    std::uint64_t checked_at;
    bool due;
  };
  // Times before the last check count as age 0. In the last case 5 - 6 in unsigned arithmetic
  // would wrap to a huge age and make the pass due, so the subtraction has to be guarded.
  for (const Case& c : {Case{ten, 0, true},                            // never checked
                        Case{ten + hour / 2, ten, false},              // 10:30
                        Case{ten + 23 * hour + hour / 2, ten, false},  // 09:30 the next day
                        Case{ten + day, ten, true},                    // exactly a day
                        Case{ten + day + hour / 2, ten, true},         // 10:30 the next day
                        Case{ten - hour, ten, false},                  // clock set back: age 0
                        Case{5, 6, false}}) {
    EXPECT_EQ(brovanite::update_pass_due(c.now, c.checked_at, day), c.due) << c.now << " " << c.checked_at;
  }
}

// Feeds chunks through the progress rule; answers the "done" values reported.
std::vector<std::uint64_t> reports(const std::vector<std::uint64_t>& chunks,
                                   std::optional<std::uint64_t> total) {
  // One progress object runs through all the chunks, since the rule compares the bytes so far with
  // those at the last report.
  brovanite::DownloadProgress p;
  std::vector<std::uint64_t> out;
  for (auto n : chunks) {
    // The step adds the chunk to p.done before it decides, so the value kept here includes the
    // chunk that set off the report.
    if (brovanite::progress_step(p, n, total)) out.push_back(p.done);
  }
  return out;
}

// A report is due when the bytes since the last one reach a fiftieth of the total, or when the sum
// meets the total exactly. The step is at least 1: 30 / 50 gives 0 in whole numbers, which becomes
// 1.
TEST(ProgressRule, ReportsFollowTheStep) {
  // 1,000,000 bytes with Content-Length: a step of 20,000 and a report at the end.
  std::vector<std::uint64_t> chunks(100, 10'000);  // 10,000-byte chunks
  std::vector<std::uint64_t> expected;
  // 1,000,000 / 50 = 20,000, so every second chunk of 10,000 bytes reports, 50 times in all. The
  // last of these is also the total and is reported once, not twice.
  for (std::uint64_t d = 20'000; d <= 1'000'000; d += 20'000) expected.push_back(d);
  EXPECT_EQ(reports(chunks, 1'000'000), expected);
  // Uneven chunks: a report as soon as 20,000 bytes came since the last one, and at the total.
  EXPECT_EQ(reports({15'000, 15'000, 3'000, 17'000, 949'999, 1}, 1'000'000),
            (std::vector<std::uint64_t>{30'000, 50'000, 999'999, 1'000'000}));
  // 30 bytes: step 1, every chunk is reported.
  EXPECT_EQ(reports({10, 1, 19}, 30), (std::vector<std::uint64_t>{10, 11, 30}));
  // No Content-Length: every 1,048,576 bytes; the rest after the last report is never reported.
  EXPECT_EQ(reports({524'288, 524'288, 1'048'575, 1, 1000}, std::nullopt),
            (std::vector<std::uint64_t>{1'048'576, 2'097'152}));
  // A body longer than its Content-Length: past the total only the step rule reports.
  EXPECT_EQ(reports({60, 40, 1, 1, 2}, 100), (std::vector<std::uint64_t>{60, 100, 102, 104}));
  // The step is 1000 / 50 = 20. The first chunk meets the total and reports; 1010 is just 10
  // further and stays silent; 1030 is 30 past the last report and is reported.
  EXPECT_EQ(reports({1000, 10, 20}, 1000), (std::vector<std::uint64_t>{1000, 1030}));
  // A total of 0: step 1.
  EXPECT_EQ(reports({5}, 0), (std::vector<std::uint64_t>{5}));
}

// ---- the check against the local server ----

class CheckForUpdate : public UpdaterServerTest {
 protected:
  // One record serves all the checks of a test, so a release found by one check is still pending
  // in the next.
  Recorded rec_;
  platform::Updater at(const std::string& path) { return updater({server().url(path)}); }
  // The check runs on this thread and answers the state as it stands afterwards, so no waiting is
  // needed.
  Json check(const std::string& path) { return brovanite::check_for_update(at(path), *rec_.updates); }
};

// The check reads the manifest and leaves the package alone, so the package address needn't lead
// to the test server. Fetching and verifying belong to the install.
TEST_F(CheckForUpdate, AReleaseIsAvailableAndPending) {
  server().put("rel.json", manifest("1.3.0", "linux-x86_64", "https://127.0.0.1/pkg", "c2ln"));
  // Taken before the check, so it is a lower bound for checkedAt, which is written when the check
  // ends.
  const std::uint64_t before = platform::unix_millis();
  const Json s = check("/file/rel.json");
  EXPECT_EQ(s.at("state"), "available");
  EXPECT_EQ(s.at("version"), "1.3.0");
  EXPECT_EQ(s.at("notes"), "Notes of 1.3.0");
  EXPECT_EQ(s.at("date"), "2025-01-02T03:04:05Z");
  EXPECT_EQ(s.at("error"), nullptr);
  EXPECT_GE(s.at("checkedAt").get<std::uint64_t>(), before);
  // `progress` belongs to installs; a check alone doesn't add it.
  EXPECT_FALSE(s.contains("progress"));
  ASSERT_TRUE(rec_.updates->pending);
  EXPECT_EQ(rec_.updates->pending->version, "1.3.0");
  // Two copies, the start and the outcome. The outcome is sent as one change, so a listener
  // doesn't see "available" without its version.
  const auto sent = rec_.copies();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].at("state"), "checking");
  EXPECT_EQ(sent[1], s);
}

// The date is passed on in the manifest's own form: a number stays a number and isn't turned into
// a date text.
TEST_F(CheckForUpdate, DateAndNotesAreCopiedOrNull) {
  server().put("num.json", R"({"version":"1.3.0","pub_date":1736000000,"platforms":{"linux-x86_64":
      {"url":"https://127.0.0.1/p","signature":"c2ln"}}})");
  Json s = check("/file/num.json");
  EXPECT_EQ(s.at("date"), 1736000000);
  EXPECT_EQ(s.at("notes"), nullptr);
  server().put(
      "bare.json",
      R"({"version":"1.3.1","platforms":{"linux-x86_64":{"url":"https://127.0.0.1/p","signature":"c2ln"}}})");
  // The first manifest's date must not linger: a field missing from the new manifest is written as
  // null over the earlier 1736000000.
  s = check("/file/bare.json");
  EXPECT_EQ(s.at("date"), nullptr);
  EXPECT_EQ(s.at("version"), "1.3.1");
}

// Status 204 is the server's way to say there is nothing newer. The keys stay in the object as
// null, and with the slot empty an install would be refused.
TEST_F(CheckForUpdate, NoNewerReleaseEmptiesThePendingSlot) {
  server().put("rel.json", manifest("1.3.0", "linux-x86_64", "https://127.0.0.1/pkg", "c2ln"));
  check("/file/rel.json");
  const Json s = check("/status/204");
  EXPECT_EQ(s.at("state"), "current");
  EXPECT_EQ(s.at("version"), nullptr);
  EXPECT_EQ(s.at("notes"), nullptr);
  EXPECT_EQ(s.at("date"), nullptr);
  EXPECT_FALSE(rec_.updates->pending);
}

// A failed check doesn't take away a release that was found before: the state stays "available"
// and the failure shows in `error` alone, so the user can still install.
TEST_F(CheckForUpdate, AFailureKeepsAPendingRelease) {
  server().put("rel.json", manifest("1.3.0", "linux-x86_64", "https://127.0.0.1/pkg", "c2ln"));
  const Json found = check("/file/rel.json");
  const Json s = check("/status/404");
  EXPECT_EQ(s.at("state"), "available");
  EXPECT_EQ(s.at("error"), "There is no update for this computer's system yet.");
  for (const char* key : {"version", "notes", "date"}) EXPECT_EQ(s.at(key), found.at(key)) << key;
  // A failed check also moves checkedAt, so the loop waits out the full age before it asks again.
  EXPECT_GE(s.at("checkedAt"), found.at("checkedAt"));
  EXPECT_TRUE(rec_.updates->pending);
}

TEST_F(CheckForUpdate, FailuresWithoutAPendingRelease) {
  server().put("rel.json", manifest("1.3.0", "linux-x86_64", "https://127.0.0.1/pkg", "c2ln"));
  // The server holds the request without completing it, and the client's time limit turns that
  // into the unreachable message.
  EXPECT_EQ(check("/stall/rel.json").at("error"),
            "127.0.0.1 can't be reached right now; Brovanite looks again later.");
  const Json s = check("/status/500");
  EXPECT_EQ(s.at("state"), "failed");
  EXPECT_EQ(s.at("error"), "There is no update for this computer's system yet.");
  EXPECT_TRUE(s.contains("checkedAt"));

  // An updater that could not be built: its own description.
  auto unbuilt = platform::updater_build(builder(config({})));
  const Json u = brovanite::check_for_update(std::move(unbuilt), *rec_.updates);
  EXPECT_EQ(u.at("state"), "failed");
  EXPECT_EQ(u.at("error"), "the updater has no endpoint configured");
}

TEST_F(CheckForUpdate, NothingChangesWhileAnInstallRuns) {
  // The flag is set by hand, with no install behind it.
  rec_.updates->install_running = true;
  const Json before = brovanite::update_snapshot(*rec_.updates);
  // The answer must equal the state from before, checkedAt included: the check gives way before it
  // announces "checking", so it can't overwrite the install's progress.
  EXPECT_EQ(check("/status/204"), before);
  EXPECT_TRUE(rec_.copies().empty());
}

}  // namespace
