/*
 * Finds the saved WAV files for a list of takes, and makes the texts and checks that such a list
 * and its rename need. ListTakes looks exactly one folder deep, so each take carries the name of
 * its folder, which ScreenOfFolder turns into a label. RenameRefusal and RenamedFileName clean the
 * typed name in the same way, so the name that is checked is the name that is built. Nothing here
 * renames a file; the functions only read the disk.
 */
#include "app/recording/takes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "engine/audio/resources.h"
#include "engine/platform/translation.h"

namespace musictoy {

namespace fs = std::filesystem;

namespace {

// Only marked for translation here; FriendlyDate translates the chosen entry when it is called, in
// the language of that moment.
constexpr const char* kMonths[12] = {mt::TrMark("Jan"), mt::TrMark("Feb"), mt::TrMark("Mar"), mt::TrMark("Apr"),
                                     mt::TrMark("May"), mt::TrMark("Jun"), mt::TrMark("Jul"), mt::TrMark("Aug"),
                                     mt::TrMark("Sep"), mt::TrMark("Oct"), mt::TrMark("Nov"), mt::TrMark("Dec")};

// A file time as the device's local date and time.
mt::DateTime LocalTime(fs::file_time_type t) {
  // DateTime ticks are 100 ns, hence the factor of 10: one second is 1000000 microseconds and
  // 10000000 ticks.
  const auto since =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::file_clock::to_sys(t).time_since_epoch());
  return mt::DateTime::FromTicks(mt::DateTime::UnixEpochTicks + since.count() * 10, mt::DateTimeKind::Utc)
      .ToLocalTime();
}

bool IsWav(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".wav";
}

std::string Trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  // For "  My take " a is 2 and the last kept index is 8, so 7 characters remain.
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Without a ".wav" ending in any case ("Take.WAV", and ".wav" alone).
std::string WithoutWav(const std::string& s) {
  // Keeps size() - 4 from wrapping below zero.
  if (s.size() < 4) return s;
  std::string end = s.substr(s.size() - 4);
  std::transform(end.begin(), end.end(), end.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return end == ".wav" ? s.substr(0, s.size() - 4) : s;
}

}  // namespace

// Uses the error-code forms for walking the folders, so a missing music folder gives an empty
// list. An error inside one folder ends that folder only. WAV files lying directly in musicDir are
// not listed.
std::vector<Take> ListTakes(const std::string& musicDir) {
  std::vector<Take> takes;
  std::error_code ec;
  for (fs::directory_iterator d(musicDir, ec), end; !ec && d != end; d.increment(ec)) {
    std::error_code de;
    const std::string folder = d->path().filename().string();
    if (folder.empty() || folder[0] == '.' || !d->is_directory(de)) continue;
    for (fs::directory_iterator f(d->path(), de); !de && f != end; f.increment(de)) {
      std::error_code fe;
      const std::string file = f->path().filename().string();
      if (file.empty() || file[0] == '.' || !IsWav(f->path()) || !f->is_regular_file(fe)) continue;
      const auto info = mt::Resources::ReadInfo(f->path().string());
      // A file whose header cannot be read is left out, since its length is unknown.
      if (!info) continue;
      takes.push_back(
          {f->path().string(), f->path().stem().string(), folder, info->Seconds(), LocalTime(f->last_write_time(fe))});
    }
  }
  // Newest first; equal times fall back to the path, which gives a fixed order.
  std::sort(takes.begin(), takes.end(),
            [](const Take& a, const Take& b) { return a.saved != b.saved ? a.saved > b.saved : a.path < b.path; });
  return takes;
}

std::string ScreenOfFolder(const std::string& folder) {
  if (folder == "Launchpad") return mt::Tr("Launchpad");
  if (folder == "DrumKit") return mt::Tr("Drum kit");
  if (folder == "DJ") return mt::Tr("DJ console");
  return folder;
}

std::string Length(double seconds) {
  // Fractions are cut and minutes run past 60: 75.9 gives "1:15" and 3700 gives "61:40".
  const int s = std::max(0, static_cast<int>(seconds));
  char buf[24];
  std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
  return buf;
}

// Compares calendar days, not elapsed hours: a take saved at 23:50 reads as yesterday's at 00:10.
std::string FriendlyDate(const mt::DateTime& saved, const mt::DateTime& now) {
  const mt::DateTime day(saved.Year(), saved.Month(), saved.Day());
  const mt::DateTime today(now.Year(), now.Month(), now.Day());
  const std::string time = saved.Format("HH:mm");
  if (day == today) return mt::Tr("Today {0}", {time});
  if (day == today - mt::TimeSpan::FromDays(1)) return mt::Tr("Yesterday {0}", {time});
  return mt::Tr("{0} {1} {2}",
                {std::to_string(saved.Day()), mt::Tr(kMonths[saved.Month() - 1]), std::to_string(saved.Year())});
}

std::string RenamedFileName(const std::string& wanted) { return WithoutWav(Trimmed(wanted)) + ".wav"; }

// Returns the reason a name is refused, or an empty string when it may be used. The empty test
// comes first because name[0] is read further down.
std::string RenameRefusal(const Take& take, const std::string& wanted) {
  const std::string name = WithoutWav(Trimmed(wanted));
  if (name.empty()) return mt::Tr("Type a name first");
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
    return mt::Tr("A name cannot hold / or \\: it would point into another folder");
  if (name.find("..") != std::string::npos)
    return mt::Tr("A name cannot hold \"..\": it would point out of the folder");
  if (name[0] == '.') return mt::Tr("A name cannot start with a dot: the file would be hidden");
  // As unsigned char, bytes of 0x80 and above are not negative and so do not pass for control
  // characters.
  if (std::any_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
    return mt::Tr("A name cannot hold control characters");
  // Counts bytes, so letters that take several bytes reach the limit sooner.
  if (name.size() > 200) return mt::Tr("The name is too long: keep it shorter");
  const fs::path target = fs::path(take.path).parent_path() / (name + ".wav");
  std::error_code ec;
  // The take's own path is let through, so confirming an unchanged name is not refused as taken.
  if (target != fs::path(take.path) && fs::exists(target, ec))
    return mt::Tr("{0} is taken: pick another name", {name + ".wav"});
  return {};
}

}  // namespace musictoy
