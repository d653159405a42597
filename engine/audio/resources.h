#pragma once
// The app's sound folder. LoadAll("Sounds") returns every audio file of the folder set with
// SetSoundsDir (default "Sounds", relative to the working directory), decoded through libsndfile
// (WAV, FLAC, OGG, MP3), named by the file name without its extension, sorted by name.
//
// - Listed, not decoded: a listing reads each file's header only and returns deferred clips (name,
//   length, channels and rate known; see AudioClip). A clip's samples are decoded the first time
//   it is asked for (AudioClip::LoadAudioData, Resources::LoadAudioData for several at once in
//   parallel, or its first play), once per run (the service context holds the cache): clips are
//   cached by path, modification time and size and shared by every later call, so another
//   screen's library costs lookups.
// - Clips of another rate than SetOutputRate's (the audio device's) are converted to it when they
//   are decoded, with libsamplerate's sinc converter, so the mixer plays them without resampling.
//   Their length is the converted one from the listing on.
// - Dot files and folders are skipped silently. Every other file that is not usable sound gives one
//   warning, "Couldn't load sound '<file>': <reason>", and is left out; the reasons are
//   "the file is empty", "not a readable audio file", "the header claims 0 channels",
//   "the header claims <n> channels", "the header claims a sample rate of <n>",
//   "the header claims <n> frames but the file holds <m>" (truncated or absurd sizes),
//   "the header claims <n> frames, more than a sound may hold", "it lasts <n> seconds, longer than
//   the 600-second limit of a sound", "it cannot be opened: <reason>" and "it holds no sound".
//   Data that turns out short when the clip is decoded gives the same warning then, and the clip
//   plays silence; so does a clip refused as it is decoded: "decoding it (<x> MiB) would take the
//   sounds past their memory budget of <n> MiB; it plays as silence" or "there is not enough
//   memory to decode it". Silence takes no memory. Each file's warning is logged once per run.
// - Samples that are not finite numbers are replaced by silence at load, with one warning:
//   "Sound '<file>': <n> samples are not numbers (NaN or infinite); they play as silence".
// - Limits are checked from the header, before any memory is taken. The budget (default 512 MiB)
//   bounds the decoded bytes the clips hold in all: a clip takes its share as its decode begins
//   (listing takes none, so files nobody plays cost nothing) and gives it back when its samples
//   are freed; a clip that does not fit is refused alone, and later, smaller ones may still fit.
//   Clips decoded together by LoadAudioData take their shares in the order their decodes begin.
// - When the process's address space is limited (RLIMIT_AS), clips are decoded one at a time, and
//   a clip whose decode would leave less than 24 MiB of it is refused as out of memory: the rest of
//   the app keeps room to run, and libsndfile (which crashes on some failed allocations inside its
//   open) never opens a file while another decode holds the last of the memory.
// - Two usable files with the same name (kick.flac, kick.wav): the first in sorted order of file
//   names is kept, with the warning "Sound name 'kick' is used by 'kick.flac' and 'kick.wav';
//   keeping 'kick.flac'".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace mt {

class Resources {
 public:
  static void SetSoundsDir(std::string path);
  static const std::string& SoundsDir();

  // "Sounds" or "Sounds/<sub-folder>"; any other name gives an empty list.
  static std::vector<AudioClipPtr> LoadAll(std::string_view folder);
  // One clip by resource path, e.g. "Sounds/kick"; null (no warning) when there is none.
  static AudioClipPtr Load(std::string_view path);
  // Every sound of a folder given by its file-system path.
  static std::vector<AudioClipPtr> LoadFolder(const std::string& directory);

  // A sound file's header, read alone (no cache, no budget): for listing files that are not the
  // app's sounds (the user's saved recordings). Nullopt when it is not readable sound.
  struct FileInfo {
    int64_t frames = 0;
    int channels = 0;
    int rate = 0;
    double Seconds() const { return rate > 0 ? static_cast<double>(frames) / rate : 0.0; }
  };
  static std::optional<FileInfo> ReadInfo(const std::string& path);
  // One file decoded now and converted to the output rate, outside the cache and its budget (so a
  // clip played once is freed with its last holder); null, with the reason logged, when it is not
  // usable sound.
  static AudioClipPtr LoadFile(const std::string& path);

  static void SetMemoryBudget(uint64_t bytes);
  static uint64_t MemoryBudget();
  // The rate clips are converted to when decoded; 0 keeps each file's own. AudioEngine::Init sets
  // it to the output's rate.
  static void SetOutputRate(int rate);
  static int OutputRate();
  // Decodes the clips that are not decoded yet, several at once.
  static void LoadAudioData(const std::vector<AudioClipPtr>& clips);

  // The sound clips being downloaded. The web page lists its sound folder from a manifest and
  // fetches each clip the first time it is asked for; until its bytes are there the clip plays
  // silence (logged once: "Sound '<file>' is still downloading; it plays as silence until it
  // arrives"), and it is decoded as they arrive. Bytes of the clips fetched so far, of those that
  // have come, and how many fetches are on the way; all 0 on the desktop, whose folder is whole.
  struct Downloads {
    uint64_t wanted = 0, arrived = 0;
    int inFlight = 0;
  };
  static Downloads ClipDownloads();
  // Fetches the bytes of the named clips of the sound folder ahead of any screen asking for them,
  // at low priority: on the page they are fetched one or two at a time, only while no clip a
  // screen asked for is on its way, and kept in the folder undecoded (they are decoded when a
  // screen asks, as a clip on disk is). Clips fetched or on their way already, and names the
  // folder's manifest lacks, are passed over. Returns at once; nothing on the desktop, whose folder
  // is whole.
  static void Prefetch(const std::vector<std::string>& names);

  // Files decoded since the run started (failed attempts included), for tests.
  static uint64_t DecodeCount();
  static void ClearCache();
};

}  // namespace mt
