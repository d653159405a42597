#pragma once
// The press handling both kinds of pad share: press and release edges, the hold loop and the held
// look. Only what a toggle pad does on its press edge differs, so the caller passes it in.
#include "app/instruments/button_types.h"
#include "app/instruments/pad_look.h"
#include "app/sound/audio_player.h"
#include "engine/input/input.h"

namespace musictoy {

template <class Pad, class ToggleEdge>
void HandlePadPress(Pad& pad, bool isPress, ToggleEdge&& onToggleEdge) {
  AudioPlayer* player = pad.aScript.Get();
  // A pad without a clip slot was reported once on its first frame; it asks for no sound.
  const bool canSound = player && !pad.noClipSlot;
  if (isPress && !pad.clicked) {
    pad.clicked = true;
    switch (pad.type) {
      case ButtonType::Short:
      case ButtonType::Long:
        // As hard as it was struck: a MIDI note's velocity, full for a touch or a key.
        if (canSound) player->PlaySound(pad.currentClip, mt::Input::CurrentPressVelocity());
        break;
      case ButtonType::LoopHold: break;
      case ButtonType::LoopToggle: onToggleEdge(); break;
    }
  } else if (pad.clicked && !isPress) {
    pad.clicked = false;
  }

  if (pad.type == ButtonType::LoopHold) {
    if (isPress && !pad.playLoopFlag) {
      if (canSound) player->PlayLoopSound(pad.currentClip, 0, pad.loopPostfix);
      pad.playLoopFlag = true;
    } else if (!isPress && pad.playLoopFlag) {
      if (canSound) player->StopLoopSound(pad.loopPostfix);
      pad.playLoopFlag = false;
    }
  }

  if (pad.type == ButtonType::LoopToggle) return;
  if (isPress && !pad.activeButton) {
    pad.activeButton = true;
    ShowPadLook(pad, true);
  } else if (!isPress && pad.activeButton) {
    pad.activeButton = false;
    ShowPadLook(pad, false);
  }
}

// A toggle pad's own loop: stop it if it runs, start it otherwise, with the matching look.
template <class Pad>
void TogglePadLoop(Pad& pad) {
  AudioPlayer* player = pad.aScript.Get();
  const bool canSound = player && !pad.noClipSlot;
  if (pad.playLoopFlag) {
    if (canSound) player->StopLoopSound(pad.loopPostfix);
    pad.playLoopFlag = false;
    ShowPadLook(pad, false);
  } else {
    if (canSound) player->PlayLoopSound(pad.currentClip, 0, pad.loopPostfix);
    pad.playLoopFlag = true;
    ShowPadLook(pad, true);
  }
}

// StopLoopSound of a pad: stop its loop and reset the sprite look. A held pad keeps its material
// until the finger lets go; a pad nobody holds (a toggle, a latched hold) shows its default look.
template <class Pad>
void StopPadLoop(Pad& pad) {
  if (!pad.playLoopFlag) return;
  if (AudioPlayer* player = pad.aScript.Get())
    if (!pad.noClipSlot) player->StopLoopSound(pad.loopPostfix);
  pad.playLoopFlag = false;
  if (pad.activeButton)
    ShowSpriteLook(pad, false);
  else
    ShowPadLook(pad, false);
}

}  // namespace musictoy
