// The Russian catalogue against the sources: every text the app gives to Tr or TrMark has a
// translation (not a fuzzy guess), and every translation keeps the {0}, {1}, ... of its text, so
// no number or name goes missing from a Russian screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace musictoy {

namespace {

namespace fs = std::filesystem;

const fs::path kSource = MT_SOURCE_DIR;

std::string Read(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct Entry {
  std::string id, str;
};

// The entries of a .po file, the header and obsolete entries left out.
std::vector<Entry> Entries(const fs::path& po) {
  std::vector<Entry> out;
  std::istringstream in(Read(po));
  std::string* field = nullptr;
  // The text between the first and the last quote of a line, its escapes undone.
  auto unquote = [](const std::string& line) {
    const size_t from = line.find('"') + 1, to = line.rfind('"');
    std::string s;
    for (size_t i = from; i < to; ++i) {
      if (line[i] != '\\' || i + 1 >= to) {
        s += line[i];
        continue;
      }
      const char c = line[++i];
      s += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return s;
  };
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("msgid ", 0) == 0) {
      out.push_back({});
      field = &out.back().id;
      *field = unquote(line);
    } else if (line.rfind("msgstr ", 0) == 0 && field) {
      field = &out.back().str;
      *field = unquote(line);
    } else if (!line.empty() && line[0] == '"' && field) {
      *field += unquote(line);
    } else {
      field = nullptr;
    }
  }
  out.erase(std::remove_if(out.begin(), out.end(), [](const Entry& e) { return e.id.empty(); }), out.end());
  return out;
}

std::vector<std::string> Marks(const std::string& text) {
  static const std::regex mark(R"(\{\d+\})");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), mark); it != std::sregex_iterator(); ++it)
    out.push_back(it->str());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(RussianCatalogue, TranslatesEveryTextOfTheSources) {
  const fs::path work = fs::temp_directory_path() / ("musictoy-catalogue-" + std::to_string(::getpid()));
  fs::create_directories(work);
  {
    std::ofstream list(work / "files");
    for (const char* dir : {"app", "engine"})
      for (const auto& f : fs::recursive_directory_iterator(kSource / dir))
        if (f.path().extension() == ".cpp" || f.path().extension() == ".h") list << f.path().string() << "\n";
  }
  const std::string pot = (work / "texts.pot").string();
  const std::string gather = "xgettext --language=C++ --from-code=UTF-8 --keyword=Tr --keyword=TrMark --files-from=" +
                             (work / "files").string() + " --output=" + pot;
  ASSERT_EQ(std::system(gather.c_str()), 0) << gather;
  ASSERT_TRUE(fs::exists(pot));  // there are texts to translate
  // msgcmp counts an untranslated or fuzzy entry as missing.
  const std::string compare =
      "msgcmp " + (kSource / "po/ru.po").string() + " " + pot + " 2>" + (work / "missing.txt").string();
  const int rc = std::system(compare.c_str());
  EXPECT_EQ(rc, 0) << Read(work / "missing.txt");
  fs::remove_all(work);
}

TEST(RussianCatalogue, KeepsTheMarksOfEveryText) {
  const std::vector<Entry> entries = Entries(kSource / "po/ru.po");
  ASSERT_GT(entries.size(), 100u);
  bool someMarks = false;
  for (const Entry& e : entries) {
    someMarks = someMarks || !Marks(e.id).empty();
    EXPECT_EQ(Marks(e.str), Marks(e.id)) << "\"" << e.id << "\" -> \"" << e.str << "\"";
  }
  EXPECT_TRUE(someMarks);  // the reading found the texts that have marks
}

}  // namespace

}  // namespace musictoy
