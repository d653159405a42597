// Writes the fuzz targets' seed corpora into OUT/<target>/: small sound files of every format
// the loader reads (made here with libsndfile), scripts of every command, preference operation
// lists and MIDI files written byte by byte. Nothing is copied from elsewhere.
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A short decaying tone encoded as `format`, read back as bytes.
std::string SoundBytes(const fs::path& tmp, int format, int channels, int rate, int frames) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(tmp.string().c_str(), SFM_WRITE, &info);
  if (!f) return {};
  std::vector<float> d(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      d[static_cast<size_t>(i) * channels + c] =
          0.5f * std::exp(-i / 200.0f) * std::sin(static_cast<float>(i) * 0.05f * (c + 1));
  sf_writef_float(f, d.data(), frames);
  sf_close(f);
  std::ifstream in(tmp, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds OUT\n");
    return 2;
  }
  const fs::path out = argv[1];
  const fs::path tmp = out / "tmp.snd";
  fs::create_directories(out);

  struct Format {
    char selector;  // the sound-folder target's first byte picks the extension in this order
    int format;
    const char* name;
  };
  const Format formats[] = {
      {0, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav16"}, {0, SF_FORMAT_WAV | SF_FORMAT_FLOAT, "wavf"},
      {1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "flac"}, {2, SF_FORMAT_OGG | SF_FORMAT_VORBIS, "ogg"},
      {4, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "aiff"}, {5, SF_FORMAT_AU | SF_FORMAT_PCM_16, "au"},
  };
  for (const Format& f : formats) {
    for (int channels : {1, 2}) {
      const std::string bytes = SoundBytes(tmp, f.format, channels, 22050, 600);
      if (bytes.empty()) continue;
      const std::string name = std::string(f.name) + "_" + std::to_string(channels);
      Write(out / "sound_folder" / name, std::string(1, f.selector) + bytes);
      if (f.selector <= 1) Write(out / "mic" / name, std::string(1, f.selector) + bytes);
    }
  }
  fs::remove(tmp);

  const char* scripts[] = {
      "wait 0.5\nframes 3\nload menu\nclick menu/Play\n",
      "press \"a b/c\"\nrelease a\ntap 10 20\ntouch down 1 2 3\ntouch move 4 5\ntouch up 4 5\n",
      "key space\nkeydown q\nkeyup q\nscreenshot out.png\ndump\n",
      "# comment\n\nexpect menu/x active\nexpect menu/t text \"Hi \\\"you\\\"\"\nexpect a sprite pad\nquit\n",
      "\xEF\xBB\xBFwait 1\n",
  };
  int n = 0;
  for (const char* s : scripts) Write(out / "script" / ("s" + std::to_string(n++)), s);

  // Operation lists: op, key, then the operation's bytes (see prefs_fuzz.cpp).
  const std::vector<std::string> prefs = {
      std::string("\x00\x00\x00\x00\x04\xe2", 6) + std::string("\x04\x00", 2),
      std::string("\x01\x02\x05hello\x02\x02\x04\x00", 11),
      std::string("\x00\x01\x7f\xff\xff\xff\x03\x00\x01\x03\x00\x00", 12),
  };
  n = 0;
  for (const std::string& p : prefs) Write(out / "prefs" / ("p" + std::to_string(n++)), p);

  // MIDI files: a song with tempo changes, sysex and a control change; two tracks in running
  // status; one in SMPTE time; and one cut short.
  auto track = [](const std::string& body) {
    std::string t = "MTrk";
    for (int shift : {24, 16, 8, 0}) t += static_cast<char>((body.size() >> shift) & 0xFF);
    return t + body;
  };
  const std::string end("\x00\xFF\x2F\x00", 4);
  const std::string song = std::string("\x00\xFF\x51\x03\x07\xA1\x20\x00\x90\x24\x64\x30\x90\x24\x00", 15) +
                           std::string("\x00\xF0\x03\x01\x02\xF7\x00\xB0\x07\x64\x60\x99\x26\x7F\x60\x89\x26\x40", 18);
  const std::vector<std::string> midis = {
      std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14) + track(song + end),
      std::string("MThd\0\0\0\6\0\1\0\2\x01\xE0", 14) + track(std::string("\x00\x99\x26\x7F\x10\x26\x00", 7) + end) +
          track(std::string("\x05\x90\x30\x50\x05\x30\x00", 7) + end),
      std::string("MThd\0\0\0\6\0\0\0\1\xE7\x28", 14) + track(std::string("\x00\x90\x3C\x64\x20\x80\x3C\x00", 8) + end),
      std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14) + track(song + end).substr(0, 20),
  };
  n = 0;
  for (const std::string& m : midis) Write(out / "midi" / ("m" + std::to_string(n++) + ".mid"), m);
  return 0;
}
