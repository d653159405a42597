// musictoy as a user installs it: `cmake --install` into a scratch prefix, moved elsewhere and
// started from another folder; the desktop entry, the AppStream file, the manual page and the
// Debian package.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/support/wav_read.h"
#include "tests/e2e/process.h"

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
       {"bin/musictoy", "share/musictoy/fonts/DejaVuSans.ttf", "share/man/man1/musictoy.1",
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
  EXPECT_EQ(RunToEnd({desktopValidate, MT_SOURCE_DIR "/packaging/io.github.musictoy.desktop"}, dir / "desktop.log"), 0)
      << Log("desktop.log");
  EXPECT_EQ(Log("desktop.log"), "");  // not even a hint
  EXPECT_EQ(RunToEnd({appstream, "validate", "--no-net", MT_SOURCE_DIR "/packaging/io.github.musictoy.metainfo.xml"},
                     dir / "metainfo.log"),
            0)
      << Log("metainfo.log");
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

TEST_F(Installed, TheDebianPackageHoldsOnlyFilesUnderUsr) {
  const std::string cpack = FindProgram("cpack");
  ASSERT_FALSE(cpack.empty());
  ASSERT_EQ(RunToEnd({cpack, "-G", "DEB", "--config", MT_BINARY_DIR "/CPackConfig.cmake", "-B", dir.string()},
                     dir / "cpack.log", 240),
            0)
      << Log("cpack.log");
  fs::path deb;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".deb") deb = e.path();
  ASSERT_FALSE(deb.empty()) << Log("cpack.log");
  ASSERT_EQ(RunToEnd({FindProgram("dpkg-deb"), "--contents", deb.string()}, dir / "contents.txt"), 0);
  std::istringstream contents(Log("contents.txt"));
  int files = 0;
  bool binary = false;
  for (std::string line; std::getline(contents, line);) {
    const std::string path = line.substr(line.rfind(' ') + 1);
    EXPECT_EQ(path.rfind("./usr/", 0), 0u) << path;
    binary = binary || path == "./usr/bin/musictoy";
    ++files;
  }
  EXPECT_TRUE(binary);
  EXPECT_GT(files, 20);
  // Its dependencies were worked out from the libraries the program links.
  ASSERT_EQ(RunToEnd({FindProgram("dpkg-deb"), "--field", deb.string(), "Depends"}, dir / "depends.txt"), 0);
  EXPECT_NE(Log("depends.txt").find("libsdl2"), std::string::npos) << Log("depends.txt");
}

}  // namespace

}  // namespace musictoy
