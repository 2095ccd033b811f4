// Self-update of a copy installed as an app image, end to end: version A of brovanite-headless is
// built to ask a local HTTPS release server for its updates and marked as an app image; version B
// is published there, marked and signed the same way. The host of the running A checks, finds B and
// asks for the install; A downloads B, replaces its own program file with it and starts again on
// it, as the same process, with a new host.
//
// Both versions are built in extra build trees kept under the main build tree
// (appimage-e2e/VERSION), so that later runs rebuild only what the server's port and the test key
// change.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tests/packaging/release_site.h"

namespace appimage_testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using package_testing::EnvChanges;
using package_testing::environment_with;
using package_testing::make_pki;
using package_testing::make_signing_key;
using package_testing::Outcome;
using package_testing::Process;
using package_testing::read_file;
using package_testing::ReleaseServer;
using package_testing::run;
using package_testing::sign_release;
using package_testing::SystemTrust;
using package_testing::TempDir;
using package_testing::trim;
using package_testing::wait_until;
using package_testing::write_file;
using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kVersionA = "1.0.0";
constexpr const char* kVersionB = "1.1.0";
constexpr const char* kNotes = "Second test release";
constexpr const char* kPubDate = "2030-01-02T03:04:05Z";
// The test CA's names, and its file in the system's store, fixed so that a killed run is cleaned up
// by the next one.
constexpr const char* kCaName = "Brovanite app image test";
constexpr const char* kTrustFile = "/usr/local/share/ca-certificates/brovanite-appimage-test-ca.crt";
constexpr auto kBuildLimit = 840s;

std::optional<std::string> why_unavailable() {
  if (::geteuid() != 0) return "the test puts its CA into the system's store and needs root";
  // update-ca-certificates lives in an sbin folder, which a user's PATH may lack.
  const char* path = std::getenv("PATH");
  const std::string search = "/usr/local/sbin:/usr/sbin:/sbin:" + std::string(path ? path : "/usr/bin:/bin");
  for (const char* tool : {"minisign", "openssl", "update-ca-certificates", "python3"}) {
    if (run({"sh", "-c", std::string("command -v ") + tool}, {{"PATH", search}}).status != 0)
      return std::string("the test needs ") + tool;
  }
  return std::nullopt;
}

/// The system name releases use for this processor, as a user's release page lists it.
std::optional<std::string> release_target() {
  static const std::map<std::string, std::string> names = {{"x86_64", "linux-x86_64"},
                                                           {"aarch64", "linux-aarch64"},
                                                           {"armv7l", "linux-armv7"},
                                                           {"i686", "linux-i686"},
                                                           {"riscv64", "linux-riscv64"}};
  utsname name{};
  if (::uname(&name) != 0) return std::nullopt;
  const auto found = names.find(name.machine);
  if (found == names.end()) return std::nullopt;
  return found->second;
}

/// Builds brovanite-headless at `version` in its extra tree, asking `host` for updates signed with
/// `pubkey`; the program's path, or nothing with the tools' output in `log`.
std::optional<std::string> build_version(const std::string& version, const std::string& host,
                                         const std::string& pubkey, std::string& log) {
  const std::string tree = std::string(BROVANITE_APPIMAGE_BUILD_DIR) + "/appimage-e2e/" + version;
  const Outcome configured =
      run({BROVANITE_APPIMAGE_CMAKE, "-S", BROVANITE_APPIMAGE_SOURCE_DIR, "-B", tree, "-G",
           BROVANITE_APPIMAGE_GENERATOR, "-DCMAKE_MAKE_PROGRAM=" BROVANITE_APPIMAGE_MAKE_PROGRAM,
           "-DCMAKE_C_COMPILER=" BROVANITE_APPIMAGE_C_COMPILER,
           "-DCMAKE_CXX_COMPILER=" BROVANITE_APPIMAGE_CXX_COMPILER,
           // Optimised a little, without debug information: what takes least time to build.
           "-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_C_FLAGS_RELEASE=-O1 -DNDEBUG",
           "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG", "-DBROVANITE_GTK=OFF", "-DBROVANITE_TESTS=OFF",
           "-DBROVANITE_BENCH=OFF", "-DBROVANITE_FUZZ=OFF", "-DBROVANITE_SANITIZE=OFF",
           "-DBROVANITE_UPDATE_HOST=" + host, "-DBROVANITE_UPDATE_PUBKEY=" + pubkey,
           "-DBROVANITE_APP_VERSION=" + version},
          {}, kBuildLimit);
  if (configured.status != 0) {
    log = configured.output;
    return std::nullopt;
  }
  const Outcome built =
      run({BROVANITE_APPIMAGE_CMAKE, "--build", tree, "--target", "brovanite-headless"}, {}, kBuildLimit);
  if (built.status != 0) {
    log = built.output;
    return std::nullopt;
  }
  return tree + "/brovanite-headless";
}

