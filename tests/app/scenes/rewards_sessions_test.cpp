// Scripted sessions of the coins, locks, gifts, shop and channel button across restarts: what is
// on screen, what is stored, and which sound the output mix holds.
#include <cstdlib>

#include "tests/app/support/clip_match.h"
#include "tests/app/support/session.h"

namespace musictoy {

namespace {

using apptest::kFrameSamples;
using apptest::Outcome;
using apptest::PackClip;
using apptest::Session;
namespace fs = std::filesystem;

const std::string kShop = "Menu/Shop/Window/Panel/Entries/";
const std::string kBalance = "Menu/TopBar/Balance/Value/Amount";

// The best normalised correlation of `clip` with `mix` starting within [from, from + span).
float Likeness(const std::vector<float>& mix, const std::vector<float>& clip, int64_t from, int64_t span) {
  float best = 0;
  const size_t n = std::min<size_t>(clip.size(), 24000);  // half a second is plenty
  for (int64_t lag = 0; lag < span; ++lag) {              // every lag: a high tone loses its likeness a few samples off
    const int64_t at = from + lag;
    if (at < 0 || at + static_cast<int64_t>(n) > static_cast<int64_t>(mix.size())) break;
    double dot = 0, a = 0, b = 0;
    for (size_t i = 0; i < n; ++i) {
      dot += mix[at + i] * clip[i];
      a += mix[at + i] * mix[at + i];
      b += clip[i] * clip[i];
    }
    if (a > 0 && b > 0) best = std::max(best, static_cast<float>(dot / std::sqrt(a * b)));
  }
  return best;
}

class RewardsSession : public Session {
 protected:
  // The difference of two recordings of the same session: what the one extra action added.
  static std::vector<float> Minus(const std::vector<float>& a, const std::vector<float>& b) {
    std::vector<float> d(std::min(a.size(), b.size()));
    for (size_t i = 0; i < d.size(); ++i) d[i] = a[i] - b[i];
    return d;
  }
  // Each recording starts from a fresh data folder, so both of a pair start alike; the folder of
  // the last one stays for a restart.
  std::vector<float> Record(const std::string& script, const std::string& extra = "") {
    std::error_code ec;
    fs::remove_all(dir / "data", ec);
    Outcome r = Play(script, "--record-output " + (dir / "out.wav").string() + " " + extra);
    EXPECT_EQ(r.exitCode, 0) << Stderr();
    return Recorded();
  }
  // Turns the menu's music off (the master limiter would otherwise bend the sum of it and a
  // dialog's sound, and the difference of two recordings would no longer be the sound alone),
  // then opens the shop and a purchase dialog of `entry` (the entries take a frame to find the shop).
  static std::string OpenPurchase(const std::string& entry) {
    return "click Menu/TopBar/MusicSwitch\nclick Menu/TopBar/ShopButton\nframes 1\nclick " + kShop + entry + "/Buy\n";
  }
};

// Frame 11 (the first frame counts 1): the confirmation, heard a block or so later. Up to then both
// recordings are the same.
TEST_F(RewardsSession, BuyingAPackDropsTheBalanceUnlocksItForGoodAndSoundsSuccess) {
  const std::string before = "frames 2\n" + OpenPurchase("BreakLoop") + "frames 7\n";
  const std::string after = "frames 60\n" + std::string("expect ") + kBalance +
                            " text 200\n"
                            "expect " +
                            kShop +
                            "BreakLoop/SoldOut active\n"
                            "expect Menu/Shop/Dialog inactive\nquit\n";
  std::vector<float> control = Record(before + "frames 60\nquit\n");
  std::vector<float> bought = Record(before + "click Menu/Shop/Dialog/Panel/Yes\n" + after);
  ASSERT_GT(bought.size(), static_cast<size_t>(FrameStart(60)));
  std::vector<float> added = Minus(bought, control);
  EXPECT_LT(Peak(added, 0, FrameStart(10)), 1e-6f);  // identical up to the purchase
  EXPECT_GT(Likeness(added, PackClip("ui_success"), FrameStart(10), 3 * kFrameSamples), 0.9f);
  EXPECT_LT(Likeness(added, PackClip("ui_deny"), FrameStart(10), 3 * kFrameSamples), 0.5f);

  // After a restart: still bought, and the drum kit plays the break loop.
  Outcome r = Play("frames 2\nexpect " + kBalance +
                   " text 200\nclick Menu/TopBar/ShopButton\nframes 1\n"
                   "expect " +
                   kShop + "BreakLoop/SoldOut active\nexpect " + kShop +
                   "BreakLoop/Quantity text 1\n"
                   "load drumkit\nframes 2\nexpect DrumKit/Kit/LoopBreak active\n"
                   "expect DrumKit/Kit/LoopBreakLocked inactive\nquit\n");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
}

// The dialog says why it refuses and its Buy takes no click; Enter, which confirms, is refused with
// the deny sound.
TEST_F(RewardsSession, ARefusedPurchaseSaysWhyDimsBuySoundsDenyOnEnterAndChangesNothing) {
  const std::string before = "frames 2\n" + OpenPurchase("MixSet") +
                             "expect Menu/Shop/Dialog/Panel/Title text \"Buy Mix set?\"\n"
                             "expect Menu/Shop/Dialog/Panel/Message text \"Not enough coins: 500 more needed\"\n"
                             "frames 7\n";
  const std::string after = "frames 60\nexpect " + kBalance +
                            " text 1000\n"
                            "expect Menu/Shop/Dialog active\n"
                            "expect " +
                            kShop + "MixSet/Quantity text 0\nquit\n";
  std::vector<float> control = Record(before + "frames 60\nquit\n");
  std::vector<float> clicked = Record(before + "click Menu/Shop/Dialog/Panel/Yes\n" + after);
  EXPECT_LT(Peak(Minus(clicked, control), 0, static_cast<int64_t>(clicked.size())), 1e-6f);  // Buy does nothing
  std::vector<float> entered = Record(before + "key return\n" + after);
  std::vector<float> added = Minus(entered, control);
  EXPECT_LT(Peak(added, 0, FrameStart(10)), 1e-6f);
  EXPECT_GT(Likeness(added, PackClip("ui_deny"), FrameStart(10), 3 * kFrameSamples), 0.9f);
  EXPECT_LT(Likeness(added, PackClip("ui_success"), FrameStart(10), 3 * kFrameSamples), 0.5f);
  Outcome r = Play(
      "frames 2\nload launchpad\nframes 1\nload menu\nframes 2\n"
      "click Menu/SelectContainer/Items/Launchpad/Play\nclick Menu/SelectContainer2/Left\nframes 1\n"
      "expect Menu/SelectContainer2/Sets/Set2/Play inactive\n"
      "expect Menu/SelectContainer2/Sets/Set2/ShopOnly active\nquit\n");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
}

// The ride of the drum kit opens only for a video watched to its end.
TEST_F(RewardsSession, ARideWatchedToTheEndUnlocksAndASkippedVideoDoesNot) {
  const std::string ask =
      "click DrumKit/Kit/RideLocked\nexpect DrumKit/Rewards/SimpleLockDialog active\n"
      "click DrumKit/Rewards/SimpleLockDialog/Panel/Yes\nframes 2\n"
      "expect AdsView/AdRewarded active\n";
  Outcome r = Play(
      "frames 2\nclick DrumKit/Kit/RideLocked\nframes 1\n"
      "expect DrumKit/Rewards/SimpleLockDialog/Panel/VideoHint text "
      "\"No video is ready yet: try again in a moment.\"\n"
      "wait 2\nexpect DrumKit/Rewards/SimpleLockDialog/Panel/VideoHint text \"\"\n"
      "click DrumKit/Rewards/SimpleLockDialog/Panel/Close\n" +
          ask +
          "click AdsView/AdRewarded/Skip\nframes 2\n"
          "expect DrumKit/Kit/RideLocked active\nexpect DrumKit/Kit/Ride inactive\n"
          "expect DrumKit/Rewards/SimpleLockDialog inactive\n"
          "wait 2\n" +
          ask +
          "wait 6\nclick AdsView/AdRewarded/Close\nframes 2\n"
          "expect DrumKit/Kit/Ride active\nexpect DrumKit/Kit/RideLocked inactive\nquit\n",
      "--scene drumkit");
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  r = Play("frames 2\nexpect DrumKit/Kit/Ride active\nexpect DrumKit/Kit/RideLocked inactive\nquit\n",
           "--scene drumkit");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
}

TEST_F(RewardsSession, TheFreeGiftPaysCountsDownWithTheClockAndIsReadyAfterARestartLater) {
  const std::string gift = "Menu/TopBar/FreeGift";
  Outcome r = Play("frames 2\nexpect " + gift + "/Timer text FREE!\nexpect " + gift +
                       "/Ready active\n"
                       "click " +
                       gift +
                       "\nexpect Menu/Rewards/RewardDialog active\n"
                       "expect Menu/Rewards/RewardDialog/Panel/Amount/Amount text +500\n"
                       "expect Menu/Rewards/RewardDialog/Panel/Title text \"Free gift\"\n"
                       "click Menu/Rewards/RewardDialog/Panel/Yes\nframes 1\n"
                       "expect " +
                       kBalance + " text 1500\nexpect " + gift +
                       "/Timer text 59m:59s\n"
                       "expect " +
                       gift +
                       "/Ready inactive\n"
                       "clock +3570\nframes 1\nexpect " +
                       gift +
                       "/Timer text 0m:29s\n"
                       "click " +
                       gift +
                       "\nexpect Menu/Rewards/RewardDialog inactive\n"
                       "clock +30\nframes 1\nexpect " +
                       gift + "/Timer text FREE!\nexpect " + gift +
                       "/Ready active\n"
                       "quit\n",
                   "--clock \"2026-03-14 10:00:00\"");
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  // The claim of the second session, then a restart two hours later and one with the clock set back.
  r = Play("frames 2\nclick " + gift + "\nclick Menu/Rewards/RewardDialog/Panel/Yes\nframes 1\nquit\n",
           "--clock \"2026-03-14 11:00:00\"");
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  r = Play("frames 2\nexpect " + gift + "/Timer text FREE!\nexpect " + kBalance + " text 2000\nquit\n",
           "--clock \"2026-03-14 13:00:00\"");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
  r = Play("frames 2\nexpect " + gift + "/Timer text 2h:00m\nexpect " + gift + "/Ready inactive\nquit\n",
           "--clock \"2026-03-14 10:00:00\"");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
}

TEST_F(RewardsSession, TheChannelButtonSpeaksTheDevicesLanguageOpensItsLinkAndPaysOnce) {
  Outcome hidden = Play("frames 2\nexpect Menu/Channel missing\nquit\n");
  EXPECT_EQ(hidden.exitCode, 0) << Stderr();

  environment = "MUSICTOY_CHANNEL_URL_RU=https://t.me/musictoy_ru MUSICTOY_CHANNEL_URL=https://t.me/musictoy";
  Outcome r = Play(
      "frames 2\n"
      "expect Menu/Channel/Main text \"Подпишись, чтобы получить награду\"\n"
      "expect Menu/Channel/Reward text +500\n"
      "click Menu/Channel\nframes 30\nclick Menu/Channel\n"
      "expect " +
          kBalance +
          " text 1000\n"
          "wait 1\n"
          "expect " +
          kBalance +
          " text 1500\n"
          "expect Menu/Channel/Main text \"Перейти на канал\"\n"
          "expect Menu/Channel/Reward text \"Награда получена!\"\n"
          "quit\n",
      "--lang ru");
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  const std::string log = Stderr();
  size_t opened = 0;
  for (size_t at = log.find("Link opened: https://t.me/musictoy_ru"); at != std::string::npos;
       at = log.find("Link opened: ", at + 1))
    ++opened;
  EXPECT_EQ(opened, 1u) << log;  // the second click came during the wait
  EXPECT_NE(log.find("GiveCustomReward value: 500"), std::string::npos);

  r = Play(
      "frames 2\nexpect Menu/Channel/Main text \"Go to channel\"\n"
      "expect Menu/Channel/Reward text \"Reward received!\"\nclick Menu/Channel\nwait 2\n"
      "expect " +
          kBalance + " text 1500\nquit\n",
      "--lang en");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
  EXPECT_NE(Stderr().find("Link opened: https://t.me/musictoy\n"), std::string::npos) << Stderr();
}

// Each paid video gift is heard as success alone, the first and the later ones; a skipped video as
// the deny clip. The menu is silent otherwise (its music off), so each sound starts a stretch of
// sound of its own in the mix.
TEST_F(RewardsSession, APaidVideoSoundsSuccessEveryTimeAndASkippedOneDeny) {
  const std::string watch =
      "click Menu/TopBar/VideoGift\nclick Menu/Rewards/RewardDialog/Panel/Yes\nframes 2\n"
      "expect AdsView/AdRewarded active\n";
  std::vector<float> mix =
      Record("frames 2\nclick Menu/TopBar/MusicSwitch\nwait 2\n" + watch +
             "wait 6\nclick AdsView/AdRewarded/Close\nwait 2\nexpect " + kBalance +
             " text 3000\nclock +1800\nwait 2\n" + watch + "wait 6\nclick AdsView/AdRewarded/Close\nwait 2\nexpect " +
             kBalance + " text 5000\nclock +1800\nwait 2\n" + watch + "click AdsView/AdRewarded/Skip\nwait 2\nexpect " +
             kBalance + " text 5000\nquit\n");
  // Where each stretch of sound begins: the first loud sample after half a second of quiet.
  std::vector<int64_t> onsets;
  int64_t quietSince = 0;
  for (int64_t i = 0; i < static_cast<int64_t>(mix.size()); ++i) {
    if (std::abs(mix[static_cast<size_t>(i)]) < 1e-3f) continue;
    if (i - quietSince > 24000) onsets.push_back(i);
    quietSince = i;
  }
  // What each stretch is heard as: one of the two clips alone, or something else.
  const std::vector<float> success = PackClip("ui_success"), deny = PackClip("ui_deny");
  std::vector<std::string> heard;
  for (int64_t at : onsets) {
    const float s = Likeness(mix, success, at - 2 * kFrameSamples, 4 * kFrameSamples);
    const float d = Likeness(mix, deny, at - 2 * kFrameSamples, 4 * kFrameSamples);
    heard.push_back(s > 0.9f && d < 0.5f ? "success" : d > 0.9f && s < 0.5f ? "deny" : "a mixture");
  }
  EXPECT_EQ(heard, (std::vector<std::string>{"success", "success", "deny"}));
}

// A video gift pays for "No adverts"; banners stop for good while rewarded videos still play.
TEST_F(RewardsSession, NoAdvertsStopsBannersForGoodAndVideosStillPay) {
  Outcome r = Play(
      "wait 2\nexpect AdsView/AdBanner active\n"
      "click Menu/TopBar/VideoGift\nframes 1\n"
      "expect Menu/Rewards/RewardDialog/Panel/Title text \"Video gift\"\n"
      "expect Menu/Rewards/RewardDialog/Panel/Amount/Amount text +2000\n"
      "expect Menu/Rewards/RewardDialog/Panel/Yes/Text text \"Watch video\"\n"
      "click Menu/Rewards/RewardDialog/Panel/Yes\nframes 2\n"
      "expect AdsView/AdRewarded active\nwait 6\nclick AdsView/AdRewarded/Close\nframes 2\n"
      "expect " +
      kBalance + " text 3000\n" + OpenPurchase("NoAds") +
      "click Menu/Shop/Dialog/Panel/Yes\nframes 2\n"
      "expect " +
      kBalance +
      " text 0\nexpect AdsView/AdBanner inactive\n"
      "expect " +
      kShop + "NoAds/SoldOut active\nquit\n");
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  r = Play("wait 3\nexpect AdsView/AdBanner inactive\nquit\n");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
  r = Play(
      "wait 3\nexpect AdsView/AdBanner inactive\n"
      "click DrumKit/Kit/RideLocked\nclick DrumKit/Rewards/SimpleLockDialog/Panel/Yes\nframes 2\n"
      "expect AdsView/AdRewarded active\nwait 6\nclick AdsView/AdRewarded/Close\nframes 2\n"
      "expect DrumKit/Kit/Ride active\nexpect AdsView/AdBanner inactive\nquit\n",
      "--scene drumkit");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
}

}  // namespace

}  // namespace musictoy
