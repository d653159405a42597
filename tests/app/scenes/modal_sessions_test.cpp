// Scripted sessions of the modal windows as a user meets them from the menu: Escape closes the
// topmost and never reaches the quit question behind it, Enter confirms the default button (and
// nothing behind the window), and a purchase the balance does not cover says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/app/support/session.h"

namespace musictoy {

namespace {

using apptest::Outcome;
using apptest::Session;

const std::string kEntries = "Menu/Shop/Window/Panel/Entries/";
const std::string kBalance = "Menu/TopBar/Balance/Value/Amount";

// From the menu to each modal window. The advert network fills nothing, so no interstitial covers
// a screen as it opens (and no video is ready).
struct Way {
  const char* what;
  std::string open;    // from the menu's first frames to the window
  std::string window;  // its path
};
const std::string kToSet1 = "click Menu/SelectContainer/Items/Launchpad/Play\nclick Menu/SelectContainer2/Right\n";
const Way kShop{"the shop", "click Menu/TopBar/ShopButton\n", "Menu/Shop/Window"};
const Way kPurchase{"the purchase dialog", kShop.open + "frames 1\nclick " + kEntries + "ExtraLife/Buy\n",
                    "Menu/Shop/Dialog"};
const Way kFreeGift{"the free gift", "click Menu/TopBar/FreeGift\n", "Menu/Rewards/RewardDialog"};
const Way kVideoGift{"the video gift", "click Menu/TopBar/VideoGift\n", "Menu/Rewards/RewardDialog"};
const Way kShopLock{"the shop lock", kToSet1 + "click Menu/Rewards/ShopLock/Unlock\n", "Menu/Rewards/ShopLockDialog"};
// The lock dialogs of the other screens; `onArrival` is what the user does as the screen opens.
Way RideLock(const std::string& onArrival = "") {
  return {"the drum kit's lock",
          "click Menu/SelectContainer/Right\nclick Menu/SelectContainer/Items/DrumKit/Play\nframes 3\n" + onArrival +
              "click DrumKit/Kit/RideLocked\n",
          "DrumKit/Rewards/SimpleLockDialog"};
}
Way DjLock(const std::string& onArrival = "") {
  return {
      "the DJ console's lock",
      "click Menu/SelectContainer/Right\nclick Menu/SelectContainer/Right\nclick Menu/SelectContainer/Items/DJ/Play\n"
      "wait 1\n" +
          onArrival + "click DJ/Console/Songs/MoreSongs\nclick DJ/Playlist/Panel/Slots/Slot1/Locked\n",
      "DJ/Rewards/SimpleLockDialog"};
}
// With adverts filling, an interstitial covers a screen as it opens: the user closes it first.
const std::string kCloseAdvert = "expect AdsView/AdInterstitial active\nclick AdsView/AdInterstitial/Close\nframes 1\n";

TEST_F(Session, EscapeClosesEachModalWindowAndAskToQuitOnlyOnTheBareMenu) {
  struct Case {
    Way way;
    std::string afterFirst;   // what is still open once the window closed
    std::string afterSecond;  // where the second press went
  };
  const std::string quitAsked = "expect Menu/QuitNotice active\n";
  const Case cases[] = {
      {kShop, "expect Menu/QuitNotice inactive\n", quitAsked},
      {kPurchase, "expect Menu/Shop/Window active\n", "expect Menu/Shop/Window inactive\n"},
      {kFreeGift, "expect Menu/QuitNotice inactive\n", quitAsked},
      {kVideoGift, "expect Menu/QuitNotice inactive\n", quitAsked},
      {kShopLock, "expect Menu/SelectContainer2 active\n", "expect Menu/SelectContainer2 inactive\n"},
      {RideLock(), "expect DrumKit exists\n", "expect Menu exists\n"},
      {DjLock(), "expect DJ/Playlist active\n", "expect DJ/Playlist inactive\nexpect DJ exists\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way.what);
    std::filesystem::remove_all(dir / "data");  // each way from a first run
    Outcome r = Play("frames 2\n" + c.way.open + "expect " + c.way.window + " active\n" +
                         "key escape\nframes 2\nexpect " + c.way.window + " inactive\n" + c.afterFirst +
                         "key escape\nframes 3\n" + c.afterSecond + "frames 2\nquit\n",
                     "--ads-fill 0");
    EXPECT_EQ(r.exitCode, 0) << Stderr();
  }
}

// The question asked on the bare menu goes away when a window opens over the menu: closing the
// window and pressing Escape once more asks again rather than quitting.
TEST_F(Session, AWindowOpenedWhileTheQuitQuestionShowsPutsItAway) {
  Outcome r = Play("frames 2\nkey escape\nframes 1\nexpect Menu/QuitNotice active\n" + kShop.open +
                   "frames 1\nexpect Menu/QuitNotice inactive\n"
                   "key escape\nframes 1\nexpect Menu/Shop/Window inactive\n"
                   "key escape\nframes 2\nexpect Menu/QuitNotice active\nquit\n");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
}

TEST_F(Session, EnterConfirmsTheDefaultButtonOfEachModalWindowAndNothingBehindIt) {
  struct Case {
    Way way;
    std::string then;            // what the confirmation did
    std::string key = "return";  // or the keypad's
  };
  const std::string videoShown = "expect AdsView/AdRewarded active\n";
  const Case cases[] = {
      // The shop window has nothing to confirm: the card behind it (the launchpad's) stays shut.
      {kShop, "expect Menu/Shop/Window active\nexpect Menu/SelectContainer2 inactive\n"},
      {kPurchase, "expect Menu/Shop/Dialog inactive\nexpect " + kEntries + "ExtraLife/Quantity text 1\nexpect " +
                      kBalance + " text 800\nexpect Menu/Shop/Window active\n"},
      {kFreeGift, "expect Menu/Rewards/RewardDialog inactive\nexpect " + kBalance + " text 1500\n"},
      {kFreeGift, "expect Menu/Rewards/RewardDialog inactive\nexpect " + kBalance + " text 1500\n", "\"keypad enter\""},
      {kVideoGift, videoShown},
      {kShopLock, "expect Menu/Rewards/ShopLockDialog inactive\nexpect " + kBalance +
                      " text 500\nexpect Menu/SelectContainer2/Sets/Set1/Play active\n"},
      {RideLock(kCloseAdvert), videoShown},
      {DjLock(kCloseAdvert), videoShown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way.what);
    std::filesystem::remove_all(dir / "data");  // each way from a first run
    Outcome r = Play("wait 2\n" + c.way.open + "expect " + c.way.window + " active\n" + "key " + c.key +
                     "\nframes 3\n" + c.then + "quit\n");
    EXPECT_EQ(r.exitCode, 0) << Stderr();
  }
}

// The launchpad's Melodic set costs 500 coins; after the Break loop (800 of the 1000 to start with)
// the lock dialog says how many are missing and its Buy takes no click.
TEST_F(Session, TheShopLockDialogNamesTheSetAndSaysWhatTheBalanceLacks) {
  Outcome r = Play("frames 2\n" + kShop.open + "frames 1\nclick " + kEntries +
                   "BreakLoop/Buy\nclick Menu/Shop/Dialog/Panel/Yes\nclick Menu/Shop/Window/Panel/Close\n"
                   "expect " +
                   kBalance + " text 200\n" + kShopLock.open +
                   "expect Menu/Rewards/ShopLockDialog/Panel/Title text \"Buy Melodic set?\"\n"
                   "expect Menu/Rewards/ShopLockDialog/Panel/Message text \"Not enough coins: 300 more needed\"\n"
                   "click Menu/Rewards/ShopLockDialog/Panel/Yes\nframes 2\n"
                   "expect Menu/Rewards/ShopLockDialog active\nexpect " +
                   kBalance +
                   " text 200\nexpect Menu/SelectContainer2/Sets/Set1/Play inactive\n"
                   "expect Menu/Rewards/ShopLockDialog/Panel/Title text \"Buy Melodic set?\"\n"
                   "quit\n");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
}

// A gift pressed before it is ready says so under the button for a moment (and opens nothing), so
// the refusal shows without a sound device too.
TEST_F(Session, AGiftPressedBeforeItIsReadySaysSo) {
  const std::string gift = "Menu/TopBar/FreeGift";
  Outcome r = Play("frames 2\nclick " + gift + "\nclick Menu/Rewards/RewardDialog/Panel/Yes\nframes 1\nexpect " + gift +
                   "/Caption text \"Free gift\"\nclick " + gift +
                   "\nframes 1\nexpect Menu/Rewards/RewardDialog inactive\nexpect " + gift +
                   "/Caption text \"Not yet\"\nwait 3\nexpect " + gift + "/Caption text \"Free gift\"\nquit\n");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
}

// Without a video to show, the DJ console's lock dialog says so instead of doing nothing.
TEST_F(Session, TheDjConsolesLockDialogSaysWhenNoVideoIsReady) {
  Outcome r = Play("wait 2\n" + DjLock().open +
                       "expect DJ/Rewards/SimpleLockDialog/Panel/VideoHint text "
                       "\"No video is ready yet: try again in a moment.\"\n"
                       "click DJ/Rewards/SimpleLockDialog/Panel/Yes\nframes 2\n"
                       "expect DJ/Rewards/SimpleLockDialog active\nexpect AdsView/AdRewarded inactive\nquit\n",
                   "--ads-fill 0");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
}

}  // namespace

}  // namespace musictoy
