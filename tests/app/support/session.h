#pragma once
// A headless scripted session of the real musictoy binary in a temporary folder of its own: the
// script, the exit code, what it printed, its log, the recorded output mix and its screenshots.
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

#include "engine/render/png.h"
#include "tests/app/support/wav_read.h"

namespace musictoy {

namespace apptest {

constexpr int kFrameSamples = 800;  // 48000 Hz at 60 frames a second

// First sample of frame `f` (frames count from 1).
inline int64_t FrameStartOf(int f) { return static_cast<int64_t>(f - 1) * kFrameSamples; }

struct Outcome {
  int exitCode = -1;
  std::string out;
};

class Session : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  uint64_t seed = 7;  // of the random generator
  // Set before Play: NAME=value words put in front of the command.
  std::string environment;
  void SetUp() override {
    char tmpl[] = "/tmp/musictoy-session-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  Outcome Play(const std::string& script, const std::string& extra = "") {
    std::filesystem::path scriptPath = dir / "session.txt";
    std::ofstream(scriptPath) << script;
    // English unless a session asks for another language, whatever the machine's own.
    std::string cmd = "LANGUAGE=en " + environment + " " + std::string(MT_MUSICTOY_BIN) + " --headless --seed " +
                      std::to_string(seed) + " --data-dir " + (dir / "data").string() + " --music-dir " +
                      (dir / "music").string() + " --script " + scriptPath.string() + " " + extra + " 2>" +
                      (dir / "stderr.txt").string();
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
  std::vector<float> Recorded() const { return LeftChannel(dir / "out.wav"); }
  // The script line that writes a screenshot into the session's folder, and the picture it wrote.
  std::string ScreenshotLine(const std::string& name) const { return "screenshot " + (dir / name).string() + "\n"; }
  mt::Image Shot(const std::string& name) const {
    mt::Image img;
    EXPECT_TRUE(mt::ReadPng((dir / name).string(), img)) << name;
    return img;
  }
  static float Peak(const std::vector<float>& s, int64_t from, int64_t to) {
    float p = 0;
    for (int64_t i = std::max<int64_t>(from, 0); i < std::min<int64_t>(to, s.size()); ++i)
      p = std::max(p, std::abs(s[i]));
    return p;
  }
  static float Rms(const std::vector<float>& s, int64_t from, int64_t to) {
    double sum = 0;
    int64_t n = 0;
    for (int64_t i = std::max<int64_t>(from, 0); i < std::min<int64_t>(to, s.size()); ++i, ++n) sum += s[i] * s[i];
    return n ? static_cast<float>(std::sqrt(sum / n)) : 0.0f;
  }
  // Where sounds begin in a mix that is silent between them, within [from, to): the first sample
  // above the floor after at least `gap` samples of silence (or from `from`).
  static std::vector<int64_t> Onsets(const std::vector<float>& s, int64_t from, int64_t to, int64_t gap) {
    std::vector<int64_t> onsets;
    int64_t quiet = gap;
    for (int64_t i = std::max<int64_t>(from, 0); i < std::min<int64_t>(to, s.size()); ++i) {
      if (std::abs(s[i]) > 1e-4f) {
        if (quiet >= gap) onsets.push_back(i);
        quiet = 0;
      } else {
        ++quiet;
      }
    }
    return onsets;
  }
  static std::vector<int64_t> Onsets(const std::vector<float>& s, int64_t gap) {
    return Onsets(s, 0, static_cast<int64_t>(s.size()), gap);
  }
  // First sample of frame `f` (frames count from 1).
  static int64_t FrameStart(int f) { return FrameStartOf(f); }
};

// The share of a 1280×720 screenshot's pixels inside a canvas rectangle (origin bottom-left) that
// are within `tolerance` (0..255 per channel) of `color`.
inline float ShareOfColor(const mt::Image& img, int x0, int y0, int x1, int y1, mt::Color color, int tolerance = 4) {
  int hits = 0, total = 0;
  auto near = [&](float a, float b) { return std::abs(a - b) * 255 <= tolerance + 0.5f; };
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      if (x < 0 || y < 0 || x >= img.Width() || y >= img.Height()) continue;
      const mt::Color c = img.ColorAt(x, img.Height() - 1 - y);
      ++total;
      hits += near(c.r, color.r) && near(c.g, color.g) && near(c.b, color.b);
    }
  return total ? static_cast<float>(hits) / total : 0.0f;
}

}  // namespace apptest

}  // namespace musictoy
