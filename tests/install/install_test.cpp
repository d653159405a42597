// musictoy as a user installs it: `cmake --install` into a scratch prefix, moved elsewhere and
// started from another folder; the desktop entry, the AppStream file, the manual page, the window
// the desktop sees, the folders a first run makes, and the Debian package.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/support/wav_read.h"
#include "tests/e2e/process.h"
#include "tests/e2e/window_fixture.h"

namespace musictoy {

namespace fs = std::filesystem;
using mt::e2e::FindProgram;
using mt::e2e::Spawn;
using mt::e2e::Stop;
using mt::e2e::WaitFor;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs a command to its end (at most `seconds`) with its output in `log`; its exit code.
int RunToEnd(const std::vector<std::string>& args, const fs::path& log, double seconds = 120) {
  const pid_t pid = Spawn(args, {}, log.string());
  if (pid <= 0) return -1;
  const int code = WaitFor(pid, seconds);
  if (code == -1) Stop(pid);
  return code;
}

// The lines of `text`.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Width and height of a PNG file, from its header chunk; {0, 0} if it is not one.
std::pair<uint32_t, uint32_t> PngSize(const fs::path& p) {
  const std::string bytes = ReadAll(p);
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0 || bytes.compare(12, 4, "IHDR") != 0) return {0, 0};
  auto be32 = [&](size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

// The scenes the program has, as --list-scenes prints them.
std::vector<std::string> SceneNames(const fs::path& scratch) {
  EXPECT_EQ(RunToEnd({MT_MUSICTOY_BIN, "--list-scenes"}, scratch / "scenes.txt"), 0);
  return Lines(ReadAll(scratch / "scenes.txt"));
}

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("mt_install_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Log(const std::string& name) const { return ReadAll(dir / name); }
  fs::path dir;
};

TEST_F(Installed, AnInstalledCopyRunsFromAnotherFolderAndFindsItsSounds) {
  ASSERT_EQ(RunToEnd({FindProgram("cmake"), "--install", MT_BINARY_DIR, "--prefix", (dir / "prefix").string()},
                     dir / "install.log"),
            0)
      << Log("install.log");
  for (const char* file :
       {"bin/musictoy", "share/musictoy/fonts/DejaVuSans.ttf", "share/man/man1/musictoy.1.gz",
        "share/applications/io.github.musictoy.desktop", "share/metainfo/io.github.musictoy.metainfo.xml",
        "share/icons/hicolor/48x48/apps/musictoy.png", "share/icons/hicolor/256x256/apps/musictoy.png"})
    EXPECT_TRUE(fs::exists(dir / "prefix" / file)) << file;
  // An installed tree may be moved as a whole; it finds its data relative to itself.
  fs::rename(dir / "prefix", dir / "moved");
  fs::create_directories(dir / "elsewhere");
  std::ofstream(dir / "elsewhere" / "play.txt")
      << "frames 40\nclick Launchpad/GameWindow/Grid/Set0_Pad01\nframes 30\nquit\n";
  const std::string cmd = "cd '" + (dir / "elsewhere").string() + "' && exec '" +
                          (dir / "moved/bin/musictoy").string() +
                          "' --headless --scene launchpad --data-dir data --script play.txt --record-output out.wav";
  auto peak = [&] {
    float p = 0;
    for (float v : apptest::LeftChannel(dir / "elsewhere/out.wav")) p = std::max(p, std::abs(v));
    return p;
  };
  ASSERT_EQ(RunToEnd({"/bin/sh", "-c", cmd}, dir / "run.log", 60), 0) << Log("run.log");
  EXPECT_GT(peak(), 0.05f) << "the clicked pad was not heard";
  // Without the installed pack the pad is silent: the sounds heard were the installed ones, not
  // the build tree's.
  fs::rename(dir / "moved/share/musictoy/Sounds", dir / "moved/share/musictoy/Sounds.gone");
  ASSERT_EQ(RunToEnd({"/bin/sh", "-c", cmd}, dir / "run2.log", 60), 0) << Log("run2.log");
  EXPECT_LT(peak(), 1e-4f);
}

TEST_F(Installed, TheDesktopEntryAndTheAppStreamFileValidate) {
  const std::string desktopValidate = FindProgram("desktop-file-validate");
  const std::string appstream = FindProgram("appstreamcli");
  ASSERT_FALSE(desktopValidate.empty()) << "desktop-file-validate is missing (scripts/install-deps installs it)";
  ASSERT_FALSE(appstream.empty()) << "appstreamcli is missing (scripts/install-deps installs it)";
  const std::string desktop = MT_SOURCE_DIR "/packaging/io.github.musictoy.desktop";
  EXPECT_EQ(RunToEnd({desktopValidate, desktop}, dir / "desktop.log"), 0) << Log("desktop.log");
  EXPECT_EQ(Log("desktop.log"), "");  // not even a hint
  // The desktop ties the window to the entry by this class (checked on a real window below).
  EXPECT_NE(ReadAll(desktop).find("\nStartupWMClass=musictoy\n"), std::string::npos);
  const std::string metainfo = MT_BINARY_DIR "/io.github.musictoy.metainfo.xml";
  EXPECT_EQ(RunToEnd({appstream, "validate", "--no-net", "--pedantic", metainfo}, dir / "metainfo.log"), 0)
      << Log("metainfo.log");
}

// Every screen is in the AppStream file's screenshots, drawn by the build at the canvas's size.
TEST_F(Installed, TheAppStreamFileShowsEveryScreenWithAScreenshotOfTheBuild) {
  const std::string metainfo = ReadAll(MT_BINARY_DIR "/io.github.musictoy.metainfo.xml");
  const std::vector<std::string> scenes = SceneNames(dir);
  ASSERT_GE(scenes.size(), 5u);
  for (const std::string& scene : scenes) {
    EXPECT_NE(metainfo.find("/" + scene + ".png</image>"), std::string::npos) << scene;
    const auto [w, h] = PngSize(fs::path(MT_BINARY_DIR) / "screenshots" / (scene + ".png"));
    EXPECT_EQ(w, 1280u) << scene;
    EXPECT_EQ(h, 720u) << scene;
  }
  EXPECT_NE(metainfo.find("width=\"1280\" height=\"720\""), std::string::npos);
}

TEST_F(Installed, TheManualPageListsEveryOption) {
  ASSERT_EQ(RunToEnd({MT_MUSICTOY_BIN, "--help"}, dir / "help.txt"), 0);
  const std::string help = Log("help.txt");
  std::set<std::string> options;
  const std::regex option("(^|[ ,])(--[a-z][a-z0-9-]*)");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it)
    options.insert((*it)[2]);
  ASSERT_GT(options.size(), 10u) << help;
  // The page escapes every minus sign; read it back as text.
  const std::string page = std::regex_replace(ReadAll(MT_BINARY_DIR "/musictoy.1"), std::regex(R"(\\-)"), "-");
  for (const std::string& o : options) EXPECT_NE(page.find(o), std::string::npos) << o;
}

// The sections --help has no room for: each screen's keys, the files, the settings the program
// reads from the environment (every one of them, as the sources read them) and the exit codes.
TEST_F(Installed, TheManualPageTellsTheKeysFilesEnvironmentAndExitCodes) {
  const std::string page = std::regex_replace(ReadAll(MT_BINARY_DIR "/musictoy.1"), std::regex(R"(\\-)"), "-");
  for (const char* section : {".SH KEYS", ".SH FILES", ".SH ENVIRONMENT", ".SH \"EXIT STATUS\""})
    EXPECT_NE(page.find(section), std::string::npos) << section;
  for (const char* screen : {"Main menu", "Dubstep launchpad", "drum kit", "DJ console", "Rhythm game"})
    EXPECT_NE(page.find(screen), std::string::npos) << screen;
  for (const char* file : {"musictoy/prefs.sqlite", ".local/share/musictoy/", "user-dirs.dirs"})
    EXPECT_NE(page.find(file), std::string::npos) << file;
  std::set<std::string> variables;
  const std::regex read(R"re(\b(?:getenv|Env)\("(MUSICTOY_[A-Z0-9_]+)"\))re");
  for (const char* tree : {"/app", "/engine"})
    for (const auto& e : fs::recursive_directory_iterator(std::string(MT_SOURCE_DIR) + tree)) {
      if (e.path().extension() != ".cpp" && e.path().extension() != ".h") continue;
      const std::string source = ReadAll(e.path());
      for (auto it = std::sregex_iterator(source.begin(), source.end(), read); it != std::sregex_iterator(); ++it)
        variables.insert((*it)[1]);
    }
  ASSERT_GE(variables.size(), 6u);
  const std::vector<std::string> lines = Lines(page);
  for (const std::string& v : variables)
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.rfind(".B", 0) == 0 && l.find(v) != l.npos; }))
        << v << " is not a term of the page";
  for (const char* code : {"0", "1", "2", "3"})
    EXPECT_NE(page.find(std::string(".B ") + code + "\n"), std::string::npos);
}

