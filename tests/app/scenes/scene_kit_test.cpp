#include "app/scenes/scene_kit.h"

#include <gtest/gtest.h>

namespace musictoy {

namespace {

TEST(WrapText, BreaksAtSpacesWithinTheLineLengthInLetters) {
  struct Case {
    const char* text;
    size_t chars;
    const char* wrapped;
  };
  const Case cases[] = {
      {"short", 10, "short"},
      {"one two three four", 9, "one two\nthree\nfour"},
      {"one two three", 7, "one two\nthree"},                       // exactly the length fits
      {"a verylongword b", 6, "a\nverylo\nngword\nb"},              // a longer word goes in pieces
      {"in /home/me/folder now", 10, "in\n/home/me/\nfolder now"},  // a path, after its slashes
      {"first\nsecond line here", 11, "first\nsecond line\nhere"},  // breaks already there stay
      {"\xD0\xBF\xD1\x8D\xD0\xB4 \xD0\xB8 \xD0\xBA\xD0\xBB", 5,
       "\xD0\xBF\xD1\x8D\xD0\xB4 \xD0\xB8\n\xD0\xBA\xD0\xBB"},  // letters, not bytes
      {"", 5, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(kit::WrapText(c.text, c.chars), c.wrapped) << c.text;
}

}  // namespace

}  // namespace musictoy