/// Copies `from` to `to` as an executable marked with the app image's packaging kind.
std::string mark_app_image(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  ::chmod(to.c_str(), 0755);
  const Outcome marked = run({"python3", BROVANITE_SET_PACKAGE_KIND, to, "appimage"});
  if (marked.status != 0) return marked.output;
  const std::string shown = trim(run({"python3", BROVANITE_SET_PACKAGE_KIND, to, "--show"}).output);
  return shown == "APP" ? std::string() : "the marker reads " + shown;
}

/// The value at `path` inside `value` (object keys, outermost first); a discarded value, equal to
/// nothing, when one of them is missing.
json field(const json& value, std::initializer_list<const char*> path) {
  const json* at = &value;
  for (const char* key : path) {
    if (!at->is_object() || !at->contains(key)) return json(json::value_t::discarded);
    at = &(*at)[key];
  }
  return *at;
}

/// The messages a host recorded, split by the start of the shell they came from. Every start's
/// host first gets the state as the set-up step made it, and nothing sets "idle" again, so an
/// "update" message in "idle" opens the messages of a new start.
std::vector<std::vector<json>> messages_by_start(const std::string& record) {
  std::vector<std::vector<json>> starts;
  std::istringstream lines(read_file(record));
  for (std::string line; std::getline(lines, line);) {
    constexpr std::string_view kPrefix = "BV_SHELL ";
    if (!line.starts_with(kPrefix)) continue;
    json message = json::parse(line.substr(kPrefix.size()), nullptr, false);
    if (!message.is_object()) continue;
    const bool fresh = message.value("op", "") == "update" && field(message, {"update", "state"}) == "idle";
    if (fresh || starts.empty()) starts.emplace_back();
    starts.back().push_back(std::move(message));
  }
  return starts;
}

const json* reply_to(const std::vector<json>& messages, const std::string& id) {
  for (const auto& m : messages) {
    if (m.value("re", "") == id) return &m;
  }
  return nullptr;
}

std::vector<json> update_states(const std::vector<json>& messages) {
  std::vector<json> states;
  for (const auto& m : messages) {
    if (m.value("op", "") == "update" && field(m, {"update"}).is_object()) states.push_back(m["update"]);
  }
  return states;
}

std::string dump_all(const std::vector<std::vector<json>>& starts) {
  std::string text;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    text += "start " + std::to_string(i + 1) + ":\n";
    for (const auto& m : starts[i]) text += "  " + m.dump() + "\n";
  }
  return text;
}

/// The copy as a user runs it: a program file in a folder of its own, started with the test host
/// as its host and a home of its own.
struct InstalledCopy {
  std::string image;    // the app image file that the update replaces
  std::string program;  // the file the shell runs from: the image, or a file of its mount
  EnvChanges env;       // APPIMAGE and the like
};

// The host plays the same steps at every start: a check, and once its answer is in, an install.
// Version A finds B and installs it; after the restart the check finds nothing newer, so the
// install is refused.
std::string host_steps(const std::string& record) {
  const std::vector<std::string> steps = {
      "record-input " + record,
      "ready http://127.0.0.1:9/",
      R"(send {"id":"check","op":"update-check"})",
      R"(wait-contains "re":"check")",
      R"(send {"id":"install","op":"update-install"})",
  };
  std::string script;
  for (const auto& step : steps) script += step + "\n";
  return script;
}

class AppImageSelfUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto reason = why_unavailable()) GTEST_SKIP() << *reason;
    target_ = release_target();
    if (!target_) GTEST_SKIP() << "no release system name for this processor";
  }

  /// Runs `copy` until it has installed B and started again on it, and checks what its host saw.
  void update_and_restart(const InstalledCopy& copy, const std::string& program_b, const std::string& package,
                          const ReleaseServer& server, const TempDir& dir) {
    const std::string record = dir.file("host-input.txt");
    const std::string control = dir.file("control.jsonl");
    write_file(control, "");
    const std::string run_dir = dir.file("run");
    ::mkdir(run_dir.c_str(), 0700);
    EnvChanges env = {
        {"HOME", dir.file("home")},
        {"XDG_RUNTIME_DIR", run_dir},
        {"XDG_CONFIG_HOME", dir.file("home/.config")},
        {"XDG_CACHE_HOME", dir.file("home/.cache")},
        {"XDG_DATA_HOME", dir.file("home/.local/share")},
        {"BROVANITE_DATA_DIR", dir.file("data")},
        {"BROVANITE_NO_SINGLE_INSTANCE", "1"},
        {"BROVANITE_DEV_ROOT", dir.file("dev")},
        {"BROVANITE_HOST_BIN", BROVANITE_APPIMAGE_TEST_HOST},
        {"BROVANITE_TEST_HOST_STEPS", host_steps(record)},
        {"BROVANITE_TEST_HOST_SCRIPT", std::nullopt},
        {"BROVANITE_HEADLESS_TRACE", dir.file("trace.jsonl")},
        {"BROVANITE_HEADLESS_CONTROL", control},
        {"BROVANITE_HIDDEN", std::nullopt},
        {"APPIMAGE", std::nullopt},
        {"no_proxy", "127.0.0.1,localhost"},
        {"NO_PROXY", "127.0.0.1,localhost"},
    };
    for (const char* proxy :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      env.emplace_back(proxy, std::nullopt);
    env.insert(env.end(), copy.env.begin(), copy.env.end());

    const std::string log = dir.file("shell.log");
    Process shell({copy.program}, environment_with(env), log);
    auto diagnostics = [&] {
      return "shell output:\n" + read_file(log) + "\nserver requests:\n" + server.requests() +
             "\nhost input:\n" + dump_all(messages_by_start(record));
    };

    // A installs B and starts again; B's host gets its first state and the answers to its requests.
    std::vector<std::vector<json>> starts;
    // A failed check or install is the end of the wait too: nothing more would come.
    auto failed = [&] {
      for (const auto& s : update_states(starts.empty() ? std::vector<json>() : starts.front())) {
        if (s.value("state", "") == "failed") return true;
      }
      return false;
    };
    wait_until(
        [&] {
          starts = messages_by_start(record);
          return (starts.size() >= 2 && reply_to(starts[1], "install")) || failed() || !shell.running();
        },
        180s);
    ASSERT_TRUE(starts.size() >= 2 && reply_to(starts[1], "check") && reply_to(starts[1], "install"))
        << "no restart on the new program\n"
        << diagnostics();
    ASSERT_EQ(starts.size(), 2u) << diagnostics();
    EXPECT_TRUE(shell.running()) << diagnostics();

    // Start 1, version A: found B on request, installed it and said so step by step.
    const std::vector<json>& a = starts[0];
    EXPECT_EQ(a.front(), (json{{"op", "update"},
                               {"update",
                                {{"current", kVersionA},
                                 {"installable", true},
                                 {"state", "idle"},
                                 {"supported", true},
                                 {"why", nullptr}}}}));
    const json* checked = reply_to(a, "check");
    ASSERT_NE(checked, nullptr) << diagnostics();
    const json found = field(*checked, {"update"});
    // The update loop's own first check, 5 s after the ready line, may have begun meanwhile.
    EXPECT_THAT(found.value("state", ""), AnyOf("available", "checking")) << checked->dump();
    EXPECT_EQ(found.value("current", ""), kVersionA);
    EXPECT_EQ(found.value("version", ""), kVersionB);
    EXPECT_EQ(found.value("notes", ""), kNotes);
    EXPECT_EQ(field(found, {"date"}), kPubDate);
    EXPECT_EQ(field(found, {"error"}), nullptr);
    const json* accepted = reply_to(a, "install");
    ASSERT_NE(accepted, nullptr) << diagnostics();
    EXPECT_EQ(*accepted, (json{{"re", "install"}, {"started", true}}));

    // The check's own change reached the host before the install began.
    const std::vector<json> states = update_states(a);
    const auto available = std::find_if(states.begin(), states.end(),
                                        [](const json& s) { return s.value("state", "") == "available"; });
    ASSERT_NE(available, states.end()) << diagnostics();
    EXPECT_EQ(available->value("version", ""), kVersionB);
    EXPECT_EQ(available->value("notes", ""), kNotes);
    EXPECT_TRUE(std::none_of(states.begin(), available,
                             [](const json& s) { return s.value("state", "") == "downloading"; }));

    // From the first "downloading" on, the states are the install's alone; a check of the update
    // loop that began just before the install may still add its "checking" and "available".
    std::vector<json> install;
    for (const auto& s : states) {
      const std::string st = s.value("state", "");
      if (install.empty() && st != "downloading") continue;
      if (st != "checking" && st != "available") install.push_back(s);
    }
    std::vector<std::string> phases;
    for (const auto& s : install) {
      if (phases.empty() || phases.back() != s.value("state", "")) phases.push_back(s.value("state", ""));
    }
    EXPECT_EQ(phases, (std::vector<std::string>{"downloading", "installing", "restarting"})) << diagnostics();
    ASSERT_FALSE(install.empty());
    EXPECT_EQ(field(install.front(), {"progress"}), (json{{"done", 0}, {"total", nullptr}}));
    const auto size = static_cast<std::uint64_t>(std::filesystem::file_size(package));
    std::vector<std::uint64_t> done;
    for (const auto& s : install) {
      if (s.value("state", "") == "downloading" && field(s, {"progress", "total"}).is_number())
        done.push_back(field(s, {"progress", "done"}).get<std::uint64_t>());
    }
    ASSERT_FALSE(done.empty()) << "no progress with the package's size\n" << diagnostics();
    EXPECT_EQ(done.back(), size);
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    EXPECT_LE(done.size(), 51u);  // at most one per fiftieth of the size, and one at its end
    for (const auto& s : install) {
      if (s.value("state", "") == "downloading" && !field(s, {"progress", "total"}).is_null()) {
        EXPECT_EQ(field(s, {"progress", "total"}), size) << s.dump();
      }
    }
    EXPECT_EQ(install.back().value("state", ""), "restarting");
    EXPECT_EQ(field(install.back(), {"progress"}), (json{{"done", size}, {"total", size}}));

    // Start 2, version B: the same process, running the new program file, with a new host.
    const std::vector<json>& b = starts[1];
    EXPECT_EQ(b.front(), (json{{"op", "update"},
                               {"update",
                                {{"current", kVersionB},
                                 {"installable", true},
                                 {"state", "idle"},
                                 {"supported", true},
                                 {"why", nullptr}}}}));
    const json again = field(*reply_to(b, "check"), {"update"});
    EXPECT_THAT(again.value("state", ""), AnyOf("current", "checking")) << again.dump();
    EXPECT_EQ(field(again, {"version"}), nullptr);
    EXPECT_EQ(*reply_to(b, "install"),
              (json{{"error", "No update to install: check again."}, {"re", "install"}}));

    EXPECT_EQ(read_file(copy.image), read_file(program_b)) << "the image is not B's program";
    struct stat st {};
    ASSERT_EQ(::stat(copy.image.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    std::error_code ec;
    const std::string running =
        std::filesystem::read_symlink("/proc/" + std::to_string(shell.pid()) + "/exe", ec).string();
    EXPECT_EQ(running, std::filesystem::canonical(copy.image).string())
        << "the shell does not run the new file";
    // Nothing of the install is left beside the image.
    std::vector<std::string> beside;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(copy.image).parent_path()))
      beside.push_back(entry.path().filename().string());
    EXPECT_EQ(beside.size(), 1u) << ::testing::PrintToString(beside);

    // The restarted shell is a working shell: closing its window ends it as usual.
    write_file(control, "{\"do\":\"close\",\"label\":\"main\"}\n");
    EXPECT_TRUE(wait_until([&] { return !shell.running(); }, 60s)) << diagnostics();
    EXPECT_EQ(shell.status(), 0) << diagnostics();
  }

  std::optional<std::string> target_;
};

