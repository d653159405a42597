#pragma once
// A tiny screen for pad tests: a sound folder of constant clips, the headless output, an
// AudioPlayer with its voices, and helpers to read what the output holds.
#include <gtest/gtest.h>

#include <string>

#include "../support/sound_folder.h"
#include "app/sound/audio_player.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/player_prefs.h"

namespace musictoy {

namespace apptest {

constexpr double kFrame = 1.0 / 60.0;
constexpr int kFrameSamples = 800;  // 48000 / 60

struct InstrumentFixture : ::testing::Test {
  SoundFolder folder;
  HeadlessAudio audio;
  mt::Engine engine;
  mt::LogCapture log;
  AudioPlayer* player = nullptr;

  InstrumentFixture() {
    // Distinct levels, so a sum of overlapping sounds tells which played.
    folder.Add("s0", 0.10f, 48000);
    folder.Add("s1", 0.02f, 48000);
    folder.Add("l0", 0.04f, 4800);
    folder.Add("l1", 0.008f, 4800);
    folder.Add("l2", 0.003f, 4800);
    folder.Add("l3", 0.0015f, 4800);
    mt::Resources::ClearCache();
    mt::Log::SetConsoleEnabled(false);
  }
  ~InstrumentFixture() override { mt::Log::SetConsoleEnabled(true); }

  // The sound service of the screen; call inside the build scope.
  void AddPlayer(mt::GameObject* root) {
    mt::GameObject* s = mt::GameObject::Create("Sound", root);
    player = s->AddComponent<AudioPlayer>();
    auto* one = mt::GameObject::Create("OneShot", s)->AddComponent<mt::AudioSource>();
    auto* loop = mt::GameObject::Create("Loop", s)->AddComponent<mt::AudioSource>();
    player->oneShotSoundsSource = one;
    player->loopSoundSource = loop;
    player->sources = {one, loop};
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Step(kFrame);
  }
  // The level of the output in the middle of the most recent frame.
  static float LastFrameLevel() {
    int64_t frames = mt::AudioEngine::SamplesRendered();
    return HeadlessAudio::Left(frames - kFrameSamples / 2);
  }
  std::vector<std::string> LoopNames() const {
    std::vector<std::string> out;
    for (auto& [postfix, obj] : player->loopObjectsList) out.push_back(postfix);
    return out;
  }
};

}  // namespace apptest

}  // namespace musictoy
