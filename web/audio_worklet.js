// The page's sound output: plays the blocks the app's mixing thread puts into a ring in the app's
// memory (engine/audio/worklet_audio_device.cpp), one 128-frame block for every render quantum.
// The ring's header, as 32-bit words: 0 frames written, 1 frames read (this side's), 2 underruns,
// 3 capacity in frames (a power of two), then the interleaved stereo samples from byte 32.
// A quantum that finds no whole block plays silence and counts an underrun once the first block has
// been played. process() allocates nothing: the views are made once.
'use strict';

class MusictoyOutput extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const o = options.processorOptions;
    this.header = new Int32Array(o.memory.buffer, o.ring, 8);
    this.samples = new Float32Array(o.memory.buffer, o.ring + 32, o.capacity * 2);
    this.mask = o.capacity - 1;
    this.playing = false;
  }

  process(inputs, outputs) {
    const channels = outputs[0];
    const left = channels[0];
    const right = channels.length > 1 ? channels[1] : null;
    const frames = left.length;
    const header = this.header;
    const read = Atomics.load(header, 1);
    if (((Atomics.load(header, 0) - read) | 0) < frames) {
      left.fill(0);
      if (right) right.fill(0);
      if (this.playing) Atomics.add(header, 2, 1);
      return true;
    }
    this.playing = true;
    const samples = this.samples, mask = this.mask;
    for (let i = 0; i < frames; ++i) {
      const at = ((read + i) & mask) * 2;
      left[i] = samples[at];
      if (right) right[i] = samples[at + 1];
    }
    Atomics.store(header, 1, (read + frames) | 0);
    return true;
  }
}

registerProcessor('musictoy-output', MusictoyOutput);