TEST_F(AppImageSelfUpdate, TheHostInstallsANewerReleaseAndTheShellRestartsOnIt) {
  TempDir work("brovanite-appimage-e2e");
  std::string log;
  const auto pki = make_pki(work, kCaName, log);
  ASSERT_TRUE(pki) << "openssl failed:\n" << log;
  ReleaseServer server(*pki, work);
  ASSERT_GT(server.port(), 0) << server.log();
  const auto key = make_signing_key(work, log);
  ASSERT_TRUE(key) << "minisign failed:\n" << log;

  const auto program_a = build_version(kVersionA, server.host(), key->public_base64, log);
  ASSERT_TRUE(program_a) << log;
  const auto program_b_built = build_version(kVersionB, server.host(), key->public_base64, log);
  ASSERT_TRUE(program_b_built) << log;

  // B published: its marked program, signed for its version, under the app image's system name.
  // The plain system name carries a package that is not there, so that a copy that took it
  // instead would fail its download.
  const std::string package_name =
      "Brovanite-" + std::string(kVersionB) + "-" + target_->substr(6) + ".AppImage";
  const std::string package = server.folder() + "/" + package_name;
  const std::string program_b = work.file("program-b");
  ASSERT_EQ(mark_app_image(*program_b_built, program_b), "");
  const std::string program_a_marked = work.file("program-a");
  ASSERT_EQ(mark_app_image(*program_a, program_a_marked), "");
  std::filesystem::copy_file(program_b, package);
  const auto signature = sign_release(*key, package, kVersionB, log);
  ASSERT_TRUE(signature) << log;
  const json manifest = {
      {"version", kVersionB},
      {"notes", kNotes},
      {"pub_date", kPubDate},
      {"platforms",
       {{*target_ + "-appimage",
         {{"url", server.url_base() + "/" + package_name}, {"signature", *signature}}},
        {*target_, {{"url", server.url_base() + "/not-this-one.AppImage"}, {"signature", *signature}}}}}};
  write_file(server.folder() + "/latest.json", manifest.dump(2) + "\n");

  SystemTrust trust(pki->ca_file, kTrustFile);
  ASSERT_EQ(trust.refreshed().status, 0) << trust.refreshed().output;

  {
    SCOPED_TRACE("the program file is the image");
    TempDir dir("brovanite-appimage-copy");
    const std::string image = dir.file("app/Brovanite-x86_64.AppImage");
    std::filesystem::create_directories(dir.file("app"));
    ASSERT_EQ(mark_app_image(program_a_marked, image), "");
    update_and_restart({image, image, {}}, program_b, package, server, dir);
  }
  {
    // The way an app image runs: the program inside a mount of the image, APPIMAGE naming the
    // image. The image is what is replaced and what the restart starts.
    SCOPED_TRACE("the program runs from a mount of the image, APPIMAGE names the image");
    TempDir dir("brovanite-appimage-copy");
    const std::string image = dir.file("app/Brovanite-x86_64.AppImage");
    const std::string mounted = dir.file("mount/usr/bin/brovanite");
    std::filesystem::create_directories(dir.file("app"));
    std::filesystem::create_directories(dir.file("mount/usr/bin"));
    ASSERT_EQ(mark_app_image(program_a_marked, image), "");
    ASSERT_EQ(mark_app_image(program_a_marked, mounted), "");
    update_and_restart({image, mounted, {{"APPIMAGE", image}, {"APPDIR", dir.file("mount")}}}, program_b,
                       package, server, dir);
    EXPECT_EQ(read_file(mounted), read_file(program_a_marked)) << "the mount's program was replaced";
  }
  {
    // APPIMAGE and APPDIR inherited from another app image (the copy was started from its
    // terminal): the copy replaces and restarts its own file, never the other image.
    SCOPED_TRACE("the program file is the image, APPIMAGE names another app image");
    TempDir dir("brovanite-appimage-copy");
    const std::string image = dir.file("app/Brovanite-x86_64.AppImage");
    const std::string other = dir.file("other/Other-x86_64.AppImage");
    std::filesystem::create_directories(dir.file("app"));
    std::filesystem::create_directories(dir.file("other/mount/usr/bin"));
    ASSERT_EQ(mark_app_image(program_a_marked, image), "");
    write_file(other, "#!/bin/sh\necho started > '" + dir.file("other-started") + "'\n");
    ::chmod(other.c_str(), 0755);
    update_and_restart({image, image, {{"APPIMAGE", other}, {"APPDIR", dir.file("other/mount")}}}, program_b,
                       package, server, dir);
    EXPECT_EQ(read_file(other), "#!/bin/sh\necho started > '" + dir.file("other-started") + "'\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("other-started")));
  }

  EXPECT_THAT(server.requests(), HasSubstr("/downloads/brovanite/latest.json\n"));
  EXPECT_THAT(server.requests(), HasSubstr("/downloads/brovanite/" + package_name + "\n"));
  EXPECT_THAT(server.requests(), Not(HasSubstr("not-this-one")));
}

}  // namespace
}  // namespace appimage_testing
