// The real binary and its saved progress: two copies on one data folder, and runs killed or
// starved of disk space at every write point of a purchase, a claim and a save (an LD_PRELOAD
// injector, tests/support/write_faults.cpp). After each run the store opens intact and holds
// each change whole or not at all; a take in the music folder is whole or absent.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/player_prefs.h"
#include "tests/app/support/wav_write.h"
#include "tests/engine/platform/test_support.h"

namespace musictoy {

namespace {

namespace fs = std::filesystem;

// A sanitizer's runtime must be the first library a program loads, so the write-point injector
// cannot be preloaded before it: those runs are made in the other builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPreloadRefused = true;
#else
constexpr bool kPreloadRefused = false;
#endif

const std::string kShop = "Menu/Shop/Window/Panel/Entries/";
const std::string kBalance = "Menu/TopBar/Balance/Value/Amount";
const std::string kGift = "Menu/TopBar/FreeGift";
constexpr const char* kQuantity = "shopitem_4_quantity";  // the "No adverts" entry
constexpr const char* kNoAds = "ApplovinNoAds";
constexpr const char* kClaim = "timebaseditem_1";  // the free gift's claim time

class StoreSession : public ::testing::Test {
 protected:
  fs::path dir, files;
  void SetUp() override {
    char tmpl[] = "/tmp/musictoy-store-XXXXXX";
    dir = mkdtemp(tmpl);
    files = dir / "files";  // data and music: the only place write points are counted
    fs::create_directories(files / "data");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string Store() const { return (files / "data" / "prefs.sqlite").string(); }

  // A store holding `coins` and nothing else, as a run left it.
  void Prepare(int coins) {
    std::error_code ec;
    fs::remove_all(files / "data", ec);
    fs::create_directories(files / "data");
    for (const auto& e : fs::directory_iterator(files / "music", ec)) fs::remove_all(e.path(), ec);
    ASSERT_TRUE(mt::PlayerPrefs::Open(Store()));
    mt::PlayerPrefs::SetInt("shopcurrency", coins);
    mt::PlayerPrefs::Close();
  }

  // The command line of a headless run of `script`; its output goes to `out`.
  std::string Command(const std::string& name, const std::string& script, const std::string& env,
                      const std::string& extra) const {
    const fs::path scriptPath = dir / (name + ".txt");
    std::ofstream(scriptPath) << script;
    return "LANGUAGE=en " + env + " exec " + std::string(MT_MUSICTOY_BIN) + " --headless --seed 7 --data-dir " +
           (files / "data").string() + " --music-dir " + (files / "music").string() + " --script " +
           scriptPath.string() + " " + extra + " 2>" + (dir / (name + ".err")).string();
  }
  // Runs to the end; the exit code, or -signal when it was killed.
  int Run(const std::string& name, const std::string& script, const std::string& env = "",
          const std::string& extra = "") const {
    const std::string cmd = Command(name, script, env, extra) + " >" + (dir / (name + ".out")).string();
    const int status = std::system(cmd.c_str());
    if (WIFEXITED(status)) return WEXITSTATUS(status) == 128 + SIGKILL ? -SIGKILL : WEXITSTATUS(status);
    return WIFSIGNALED(status) ? -WTERMSIG(status) : -1;
  }
  std::string Read(const std::string& file) const {
    std::ifstream in(dir / file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The write points one run has, counted by the injector without faults.
  int CountWritePoints(const std::string& script, const std::string& extra = "") {
    const fs::path log = dir / "points.log";
    std::error_code ec;
    fs::remove(log, ec);
    EXPECT_EQ(Run("count", script, Faults("", "") + " MT_FAULT_LOG=" + log.string(), extra), 0) << Read("count.err");
    std::ifstream in(log);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
  }
  std::string Faults(const std::string& action, const std::string& at) const {
    std::string env = "LD_PRELOAD=" + std::string(MT_WRITE_FAULTS) + " MT_FAULT_UNDER=" + files.string();
    if (!action.empty()) env += " MT_FAULT_ACTION=" + action + " MT_FAULT_AT=" + at;
    return env;
  }
};

// Reads the store as the next start finds it: it must open as a healthy store.
struct Stored {
  int coins = 0, quantity = 0;
  bool noAds = false, claimed = false;
  bool intact = false;
};
Stored ReadStore(const std::string& path) {
  Stored s;
  s.intact = mt::PlayerPrefs::Open(path) && mt::PlayerPrefs::OpenStatus().kind == mt::PlayerPrefs::Status::Kind::Fine;
  s.coins = mt::PlayerPrefs::GetInt("shopcurrency");
  s.quantity = mt::PlayerPrefs::GetInt(kQuantity);
  s.noAds = mt::PlayerPrefs::HasKey(kNoAds);
  s.claimed = mt::PlayerPrefs::HasKey(kClaim);
  mt::PlayerPrefs::Close();
  return s;
}

std::string BuyNoAdverts() {
  return "frames 2\nclick Menu/TopBar/ShopButton\nframes 1\nclick " + kShop +
         "NoAds/Buy\nclick Menu/Shop/Dialog/Panel/Yes\nframes 2\nquit\n";
}

std::string ClaimTheFreeGift() {
  return "frames 2\nclick " + kGift + "\nclick Menu/Rewards/RewardDialog/Panel/Yes\nframes 2\nquit\n";
}

// A second copy holds a balance, a quantity and a gift it read at its start; the first spends and
// claims meanwhile. The second's purchase and claim are then refused, and it shows the new balance.
// The second copy is held still by its own output: it writes dumps into a pipe nobody reads until
// the first has finished.
TEST_F(StoreSession, TwoCopiesOnOneDataFolderNeverPayTwice) {
  Prepare(3000);
  std::string script = "frames 2\nclick Menu/TopBar/ShopButton\nframes 1\nclick " + kShop + "NoAds/Buy\nframes 1\n";
  for (int i = 0; i < 8; ++i) script += "dump\n";  // far more than a pipe holds
  script += "click Menu/Shop/Dialog/Panel/Yes\nframes 1\nexpect " + kBalance +
            " text 500\nexpect Menu/Shop/Dialog active\nclick " + kGift +
            "\nclick Menu/Rewards/RewardDialog/Panel/Yes\nframes 1\nexpect " + kBalance + " text 500\nquit\n";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string second = Command("second", script, "", "");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execl("/bin/sh", "sh", "-c", second.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  // The pipe is full: the second copy is stuck in its dumps, after its start and before its purchase.
  int queued = 0, steady = 0;
  for (int i = 0; i < 3000 && steady < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int now = 0;
    ASSERT_EQ(ioctl(fds[0], FIONREAD, &now), 0);
    steady = now > 60000 && now == queued ? steady + 1 : 0;
    queued = now;
  }
  ASSERT_EQ(steady, 20) << "the second copy never filled its output";

  EXPECT_EQ(Run("first", BuyNoAdverts().replace(BuyNoAdverts().size() - 5, 5, "") + "click " + kGift +
                             "\nclick Menu/Rewards/RewardDialog/Panel/Yes\nframes 1\nexpect " + kBalance +
                             " text 500\nquit\n"),
            0)
      << Read("first.err");

  char buf[65536];
  while (read(fds[0], buf, sizeof buf) > 0) {
  }
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Read("second.err");

  const Stored s = ReadStore(Store());
  EXPECT_TRUE(s.intact);
  EXPECT_EQ(s.coins, 500);  // 3000 - 3000 + 500, once each
  EXPECT_EQ(s.quantity, 1);
  EXPECT_TRUE(s.noAds);
}

// Every write point of a purchase of "No adverts" and of a claim of the free gift: a kill there,
// or a full disk from there on, leaves the payment and what it bought (the unit and the key that
// switches adverts off, or the claim time) together or leaves neither.
TEST_F(StoreSession, AtEveryWritePointAPurchaseAndAClaimLandWholeOrNotAtAll) {
  if (kPreloadRefused) GTEST_SKIP() << "the write-point injector cannot be preloaded under a sanitizer";
  struct Case {
    const char* name;
    std::string script;
    int paid;  // the balance once it landed, from 5000
  };
  const Case cases[] = {{"purchase", BuyNoAdverts(), 2000}, {"claim", ClaimTheFreeGift(), 5500}};
  for (const Case& c : cases) {
    Prepare(5000);
    const int points = CountWritePoints(c.script);
    ASSERT_GT(points, 0);
    int killed = 0, landed = 0, halves = 0;
    for (const char* action : {"kill", "enospc"}) {
      for (int at = 1; at <= points; ++at) {
        SCOPED_TRACE(std::string(c.name) + ", " + action + " at write point " + std::to_string(at));
        Prepare(5000);
        const int code = Run("faulty", c.script, Faults(action, std::to_string(at)));
        if (std::string(action) == "kill") {
          EXPECT_EQ(code, -SIGKILL);
          killed += code == -SIGKILL;
        } else {
          EXPECT_EQ(code, 0) << Read("faulty.err");
        }
        const Stored s = ReadStore(Store());
        EXPECT_TRUE(s.intact);
        const bool paid = s.coins == c.paid;
        landed += paid;
        if (!paid) {
          EXPECT_EQ(s.coins, 5000);
        }
        const bool whole =
            std::string(c.name) == "purchase" ? s.quantity == (paid ? 1 : 0) && s.noAds == paid : s.claimed == paid;
        EXPECT_TRUE(whole) << "coins " << s.coins << ", unit " << s.quantity << ", no-adverts key " << s.noAds
                           << ", claim time " << s.claimed;
        halves += !whole;
      }
    }
    std::printf("%s: %d write points, %d runs killed, %d of %d faulty runs landed whole, %d in part\n", c.name, points,
                killed, landed, 2 * points, halves);
    RecordProperty(std::string(c.name) + "_write_points", points);
  }
}

// The line of the failure notice strip's text in a dump, or empty when there is no strip.
// The notice's dump line, its text read across the line breaks it is wrapped in.
std::string NoticeLine(const std::string& out) {
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("FailureNotice/Text ", 0) == 0) {
      for (size_t at; (at = line.find("\\n")) != std::string::npos;) line.replace(at, 2, " ");
      return line;
    }
  return {};
}

// A damaged store is set aside, a new one is started and kept, and the player is told on the
// screen once, in either language.
TEST_F(StoreSession, ADamagedStoreIsSetAsideAndTheScreenSaysSoOnce) {
  for (const char* lang : {"en", "ru"}) {
    SCOPED_TRACE(lang);
    Prepare(5000);
    std::ofstream(Store(), std::ios::binary | std::ios::trunc) << "coins=5000 but not a database at all........";
    const std::string shot = (dir / (std::string("damaged-") + lang + ".png")).string();
    ASSERT_EQ(Run("damaged", "frames 2\nscreenshot " + shot + "\ndump\nquit\n", "", std::string("--lang ") + lang), 0)
        << Read("damaged.err");
    const std::string notice = NoticeLine(Read("damaged.out"));
    EXPECT_NE(notice.find(std::string(lang) == "en" ? "was damaged" : "повреждён"), std::string::npos) << notice;
    EXPECT_NE(notice.find("prefs.sqlite.damaged-"), std::string::npos) << notice;
    int aside = 0;
    for (const auto& e : fs::directory_iterator(files / "data"))
      aside += e.path().filename().string().rfind("prefs.sqlite.damaged-", 0) == 0;
    EXPECT_EQ(aside, 1);
    // The new store is written to: the next start finds the first start's grant, and no notice.
    ASSERT_EQ(Run("again", "frames 2\ndump\nquit\n", "", std::string("--lang ") + lang), 0) << Read("again.err");
    EXPECT_EQ(NoticeLine(Read("again.out")), "");
    EXPECT_TRUE(ReadStore(Store()).intact);
  }
}

// A healthy store on a full data disk: the menu shows the stored coins, and the strip says that
// changes wait for room.
TEST_F(StoreSession, AStoreOnAFullDiskShowsItsCoinsAndSaysChangesWaitForRoom) {
  mt::testing::SmallDisk disk((files / "data").string(), "1m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs for the data folder here (needs root)";
  ASSERT_TRUE(mt::PlayerPrefs::Open(Store()));
  mt::PlayerPrefs::SetInt("shopcurrency", 5000);
  mt::PlayerPrefs::Close();
  disk.Fill();
  const std::string shot = (dir / "full.png").string();
  ASSERT_EQ(Run("full", "frames 2\nexpect " + kBalance + " text 5000\nscreenshot " + shot + "\ndump\nquit\n"), 0)
      << Read("full.err");
  EXPECT_NE(NoticeLine(Read("full.out")).find("is full"), std::string::npos) << NoticeLine(Read("full.out"));
  EXPECT_EQ(Read("full.err").find("damaged"), std::string::npos) << Read("full.err");
}

// A store on a read-only disk whose last commits are still in its -wal file: the menu shows them,
// and the strip says that changes are not kept.
TEST_F(StoreSession, AStoreOnAReadOnlyDiskShowsItsLastCommits) {
  mt::testing::SmallDisk disk((files / "data").string(), "1m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs for the data folder here (needs root)";
  ASSERT_TRUE(mt::PlayerPrefs::Open(Store()));
  mt::PlayerPrefs::SetInt("shopcurrency", 5000);
  mt::PlayerPrefs::Close();
  // As a run killed after its last commit leaves it: that commit only in the -wal file.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Store().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE prefs SET int_value = 4321 WHERE key = 'shopcurrency'", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  ASSERT_TRUE(disk.MakeReadOnly());
  ASSERT_EQ(Run("readonly", "frames 2\nexpect " + kBalance + " text 4321\ndump\nquit\n"), 0) << Read("readonly.err");
  EXPECT_NE(NoticeLine(Read("readonly.out")).find("read-only"), std::string::npos) << NoticeLine(Read("readonly.out"));
}

// Whether a file is a whole WAV as the recorder writes it: its sizes agree with its length.
bool WholeWav(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  unsigned char h[44] = {};
  if (!in.read(reinterpret_cast<char*>(h), 44)) return false;
  auto le = [&](int at) {
    return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 | uint32_t(h[at + 3]) << 24;
  };
  const auto size = fs::file_size(p);
  return std::string(reinterpret_cast<char*>(h), 4) == "RIFF" && le(4) == size - 8 && le(40) == size - 44;
}

// Every write point of a save into a music folder on another disk: a kill leaves no truncated
// take under a take's name there (a copy goes under a temporary name first); a full disk leaves
// no partial file behind in the data folder (a whole take whose move failed stays there).
TEST_F(StoreSession, AtEveryWritePointOfASaveNoTruncatedTakeAndNoLeftover) {
  if (kPreloadRefused) GTEST_SKIP() << "the write-point injector cannot be preloaded under a sanitizer";
  mt::testing::SmallDisk disk((files / "music").string(), "64m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs for the music folder here (needs root)";
  constexpr int kRate = 44100;
  std::vector<int16_t> tone(kRate);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(12000 * std::sin(0.0628 * double(i)));
  ASSERT_TRUE(apptest::WriteWav16(dir / "mic.wav", tone, kRate));
  const std::string bar = "DrumKit/TopBar/RecorderBar/";
  const std::string script = "frames 5\nclick " + bar + "StartRecord\nframes 30\nclick " + bar +
                             "StopRecord\nframes 1\nclick " + bar + "Save\nframes 1\nquit\n";
  const std::string extra = "--scene drumkit --mic " + (dir / "mic.wav").string();
  Prepare(5000);
  const int points = CountWritePoints(script, extra);
  ASSERT_GT(points, 0);
  int killed = 0, saved = 0, truncated = 0;
  for (const char* action : {"kill", "enospc"}) {
    for (int at = 1; at <= points; ++at) {
      SCOPED_TRACE(std::string(action) + " at write point " + std::to_string(at));
      Prepare(5000);
      const int code = Run("faulty", script, Faults(action, std::to_string(at)), extra);
      killed += code == -SIGKILL;
      for (const auto& e : fs::recursive_directory_iterator(files / "music")) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || !name.ends_with(".wav")) continue;
        const bool whole = WholeWav(e.path());
        EXPECT_TRUE(whole) << e.path();
        ++(whole ? saved : truncated);
      }
      if (std::string(action) == "enospc") {
        EXPECT_EQ(code, 0) << Read("faulty.err");
        // A whole take whose move failed stays in the data folder; a partial one never does.
        for (const auto& e : fs::directory_iterator(files / "data")) {
          if (!e.path().filename().string().ends_with(".wav")) continue;
          EXPECT_TRUE(WholeWav(e.path())) << "left: " << e.path();
        }
      }
      EXPECT_TRUE(ReadStore(Store()).intact);
    }
  }
  std::printf("save: %d write points, %d runs killed, %d whole takes in the music folder, %d truncated\n", points,
              killed, saved, truncated);
  RecordProperty("save_write_points", points);
}

}  // namespace

}  // namespace musictoy
