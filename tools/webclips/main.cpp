// webclips: the sound pack encoded for the web page. Reads every sound of a folder (the build's
// Sounds) and writes it, under the same name, as FLAC (lossless; the default) or Ogg Vorbis into
// another folder, with the folder's manifest: one line per clip, "<file> <bytes> <frames>
// <channels> <rate>", which the page reads first so that the app lists every clip before any of
// them is fetched (engine/audio/resources.cpp). The figures are read back from the written file.
//
//   webclips --in Sounds --out WebSounds [--format flac|vorbis] [--quality 0..1] [--quiet]
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Options {
  std::string in, out, format = "flac";
  double quality = 0.4;
  bool quiet = false;
};

bool Parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string* v) {
      if (i + 1 >= argc) return false;
      *v = argv[++i];
      return true;
    };
    std::string q;
    if (a == "--in") {
      if (!value(&o->in)) return false;
    } else if (a == "--out") {
      if (!value(&o->out)) return false;
    } else if (a == "--format") {
      if (!value(&o->format) || (o->format != "flac" && o->format != "vorbis")) return false;
    } else if (a == "--quality") {
      if (!value(&q)) return false;
      o->quality = std::stod(q);
    } else if (a == "--quiet") {
      o->quiet = true;
    } else {
      return false;
    }
  }
  return !o->in.empty() && !o->out.empty();
}

struct Written {
  uintmax_t bytes = 0;
  SF_INFO info{};
};

// Encodes `from` into `to` (written under a dot name, then renamed into place); false with the
// reason printed when it cannot.
bool Encode(const fs::path& from, const fs::path& to, const Options& o, Written* w) {
  SF_INFO in{};
  SNDFILE* src = sf_open(from.c_str(), SFM_READ, &in);
  if (!src) {
    std::fprintf(stderr, "webclips: %s: %s\n", from.c_str(), sf_strerror(nullptr));
    return false;
  }
  SF_INFO out{};
  out.samplerate = in.samplerate;
  out.channels = in.channels;
  const bool flac = o.format == "flac";
  const int sub = in.format & SF_FORMAT_SUBMASK;
  // FLAC keeps the pack's own sample width, so its samples decode to the very same values.
  out.format = flac ? SF_FORMAT_FLAC | (sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_16 ? sub : SF_FORMAT_PCM_24)
                    : SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  const fs::path tmp = to.parent_path() / ("." + to.filename().string() + ".part");
  SNDFILE* dst = sf_open(tmp.c_str(), SFM_WRITE, &out);
  if (!dst) {
    std::fprintf(stderr, "webclips: %s: %s\n", tmp.c_str(), sf_strerror(nullptr));
    sf_close(src);
    return false;
  }
  if (!flac) {
    double q = std::clamp(o.quality, 0.0, 1.0);
    sf_command(dst, SFC_SET_VBR_ENCODING_QUALITY, &q, sizeof q);
  }
  std::vector<int> ints;
  std::vector<float> floats;
  constexpr sf_count_t kBlock = 4096;
  bool ok = true;
  for (;;) {
    sf_count_t n;
    if (flac) {
      ints.resize(static_cast<size_t>(kBlock * in.channels));
      n = sf_readf_int(src, ints.data(), kBlock);
      if (n > 0 && sf_writef_int(dst, ints.data(), n) != n) ok = false;
    } else {
      floats.resize(static_cast<size_t>(kBlock * in.channels));
      n = sf_readf_float(src, floats.data(), kBlock);
      if (n > 0 && sf_writef_float(dst, floats.data(), n) != n) ok = false;
    }
    if (n <= 0 || !ok) break;
  }
  sf_close(src);
  if (sf_close(dst) != 0 || !ok) {
    std::fprintf(stderr, "webclips: writing %s failed\n", to.c_str());
    return false;
  }
  SNDFILE* back = sf_open(tmp.c_str(), SFM_READ, &w->info);
  if (!back) {
    std::fprintf(stderr, "webclips: %s cannot be read back: %s\n", tmp.c_str(), sf_strerror(nullptr));
    return false;
  }
  sf_close(back);
  std::error_code ec;
  fs::rename(tmp, to, ec);
  if (ec) {
    std::fprintf(stderr, "webclips: %s: %s\n", to.c_str(), ec.message().c_str());
    return false;
  }
  w->bytes = fs::file_size(to);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, &o)) {
    std::fprintf(stderr, "usage: webclips --in DIR --out DIR [--format flac|vorbis] [--quality 0..1] [--quiet]\n");
    return 2;
  }
  std::error_code ec;
  fs::create_directories(o.out, ec);
  std::vector<fs::path> files;
  for (const fs::directory_entry& e : fs::directory_iterator(o.in, ec))
    if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
  if (ec || files.empty()) {
    std::fprintf(stderr, "webclips: no sounds in %s\n", o.in.c_str());
    return 1;
  }
  std::sort(files.begin(), files.end());
  // Clips of an earlier run that the pack no longer has go.
  for (const fs::directory_entry& e : fs::directory_iterator(o.out, ec)) {
    const std::string name = e.path().filename().string();
    if (name[0] != '.' && e.is_regular_file()) fs::remove(e.path(), ec);
  }
  const std::string ext = o.format == "flac" ? ".flac" : ".ogg";
  std::string manifest;
  uintmax_t before = 0, after = 0;
  for (const fs::path& f : files) {
    const fs::path to = fs::path(o.out) / (f.stem().string() + ext);
    Written w;
    if (!Encode(f, to, o, &w)) return 1;
    before += fs::file_size(f);
    after += w.bytes;
    manifest += to.filename().string() + " " + std::to_string(w.bytes) + " " + std::to_string(w.info.frames) + " " +
                std::to_string(w.info.channels) + " " + std::to_string(w.info.samplerate) + "\n";
  }
  const fs::path list = fs::path(o.out) / ".manifest";
  const fs::path tmp = fs::path(o.out) / ".manifest.part";
  {
    std::ofstream m(tmp, std::ios::binary | std::ios::trunc);
    m << manifest;
    if (!m.flush()) {
      std::fprintf(stderr, "webclips: writing %s failed\n", list.c_str());
      return 1;
    }
  }
  fs::rename(tmp, list, ec);
  if (ec) return 1;
  if (!o.quiet)
    std::printf("%zu clips: %.1f MB as read, %.1f MB as %s\n", files.size(), before / 1e6, after / 1e6,
                o.format.c_str());
  return 0;
}
