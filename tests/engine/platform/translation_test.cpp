/*
 * Checks how numbered marks in a text are filled and which language ends up in use when the wanted
 * one has no texts. Both tests walk a table of cases; the second initialises the translations anew
 * for each case and reads the result back through the current language, the captured warnings and
 * two looked-up texts.
 */
#include "engine/platform/translation.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"

namespace mt {
namespace {

TEST(Translation, PlaceholdersAreFilledInOrderOfTheirNumbersAsOftenAsTheyStand) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"Keys {0} / {1}", "Keys 1234 / QWER"},
      {"{1} before {0}", "QWER before 1234"},
      {"{0}{0}", "12341234"},
      {"no marks", "no marks"},
      {"{2} stays", "{2} stays"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.text, {"1234", "QWER"}), c.expected) << c.text;
  // An argument that looks like a mark is not filled in again.
  EXPECT_EQ(Format("{0} {1}", {"{1}", "x"}), "{1} x");
}

TEST(Translation, ALanguageWithoutTextsFallsBackToTheFirstAndSaysSoOnlyWhenAskedFor) {
  struct Case {
    std::string wanted;
    bool asked;
    std::string warning;  // "" for none
  };
  // 'xx' is not among the offered languages, while 'ru' is offered but its file cannot be found,
  // so the two warnings differ.
  const Case cases[] = {
      {"en", true, ""},
      {"de", false, ""},
      {"xx", true, "There are no texts in the language 'xx'; using 'en'"},
      {"ru", true, "The texts of the language 'ru' are missing (/nonexistent/ru/LC_MESSAGES/app.mo); using 'en'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    LogCapture log;
    Log::SetConsoleEnabled(false);
    EXPECT_EQ(Translation::Init("app", "/nonexistent", {"en", "ru"}, c.wanted, c.asked), "en");
    Log::SetConsoleEnabled(true);
    EXPECT_EQ(Translation::Language(), "en");
    if (c.warning.empty())
      EXPECT_TRUE(log.Texts(LogLevel::Warning).empty());
    else
      EXPECT_EQ(log.Texts(LogLevel::Warning), std::vector<std::string>{c.warning});
    // With no texts loaded a key serves as its own translation, and its marks are still filled.
    EXPECT_EQ(Tr("Play"), "Play");
    EXPECT_EQ(Tr("Reward in {0}", {"3"}), "Reward in 3");
  }
}

}  // namespace
}  // namespace mt
