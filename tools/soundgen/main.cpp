// soundgen: synthesises musictoy's sound pack into a folder, deterministically.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tools/soundgen/loudness.h"
#include "tools/soundgen/pack.h"
#include "tools/soundgen/wav_file.h"

int main(int argc, char** argv) {
  using namespace soundgen;
  CLI::App app{"Synthesises the musictoy sound pack as 16-bit 48 kHz WAV files."};
  std::string out;
  std::vector<std::string> only;
  bool list = false;
  bool quiet = false;
  bool loudness = false;
  // hardware_concurrency() may return 0 when the count is unknown, so the default is at least one
  // worker.
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  app.add_option("--out", out, "Folder the .wav files are written to (required unless --list)");
  app.add_option("--only", only, "Generate only this sound (name without .wav); may repeat");
  app.add_flag("--list", list, "Print the sound names (with loop tempos) and exit");
  app.add_flag("--quiet", quiet, "Print only errors");
  app.add_flag("--loudness", loudness, "Print each group's loudness range (LUFS) after writing");
  app.add_option("-j,--jobs", threads, "Worker threads")->check(CLI::Range(1u, 256u));
  CLI11_PARSE(app, argc, argv);

  // Handled before the --out check so that listing works without a folder.
  if (list) {
    for (const Sound& s : Pack()) {
      if (s.kind == Kind::Loop)
        std::printf("%-18s loop %g BPM\n", s.name.c_str(), s.bpm);
      else
        std::printf("%-18s one-shot\n", s.name.c_str());
    }
    return 0;
  }

  if (out.empty()) {
    std::fprintf(stderr, "soundgen: --out DIR is required\n");
    return 2;
  }

  // These pointers go into the static vector behind Pack(), which isn't changed after it is built,
  // so they stay valid while the workers run.
  std::vector<const Sound*> todo;
  if (only.empty()) {
    for (const Sound& s : Pack()) todo.push_back(&s);
  } else {
    for (const std::string& name : only) {
      const Sound* s = FindSound(name);
      if (!s) {
        std::fprintf(stderr, "soundgen: no sound named '%s' (see --list)\n", name.c_str());
        return 2;
      }
      todo.push_back(s);
    }
  }

  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  if (ec) {
    std::fprintf(stderr, "soundgen: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
    return 1;
  }

  auto start = std::chrono::steady_clock::now();
  // The result vectors get their full size before any worker starts. Job i writes only to slot i
  // and nothing resizes them, so no lock is needed.
  std::vector<std::string> errors(todo.size());
  std::vector<double> seconds(todo.size()), peaks(todo.size()), lufs(todo.size());
  std::vector<int> channels(todo.size());
  ParallelFor(todo.size(), threads, [&](size_t i) {
    Clip clip = Render(*todo[i]);
    seconds[i] = clip.Seconds();
    peaks[i] = clip.PeakLevel();
    // Measured on the finished clip, after Render has applied its gain, so the check below sees
    // the level that goes into the file.
    lufs[i] = IntegratedLoudness(clip);
    channels[i] = clip.channels;
    std::string path = (std::filesystem::path(out) / (todo[i]->name + ".wav")).string();
    WriteWav(path, clip, &errors[i]);
  });
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // The pack is balanced by loudness: a clip outside its group's band fails the build.
  struct Range {
    // The bounds start inverted so that the first clip sets both of them.
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    int clips = 0;
  };
  std::map<std::string, Range> ranges;
  int failures = 0;
  for (size_t i = 0; i < todo.size(); ++i) {
    // A sound that couldn't be written counts as one failure and skips the other checks. So a
    // sound adds at most one to `failures`, and the subtraction in the last summary can't go below
    // zero.
    if (!errors[i].empty()) {
      std::fprintf(stderr, "soundgen: %s\n", errors[i].c_str());
      ++failures;
      continue;
    }
    if (const LevelGroup* group = LevelGroupOf(todo[i]->name)) {
      Range& r = ranges[group->name];
      r.lo = std::min(r.lo, lufs[i]);
      r.hi = std::max(r.hi, lufs[i]);
      ++r.clips;
    }
    // A name without a group is a problem too, and so is a silent clip: its -inf is infinitely far
    // from the target.
    if (std::string problem = LoudnessProblem(todo[i]->name, lufs[i]); !problem.empty()) {
      std::fprintf(stderr, "soundgen: %s\n", problem.c_str());
      ++failures;
    }
    if (!quiet)
      std::printf("%-18s %s %7.3f s  peak %.3f  %6.1f LUFS\n", todo[i]->name.c_str(),
                  channels[i] == 2 ? "stereo" : "mono  ", seconds[i], peaks[i], lufs[i]);
  }
  // Walks LevelGroups() rather than the map to print in the table's order instead of
  // alphabetically; groups with no measured clip are left out.
  if (loudness)
    for (const LevelGroup& g : LevelGroups())
      if (auto it = ranges.find(g.name); it != ranges.end())
        std::printf("%-20s %2d clips  %6.1f .. %6.1f LUFS  (target %.1f)\n", g.name, it->second.clips, it->second.lo,
                    it->second.hi, g.targetLufs);
  if (!quiet) std::printf("soundgen: %zu sounds in %.2f s\n", todo.size() - failures, elapsed);
  return failures ? 1 : 0;
}
