// The note maps of MidiPads: the defaults, and the stored form a learned map is kept in.
#include "app/scenes/midi_pads.h"

#include <gtest/gtest.h>

namespace musictoy {

namespace {

TEST(MidiPadMaps, TheGridStartsBottomLeftAndRisesRightThenUp) {
  const MidiPads::NoteMap map = PadGridNotes(36, 4, 4);
  ASSERT_EQ(map.size(), 16u);
  // Pads are listed row by row from the top: 0 is top-left, 12 bottom-left, 15 bottom-right.
  const std::pair<int, int> cases[] = {{36, 12}, {37, 13}, {39, 15}, {40, 8}, {47, 7}, {48, 0}, {51, 3}};
  for (const auto& [note, pad] : cases) EXPECT_EQ(map.at(note), pad) << note;
  EXPECT_EQ(map.count(35), 0u);
  EXPECT_EQ(map.count(52), 0u);
}

TEST(MidiPadMaps, DrumsGetTheirGeneralMidiNotesByNameAndLoopsNone) {
  const std::vector<std::string> names = {"Crash", "Snare", "LoopGroove", "Kick", "HatClosed", "TomLow"};
  const MidiPads::NoteMap map = GeneralMidiDrumMap(names);
  const MidiPads::NoteMap expected = {{49, 0}, {52, 0}, {55, 0}, {57, 0}, {38, 1}, {40, 1},
                                      {36, 3}, {42, 4}, {44, 4}, {41, 5}, {43, 5}};
  EXPECT_EQ(map, expected);
}

TEST(MidiPadMaps, TheStoredFormReadsBackAndDamagedTextIsRefused) {
  const MidiPads::NoteMap map = {{36, 0}, {60, 9}, {127, 15}};
  EXPECT_EQ(MidiPads::Format(map), "36:0 60:9 127:15");
  MidiPads::NoteMap back;
  ASSERT_TRUE(MidiPads::Parse(MidiPads::Format(map), 16, back));
  EXPECT_EQ(back, map);
  ASSERT_TRUE(MidiPads::Parse("", 16, back));
  EXPECT_TRUE(back.empty());
  for (const char* bad : {"36", "36:", ":1", "36:x", "128:0", "-1:0", "36:16", "36:-1", "36:1junk", "36;1"})
    EXPECT_FALSE(MidiPads::Parse(bad, 16, back)) << bad;
}

}  // namespace

}  // namespace musictoy
