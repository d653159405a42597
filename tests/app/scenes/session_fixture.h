#pragma once
// Headless sessions of the real musictoy binary: a temporary folder for its data, music and
// script, and readers of what it printed, logged and recorded.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/wav_read.h"

namespace sessiontest {

namespace fs = std::filesystem;

constexpr int kFrameSamples = 800;  // 48000 Hz at 60 frames a second

struct Outcome {
  int exitCode = -1;
  std::string out;
};

// First sample of frame `f` (frames count from 1).
inline int64_t FrameStartOf(int f) { return static_cast<int64_t>(f - 1) * kFrameSamples; }

class Session : public ::testing::Test {
 protected:
  fs::path dir;
  uint64_t seed = 7;  // of the random generator
  // Set before Play: NAME=value words put in front of the command.
  std::string environment;
  void SetUp() override {
    char tmpl[] = "/tmp/musictoy-session-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  Outcome Play(const std::string& script, const std::string& extra = "") {
    fs::path scriptPath = dir / "session.txt";
    std::ofstream(scriptPath) << script;
    std::string cmd = environment + " " + std::string(MT_MUSICTOY_BIN) + " --headless --seed " + std::to_string(seed) + " --data-dir " + (dir / "data").string() +
                      " --music-dir " + (dir / "music").string() + " --script " + scriptPath.string() + " " + extra +
                      " 2>" + (dir / "stderr.txt").string();
    Outcome r;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }
  std::string Stderr() const {
    std::ifstream f(dir / "stderr.txt");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // The left channel of the recorded output mix.
  std::vector<float> Recorded() const { return apptest::LeftChannel(dir / "out.wav"); }
  static float Peak(const std::vector<float>& s, int64_t from, int64_t to) {
    float p = 0;
    for (int64_t i = std::max<int64_t>(from, 0); i < std::min<int64_t>(to, s.size()); ++i) p = std::max(p, std::abs(s[i]));
    return p;
  }
  static float Rms(const std::vector<float>& s, int64_t from, int64_t to) {
    double sum = 0;
    int64_t n = 0;
    for (int64_t i = std::max<int64_t>(from, 0); i < std::min<int64_t>(to, s.size()); ++i, ++n) sum += s[i] * s[i];
    return n ? static_cast<float>(std::sqrt(sum / n)) : 0.0f;
  }
  // First sample of frame `f` (frames count from 1).
  static int64_t FrameStart(int f) { return FrameStartOf(f); }
};

}  // namespace sessiontest