// The version comes from one place: the program, the page, the AppStream file and the Debian
// changelog all say the project's.
TEST_F(Installed, EveryFileNamesTheProjectsVersion) {
  ASSERT_EQ(RunToEnd({MT_MUSICTOY_BIN, "--version"}, dir / "version.txt"), 0);
  EXPECT_EQ(Log("version.txt"), "musictoy " MT_PROJECT_VERSION "\n");
  EXPECT_NE(ReadAll(MT_BINARY_DIR "/musictoy.1").find("\"musictoy " MT_PROJECT_VERSION "\""), std::string::npos);
  EXPECT_NE(
      ReadAll(MT_BINARY_DIR "/io.github.musictoy.metainfo.xml").find("<release version=\"" MT_PROJECT_VERSION "\""),
      std::string::npos);
  ASSERT_EQ(RunToEnd({FindProgram("gzip"), "-dc", MT_BINARY_DIR "/packaging/changelog.gz"}, dir / "changelog"), 0);
  EXPECT_EQ(Lines(Log("changelog")).at(0), "musictoy (" MT_PROJECT_VERSION ") unstable; urgency=medium");
}

// The first run makes the XDG data folder and nothing else in the user's home.
TEST_F(Installed, AFirstRunMakesOnlyTheDataFolder) {
  struct Case {
    const char* name;
    std::vector<std::string> env;  // after HOME
    fs::path dataDir;              // relative to the scratch folder
  };
  const std::vector<Case> cases = {
      {"no XDG_DATA_HOME", {}, "home/.local/share/musictoy"},
      {"XDG_DATA_HOME set", {"XDG_DATA_HOME=" + (dir / "xdg").string()}, "xdg/musictoy"},
      {"XDG_DATA_HOME relative, so ignored", {"XDG_DATA_HOME=xdg"}, "home/.local/share/musictoy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir / "home");
    fs::remove_all(dir / "xdg");
    fs::create_directories(dir / "home");
    std::vector<std::string> args = {
        FindProgram("env"), "-u", "XDG_DATA_HOME", "-u", "XDG_CONFIG_HOME", "HOME=" + (dir / "home").string()};
    args.insert(args.end(), c.env.begin(), c.env.end());
    args.insert(args.end(), {MT_MUSICTOY_BIN, "--headless", "--scene", "launchpad", "--frames", "30"});
    ASSERT_EQ(RunToEnd(args, dir / "run.log", 60), 0) << Log("run.log");
    EXPECT_TRUE(fs::exists(dir / c.dataDir / "prefs.sqlite"));
    for (const fs::path& top : {dir / "home", dir / "xdg"}) {
      if (!fs::exists(top)) continue;
      for (const auto& e : fs::recursive_directory_iterator(top)) {
        const fs::path rel = fs::relative(e.path(), dir);
        const bool inData = rel.string().rfind(c.dataDir.string() + "/", 0) == 0;
        const bool aboveData = c.dataDir.string().rfind(rel.string() + "/", 0) == 0 || rel == c.dataDir;
        EXPECT_TRUE(inData || aboveData) << rel;
      }
    }
  }
}

// The window's class is the one the desktop entry names (StartupWMClass), even for a copy of the
// program under another file name, so the desktop finds the entry's name and icon for it.
class InstalledWindow : public mt::e2e::WindowFixture {
 protected:
  InstalledWindow() : WindowFixture("mt_install_window_") {}
};

TEST_F(InstalledWindow, TheWindowsClassIsTheDesktopEntrysStartupWMClass) {
  const fs::path copy = dir / "toy-renamed";
  fs::copy_file(MT_MUSICTOY_BIN, copy);
  const pid_t app = Spawn({copy.string(), "--data-dir", (dir / "data").string(), "--music-dir",
                           (dir / "music").string(), "--frames", "600"},
                          env, (dir / "app.log").string());
  ASSERT_GT(app, 0);
  const std::string window = FindWindow(20);
  std::string byClass;
  if (!window.empty())
    byClass = mt::e2e::FirstNumber(mt::e2e::Capture({xdotool, "search", "--class", "^musictoy$"}, env));
  Stop(app);
  ASSERT_FALSE(window.empty()) << ReadAll(dir / "app.log");
  EXPECT_EQ(byClass, window);
}

// The package, made from this build as a distribution would ship it.
class DebianPackage : public Installed {
 protected:
  void SetUp() override {
#ifdef MT_SANITIZED_BUILD
    GTEST_SKIP() << "the package is made from a build without sanitizers (the release preset)";
#endif
    Installed::SetUp();
    // Under CTest the package is made once, by the test make_debian_package.
    fs::path packages = dir;
    if (const char* shared = std::getenv("MT_TEST_PACKAGE_DIR"); shared && *shared) {
      packages = shared;
    } else {
      const std::string cpack = FindProgram("cpack");
      ASSERT_FALSE(cpack.empty());
      ASSERT_EQ(RunToEnd({cpack, "-G", "DEB", "--config", MT_BINARY_DIR "/CPackConfig.cmake", "-B", dir.string()},
                         dir / "cpack.log", 400),
                0)
          << Log("cpack.log");
    }
    ASSERT_TRUE(fs::is_directory(packages)) << packages;
    for (const auto& e : fs::directory_iterator(packages)) {
      if (e.path().extension() == ".deb") deb = e.path();
      if (e.path().extension() == ".ddeb") ddeb = e.path();
    }
    ASSERT_FALSE(deb.empty()) << "no package in " << packages << "\n" << Log("cpack.log");
  }
  // The output of a tool, which must succeed.
  std::string Run(const std::vector<std::string>& args) {
    const std::string log = "tool" + std::to_string(runs++) + ".log";
    EXPECT_EQ(RunToEnd(args, dir / log, 240), 0) << args[0] << ": " << Log(log);
    return Log(log);
  }
  int runs = 0;
  fs::path deb, ddeb;
};

TEST_F(DebianPackage, HoldsFilesUnderUsrAndDependsOnWhatItUses) {
  std::set<std::string> paths;
  for (const std::string& line : Lines(Run({FindProgram("dpkg-deb"), "--contents", deb.string()}))) {
    const std::string path = line.substr(line.rfind(' ') + 1);
    EXPECT_EQ(path.rfind("./usr/", 0), 0u) << path;
    paths.insert(path);
  }
  EXPECT_GT(paths.size(), 20u);
  for (const char* file :
       {"./usr/bin/musictoy", "./usr/share/doc/musictoy/copyright", "./usr/share/doc/musictoy/changelog.gz",
        "./usr/share/man/man1/musictoy.1.gz", "./usr/share/metainfo/io.github.musictoy.metainfo.xml",
        "./usr/share/applications/io.github.musictoy.desktop"})
    EXPECT_EQ(paths.count(file), 1u) << file;
  for (const std::string& scene : SceneNames(dir))
    EXPECT_EQ(paths.count("./usr/share/musictoy/screenshots/" + scene + ".png"), 1u) << scene;
  // The fonts are fonts-dejavu-core's, not a copy of them.
  EXPECT_EQ(std::count_if(paths.begin(), paths.end(), [](const std::string& p) { return p.ends_with(".ttf"); }), 0);
  // Its dependencies were worked out from the libraries the program links.
  const std::string depends = Run({FindProgram("dpkg-deb"), "--field", deb.string(), "Depends"});
  EXPECT_NE(depends.find("libsdl2"), std::string::npos) << depends;
  EXPECT_NE(depends.find("fonts-dejavu-core"), std::string::npos) << depends;
  EXPECT_EQ(Run({FindProgram("dpkg-deb"), "--field", deb.string(), "Version"}), MT_PROJECT_VERSION "\n");
  // The copyright file is machine-readable.
  Run({FindProgram("dpkg-deb"), "-x", deb.string(), (dir / "root").string()});
  EXPECT_EQ(Lines(ReadAll(dir / "root/usr/share/doc/musictoy/copyright")).at(0),
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
}

// The program is stripped; its debug information is in musictoy-dbgsym under its build id, and the
// program links to it.
TEST_F(DebianPackage, TheProgramIsStrippedAndItsDebugInformationIsInTheDbgsymPackage) {
  ASSERT_FALSE(ddeb.empty()) << "no debug package beside " << deb;
  const std::string readelf = FindProgram("readelf");
  Run({FindProgram("dpkg-deb"), "-x", deb.string(), (dir / "root").string()});
  Run({FindProgram("dpkg-deb"), "-x", ddeb.string(), (dir / "dbgsym").string()});
  const std::string program = (dir / "root/usr/bin/musictoy").string();
  const std::string sections = Run({readelf, "-S", "-W", program});
  EXPECT_EQ(sections.find(".debug_info"), std::string::npos);
  EXPECT_EQ(sections.find(".symtab"), std::string::npos);
  EXPECT_NE(sections.find(".gnu_debuglink"), std::string::npos);
  std::smatch id;
  const std::string notes = Run({readelf, "-n", program});
  ASSERT_TRUE(std::regex_search(notes, id, std::regex("Build ID: ([0-9a-f]{2})([0-9a-f]+)"))) << notes;
  const fs::path debug = dir / "dbgsym/usr/lib/debug/.build-id" / id[1].str() / (id[2].str() + ".debug");
  ASSERT_TRUE(fs::exists(debug));
  EXPECT_NE(Run({readelf, "-S", "-W", debug.string()}).find(".debug_info"), std::string::npos);
  EXPECT_NE(Run({readelf, "--string-dump=.gnu_debuglink", program}).find(id[2].str() + ".debug"), std::string::npos);
  EXPECT_EQ(Run({FindProgram("dpkg-deb"), "--field", ddeb.string(), "Depends"}),
            "musictoy (= " MT_PROJECT_VERSION ")\n");
  // The stripped program still starts.
  EXPECT_EQ(Run({program, "--version"}), "musictoy " MT_PROJECT_VERSION "\n");
}

// Debian's package checker finds no error and no warning in either package (it may still say
// things at the "info" level: see packaging/CMakeLists.txt).
TEST_F(DebianPackage, LintianFindsNoErrorOrWarning) {
  const std::string lintian = FindProgram("lintian");
  ASSERT_FALSE(lintian.empty()) << "lintian is missing (scripts/install-deps installs it)";
  ASSERT_FALSE(ddeb.empty()) << "no debug package beside " << deb;
  EXPECT_EQ(RunToEnd({lintian, "--pedantic", "--fail-on", "error,warning", deb.string(), ddeb.string()},
                     dir / "lintian.log", 300),
            0)
      << Log("lintian.log");
}

}  // namespace

}  // namespace musictoy
