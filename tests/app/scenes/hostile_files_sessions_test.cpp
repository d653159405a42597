// The real binary against files that would starve or freeze it: long sounds nobody plays in the
// sound folder, too little memory for the clips, MIDI files that would take a screen's frames.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/support/clip_match.h"
#include "tests/app/support/session.h"
#include "tests/engine/support/child_process.h"
#include "tests/engine/support/silent_wav.h"

namespace musictoy {

namespace {

namespace fs = std::filesystem;
using apptest::Outcome;
using apptest::Session;

class HostileFilesSession : public Session {
 protected:
  std::string Out() const { return "--record-output " + (dir / "out.wav").string(); }
};

// Three long songs sorted before the pack (590 s of stereo each, 216 MiB decoded: more than the
// 512 MiB budget together) sit unplayed in the folder; the drum kit's snare still sounds.
TEST_F(HostileFilesSession, LongSoundsNobodyPlaysLeaveTheBudgetToThoseThatArePlayed) {
  const fs::path sounds = dir / "Sounds";
  fs::create_directories(sounds);
  for (const auto& e : fs::directory_iterator(MT_SOUNDS_DIR)) fs::copy_file(e.path(), sounds / e.path().filename());
  for (int i = 0; i < 3; ++i)
    mt::testing::WriteSilentWav(sounds / ("a_long" + std::to_string(i) + ".wav"), 590 * 48000, 2, 48000);
  Outcome r = Play("frames 10\nclick DrumKit/Kit/Snare\nframes 60\nquit\n",
                   "--scene drumkit --sounds " + sounds.string() + " " + Out());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  EXPECT_EQ(Stderr().find("memory budget"), std::string::npos) << Stderr();
  const std::vector<float> mix = Recorded();
  const std::vector<float> snare = apptest::PackClip("kit_snare");
  double match = 0;
  const int64_t lo = FrameStart(11);
  apptest::BestLag(mix, snare, lo, lo + 4000, lo + 4000, lo + 8800, &match);
  EXPECT_GT(match, 0.95);
}

// Under a 120 MB address space the clips cannot all be decoded: each one that cannot is a warning
// and silence, on every screen the session opens, and the run ends normally.
TEST_F(HostileFilesSession, EveryScreenRunsWhenItsClipsDoNotFitInMemory) {
  if (mt::testing::kMemoryIsShadowed)
    GTEST_SKIP() << "a sanitizer's shadow memory takes the address space this limit leaves; run in the other builds";
  environment = "prlimit --as=122880000";
  Outcome r = Play(
      "frames 10\nclick DJ/Console/Songs/Song1\nframes 30\nload drumkit\nframes 20\nload launchpad\nframes 30\n"
      "load rhythm\nframes 20\nload menu\nframes 10\nquit\n",
      "--scene dj");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
  EXPECT_NE(Stderr().find("': there is not enough memory to decode it"), std::string::npos) << Stderr();
}

// What the run reads whole before its first frame must be a regular file: a named pipe would hold
// the start until something writes into it. Each is refused at once, with one line and code 2.
TEST_F(HostileFilesSession, APipeOrAFolderGivenAsAnInputFileIsRefusedBeforeTheFirstFrame) {
  const fs::path fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(dir / "folder");
  struct Case {
    std::string option, path, says;
  };
  const Case cases[] = {
      {"--mic", fifo.string(), "'" + fifo.string() + "' is not a regular file (it is a named pipe)"},
      {"--script", fifo.string(), "'" + fifo.string() + "' is not a regular file (it is a named pipe)"},
      {"--mic", (dir / "folder").string(),
       "'" + (dir / "folder").string() + "' is not a regular file (it is a folder)"},
      {"--mic", (dir / "none.wav").string(), "there is no file '" + (dir / "none.wav").string() + "'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option + " " + c.path);
    // `timeout` ends a run that hangs, so the test fails instead of waiting for ever.
    const std::string cmd = "timeout 20 " + std::string(MT_MUSICTOY_BIN) + " --headless --frames 5 --data-dir " +
                            (dir / "data").string() + " " + c.option + " " + c.path + " 2>" +
                            (dir / "stderr.txt").string();
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(Stderr(), "musictoy: " + c.option + ": " + c.says + "\nRun with --help for the options.\n");
  }
}

}  // namespace

}  // namespace musictoy
