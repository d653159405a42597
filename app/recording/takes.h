#pragma once
// The saved takes: the WAV files the recorders filed in the music folder's sub-folders (one a
// screen, named by its file prefix), listed newest first, and the checks and steps of renaming
// one. The screen that shows them lists the folder when it opens and after each change.
#include <string>
#include <vector>

#include "engine/platform/date_time.h"

namespace musictoy {

struct Take {
  std::string path;    // the file
  std::string name;    // its file name without ".wav"
  std::string folder;  // the sub-folder of the music folder: the screen's prefix
  double seconds = 0;  // from the WAV header
  mt::DateTime saved;  // the file's modification time, local
};

// The .wav files of every sub-folder of `musicDir` (not deeper), newest first (by name at equal
// times); files whose header is not readable sound are left out.
std::vector<Take> ListTakes(const std::string& musicDir);

// The screen a sub-folder belongs to, in the user's language; an unknown folder by its own name.
std::string ScreenOfFolder(const std::string& folder);

// m:ss, the seconds rounded down.
std::string Length(double seconds);

// "Today 14:05", "Yesterday 09:12", else "5 Mar 2024", in the user's language, against `now`.
std::string FriendlyDate(const mt::DateTime& saved, const mt::DateTime& now);

// Why `wanted` (typed without ".wav"; one typed with it is taken without) cannot be the new name
// of `take`, in the user's language; empty when it can (its own name included).
std::string RenameRefusal(const Take& take, const std::string& wanted);
// `wanted` as the file name it gives: spaces trimmed at both ends, ".wav" put back.
std::string RenamedFileName(const std::string& wanted);

}  // namespace musictoy
