/*
 * Checks how Device picks a language, reports sleep timeouts and decides which links and folders
 * reach an opener. Device keeps its settings between calls, and so between tests, which is why the
 * fixture installs a recording opener before each test and resets the settings afterwards. Most
 * link tests compare what that recorder received; the last two remove it and name a program, so
 * that a process start is exercised instead. Refusals are checked by return value and by captured
 * warnings.
 */
#include "engine/platform/device.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "engine/core/log.h"
#include "engine/platform/files.h"
#include "test_support.h"

namespace mt::testing {
namespace {

class DeviceTest : public ::testing::Test {
 protected:
  // No test may start the desktop's real opener: links land in `opened` unless a test says so.
  void SetUp() override {
    Device::SetUrlOpener([this](const std::string& url) {
      opened.push_back(url);
      return openerResult;
    });
  }
  void TearDown() override {
    // The recorder's lambda holds `this`, so it must be gone before the fixture is destroyed.
    Device::SetUrlOpener(nullptr);
    Device::SetOpenerProgram("");
    // Cleared before the timeout is reset: the reset can be a change, and a listener still set
    // would then write to a vector local to the finished test.
    Device::SetSleepTimeoutListener(nullptr);
    Device::SetSleepTimeout(Device::SystemSetting);
    Device::SetLanguageOverride("");
  }
  std::vector<std::string> opened;
  bool openerResult = true;
};

// The fields stand in the order of precedence the cases expect; nullopt is a variable not set, ""
// one set to nothing.
struct LanguageCase {
  std::optional<std::string> language, lcAll, lcMessages, lang;
  const char* expected;
};

TEST_F(DeviceTest, SystemLanguageTakesTheFirstUsableLocaleVariable) {
  using std::nullopt;
  // ":uk" skips its empty first entry and gives "uk"; "C" and "" are passed over, so "PT_br" gives
  // "pt" in lower case; "deutsch" is unusable and ends in the fallback "en".
  const std::vector<LanguageCase> cases = {
      {nullopt, nullopt, nullopt, "ru_RU.UTF-8", "ru"}, {"de:en", nullopt, "fr_FR", "ru_RU.UTF-8", "de"},
      {":uk", nullopt, nullopt, "ru_RU", "uk"},         {nullopt, "es_ES.UTF-8", "fr_FR", "ru_RU", "es"},
      {nullopt, nullopt, "fr_FR@euro", "en_US", "fr"},  {nullopt, "C", "", "PT_br", "pt"},
      {"", "POSIX", nullopt, "C.UTF-8", "en"},          {nullopt, nullopt, nullopt, "sr@latin", "sr"},
      {nullopt, nullopt, nullopt, "deutsch", "en"},     {nullopt, nullopt, nullopt, nullopt, "en"},
  };
  for (const LanguageCase& c : cases) {
    // All four are given in every row, since one left out would let the machine's own locale
    // decide.
    ScopedEnv a("LANGUAGE", c.language), b("LC_ALL", c.lcAll), m("LC_MESSAGES", c.lcMessages), l("LANG", c.lang);
    EXPECT_EQ(Device::SystemLanguage(), c.expected) << c.language.value_or("-") << " " << c.lcAll.value_or("-") << " "
                                                    << c.lcMessages.value_or("-") << " " << c.lang.value_or("-");
  }
}

TEST_F(DeviceTest, LanguageOverrideWinsUntilCleared) {
  ScopedEnv a("LANGUAGE", std::nullopt), b("LC_ALL", std::nullopt), m("LC_MESSAGES", std::nullopt),
      l("LANG", "ru_RU.UTF-8");
  Device::SetLanguageOverride("FR");
  EXPECT_EQ(Device::SystemLanguage(), "fr");
  Device::SetLanguageOverride("");
  EXPECT_EQ(Device::SystemLanguage(), "ru");
}

TEST_F(DeviceTest, SleepTimeoutListenerHearsEachChange) {
  std::vector<int> heard;
  Device::SetSleepTimeoutListener([&](int v) { heard.push_back(v); });
  EXPECT_EQ(Device::SleepTimeout(), Device::SystemSetting);
  Device::SetSleepTimeout(Device::NeverSleep);
  // Setting the same value again is no change, so `heard` holds NeverSleep once.
  Device::SetSleepTimeout(Device::NeverSleep);
  Device::SetSleepTimeout(30);
  EXPECT_EQ(heard, (std::vector<int>{Device::NeverSleep, 30}));
  EXPECT_EQ(Device::SleepTimeout(), 30);
}

TEST_F(DeviceTest, AllowedLinksReachTheOpenerUnchanged) {
  const std::vector<std::string> urls = {
      "https://example.com/a?b=c",  "http://x", "HTTPS://X", "tg://resolve?domain=musictoy", "mailto:me@example.com",
      "https://x/;touch /tmp/pwned"};
  for (const std::string& url : urls) EXPECT_TRUE(Device::OpenURL(url)) << url;
  EXPECT_EQ(opened, urls);

  openerResult = false;
  EXPECT_FALSE(Device::OpenURL("https://example.com"));
}

TEST_F(DeviceTest, OtherLinksAreRefusedWithAWarning) {
  const std::vector<std::string> urls = {"",
                                         "-h",
                                         "--help=https://x",
                                         "ftp://x",
                                         "file:///etc/passwd",
                                         "javascript:alert(1)",
                                         "example.com",
                                         "https://x\n-y",
                                         "httpsx://y",
                                         "xdg-open"};
  for (const std::string& url : urls) {
    // A fresh capture for each link: the one warning counted covers both calls, so asking
    // IsOpenableUrl adds none.
    LogCapture cap;
    EXPECT_FALSE(Device::OpenURL(url)) << url;
    EXPECT_FALSE(Device::IsOpenableUrl(url)) << url;
    EXPECT_EQ(cap.Texts(LogLevel::Warning).size(), 1u) << url;
  }
  EXPECT_TRUE(opened.empty());

  LogCapture cap;
  Device::OpenURL("ftp://x");
  EXPECT_TRUE(cap.Contains(LogLevel::Warning,
                           "Device: refused to open 'ftp://x': only http, https, tg and mailto "
                           "links are opened"));
}

TEST_F(DeviceTest, AFolderGoesToTheOpenerAsItsFileLinkAndAMissingOneIsRefused) {
  TempDir dir;
  ASSERT_TRUE(Files::CreateDirectories(dir.File("My music")));
  EXPECT_TRUE(Device::OpenFolder(dir.File("My music")));
  EXPECT_FALSE(Device::OpenFolder(dir.File("none")));
  EXPECT_FALSE(Device::OpenFolder(""));
  ASSERT_EQ(opened.size(), 1u);
  // The space becomes %20, and the temporary directory's own path is encoded too before the
  // comparison.
  EXPECT_EQ(opened[0], "file://" + Files::PercentEncodePath(dir.Path()) + "/My%20music");
  // A link in content still cannot name a file.
  EXPECT_FALSE(Device::OpenURL(opened[0]));
}

// A stand-in opener records its argument count, each argument, and where its stdin and stdout
// point; a shell anywhere on the way would split the link or run the embedded commands.
TEST_F(DeviceTest, TheSpawnedOpenerGetsTheLinkAsItsOnlyArgument) {
  TempDir dir;
  const std::string script = dir.File("opener.sh");
  const std::string record = dir.File("args.txt");
  // Both readlink calls run before the braces, because the redirection there points the shell's
  // stdout at the record. `$$` stays the script's own process id inside `$(...)`, so its
  // descriptors are read and not the substitution's pipe.
  WriteFile(script,
            "#!/bin/sh\n"
            "in=$(readlink /proc/$$/fd/0); out=$(readlink /proc/$$/fd/1)\n"
            "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done;\n"
            "  printf '%s\\n%s\\n' \"$in\" \"$out\"; } > '" +
                record + "'\n");
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  // With no opener function set, Device starts the named program; the recorder from SetUp would
  // otherwise take the links.
  Device::SetUrlOpener(nullptr);
  Device::SetOpenerProgram(script);

  const std::string pwned = dir.File("pwned");
  const std::vector<std::string> urls = {
      "https://x/;touch " + pwned,
      "https://x/$(touch " + pwned + ")",
      "https://x/`touch " + pwned + "`",
      "https://x/ && touch " + pwned + " | cat > " + pwned,
      "mailto:a@b?subject='quoted' \"twice\" *",
  };
  for (const std::string& url : urls) {
    std::filesystem::remove(record);
    ASSERT_TRUE(Device::OpenURL(url)) << url;
    // The record is complete only once the script has ended.
    Device::WaitForOpeners();
    EXPECT_EQ(ReadFile(record), "1\n" + url + "\n/dev/null\n/dev/null\n");
    EXPECT_FALSE(std::filesystem::exists(pwned)) << url;
  }
}

TEST_F(DeviceTest, AMissingOpenerProgramIsAWarningNotACrash) {
  TempDir dir;
  Device::SetUrlOpener(nullptr);
  Device::SetOpenerProgram(dir.File("no-such-opener"));
  LogCapture cap;
  // A failed start must come back to the caller as false, with the system's error text in the
  // warning.
  EXPECT_FALSE(Device::OpenURL("https://example.com"));
  EXPECT_TRUE(cap.Contains(LogLevel::Warning,
                           "Device: cannot start '" + dir.File("no-such-opener") + "': No such file or directory"));
}

}  // namespace
}  // namespace mt::testing
