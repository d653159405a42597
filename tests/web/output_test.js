// The page's sound output and MIDI: the AudioWorklet processor on a ring of known samples, the
// output at rest (no underruns), SDL's script processor where the browser has no AudioWorklet, a
// Web MIDI controller (a stub) playing a pad and bringing the MIDI learn toggle, a take of what
// you hear, and how soon a key is heard through either output, with the tab's CPU at rest.
'use strict';
const fs = require('fs');
const path = require('path');
const {
  outDir, width, height, check, consoleLines, openPage, audioRuns, compare,
} = require('./harness');

function loadAverage() {
  return fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
}

// CPU seconds (user and system) so far of the browser's renderer processes and of its audio
// service, among the descendants of the browser's own process.
function browserCpu(browserPid) {
  const procs = new Map();
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      procs.set(Number(pid), { ppid: Number(f[1]), ticks: Number(f[11]) + Number(f[12]),
        cmd: fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8') });
    } catch (e) {
      // gone meanwhile
    }
  }
  const ours = (pid) => {
    for (let p = pid, n = 0; p > 1 && n < 16; p = procs.get(p) ? procs.get(p).ppid : 0, n++) if (p === browserPid) return true;
    return false;
  };
  const hz = 100;
  let renderer = 0, audio = 0;
  for (const [pid, p] of procs) {
    if (!ours(pid)) continue;
    if (p.cmd.includes('--type=renderer')) renderer += p.ticks / hz;
    else if (p.cmd.includes('AudioService') || p.cmd.includes('audio.mojom')) audio += p.ticks / hz;
  }
  return { renderer, audio };
}

// The browser playwright started: this script's child running chromium.
function childBrowserPid() {
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === process.pid && fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('chrom')) return Number(pid);
    } catch (e) {
      // gone meanwhile
    }
  }
  return 0;
}

// A fake Web MIDI with one input; musictoyMidiStub(bytes) delivers a message from it.
function midiStub() {
  const input = { id: 'stub-1', name: 'Stub Pads', manufacturer: 'test', type: 'input', state: 'connected',
    connection: 'open', onmidimessage: null };
  const access = { inputs: new Map([[input.id, input]]), outputs: new Map(), sysexEnabled: false, onstatechange: null };
  Object.defineProperty(navigator, 'requestMIDIAccess', { configurable: true, value: () => Promise.resolve(access) });
  window.musictoyMidiStub = (bytes) => {
    if (!input.onmidimessage) return false;
    input.onmidimessage({ data: new Uint8Array(bytes), timeStamp: performance.now() });
    return true;
  };
}
function noMidi() {
  delete Navigator.prototype.requestMIDIAccess;
}
function noAudioWorklet() {
  delete window.AudioWorkletNode;
}

// The worklet output's ring: frames written and read, underruns, the mix's lowest lead over the
// worklet in the last window (frames), and the loudest sample it holds.
function ringState(page) {
  return page.evaluate(() => {
    const o = Module.musictoyOutput;
    if (!o) return null;
    const h = o.header();
    const samples = new Float32Array(wasmMemory.buffer, h.byteOffset + 32, h[3] * 2);
    let loudest = 0;
    for (let i = 0; i < samples.length; i++) loudest = Math.max(loudest, Math.abs(samples[i]));
    return { written: h[0], read: h[1], underruns: h[2], lead: h[5], loudest, rate: o.context.sampleRate,
      base: o.context.baseLatency, outputLatency: o.context.outputLatency, node: !!o.node };
  });
}

function consoleHas(label, text) {
  return consoleLines.some((l) => l.startsWith(label + ' ') && l.includes(text));
}

// Waits up to `ms` for `probe` to give something true.
async function until(probe, ms) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await probe();
    if (v || Date.now() > end) return v;
    await new Promise((r) => setTimeout(r, 50));
  }
}

// The launchpad with the stub controller: the AudioWorklet output plays, the controller's note
// sounds a pad (a timed play on the latency log, and sound through the ring), the MIDI learn
// toggle is offered, and at rest the output neither underruns nor stops. Then the same screen
// without Web MIDI: no toggle.
async function outputAndMidi(browser, url, browserPid) {
  const pictures = {};
  {
    const label = 'midi';
    const { context, page, errors } = await openPage(browser, url, { viewport: { width, height } }, label,
      [], [], { query: '&latency', initScript: midiStub });
    await page.mouse.click(20, height - 20);  // the first click starts the sound
    await toLaunchpad(page);
    check(await audioRuns(page), 'worklet: the audio context runs after the first click');
    check(consoleHas(label, "Sound output: the page's AudioWorklet"), 'worklet: the app plays through the AudioWorklet output');
    const started = await until(async () => { const r = await ringState(page); return r && r.node && r.read > 0 ? r : null; }, 5000);
    check(!!started, `worklet: the processor takes blocks from the ring (${started ? started.read : 0} frames)`);
    check(consoleHas(label, "MIDI: reading 'Stub Pads'"), 'midi: the stub controller is read');
    await page.waitForTimeout(1500);
    if (!started) {
      await context.close();
      return;
    }
    pictures.midi = await page.locator('#canvas').screenshot({ path: path.join(outDir, 'web-launchpad-midi.png') });

    // At rest: 10 s with nothing pressed.
    const load = loadAverage();
    const cpu0 = browserCpu(browserPid);
    const rest0 = await ringState(page);
    await page.waitForTimeout(10000);
    const rest1 = await ringState(page);
    const cpu1 = browserCpu(browserPid);
    const played = (rest1.read - rest0.read) | 0;
    console.log(`worklet at rest, 10 s: ${rest1.rate} Hz, blocks of 128 frames; ${played} frames played, ` +
      `${rest1.underruns - rest0.underruns} underruns (${rest1.underruns} since the start); the mix leads the ` +
      `worklet by at least ${rest1.lead} frames (${(rest1.lead / rest1.rate * 1000).toFixed(1)} ms); context base ` +
      `latency ${(rest1.base * 1000).toFixed(1)} ms, output latency ${(rest1.outputLatency * 1000).toFixed(1)} ms; ` +
      `CPU renderer ${(cpu1.renderer - cpu0.renderer).toFixed(2)} s, audio service ${(cpu1.audio - cpu0.audio).toFixed(2)} s ` +
      `(load average ${load})`);
    check(played > 0.9 * 10 * rest1.rate, `worklet: the output plays on at rest (${played} frames in 10 s)`);
    check(rest1.underruns - rest0.underruns === 0, `worklet: no underruns at rest (${rest1.underruns - rest0.underruns})`);
    check(rest1.loudest < 1e-3, `worklet: the ring holds silence at rest (loudest sample ${rest1.loudest.toExponential(2)})`);

    // The controller's note for the first pad (36) sounds it.
    const plays = consoleLines.filter((l) => l.startsWith(label + ' ') && l.includes('Latency: event')).length;
    const sent = await page.evaluate(() => window.musictoyMidiStub([0x90, 36, 110]));
    const heard = await until(async () => {
      const r = await ringState(page);
      return r.loudest > 0.01 ? r : null;
    }, 2000);
    await page.evaluate(() => window.musictoyMidiStub([0x80, 36, 0]));
    const timed = () => consoleLines.filter((l) => l.startsWith(label + ' ') && l.includes('Latency: event')).length;
    const after = await until(() => (timed() > plays ? timed() : 0), 2000) || plays;
    check(sent && after > plays, `midi: a note-on starts a pad's play (${after - plays} timed play(s) logged)`);
    check(!!heard, `midi: the pad is heard through the worklet (loudest sample ${heard ? heard.loudest.toFixed(3) : 'none'})`);
    // The recorder takes what is heard from the mixing thread: a take of a few presses, recorded from
    // what is heard and saved with the recorder bar, is not silent.
    await page.mouse.click(33, 150);  // the recorder bar's source: from the microphone to what is heard
    await page.waitForTimeout(300);
    await page.mouse.click(79, 150);  // record
    await page.waitForTimeout(300);
    for (let i = 0; i < 3; i++) {
      await page.keyboard.press('1');
      await page.waitForTimeout(300);
    }
    await page.mouse.click(79, 150);  // stop
    await page.waitForTimeout(500);
    await page.mouse.click(175, 150);  // save
    await page.waitForTimeout(1500);
    const take = await until(() => page.evaluate(() => {
      const found = [];
      const walk = (dir) => {
        for (const name of FS.readdir(dir)) {
          if (name === '.' || name === '..') continue;
          const p = dir + '/' + name;
          if (FS.isDir(FS.stat(p).mode)) walk(p);
          else if (name.toLowerCase().endsWith('.wav')) found.push(p);
        }
      };
      walk('/home/web_user');
      if (!found.length) return null;
      const bytes = FS.readFile(found[0]);
      const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
      let at = 12, bits = 0, format = 0, peak = 0, frames = 0, channels = 0;
      while (at + 8 <= bytes.length) {
        const id = String.fromCharCode(...bytes.subarray(at, at + 4));
        const size = view.getUint32(at + 4, true);
        if (id === 'fmt ') {
          format = view.getUint16(at + 8, true);
          channels = view.getUint16(at + 10, true);
          bits = view.getUint16(at + 22, true);
        } else if (id === 'data') {
          const step = bits / 8;
          for (let i = at + 8; i + step <= Math.min(bytes.length, at + 8 + size); i += step) {
            const v = format === 3 ? view.getFloat32(i, true) : bits === 16 ? view.getInt16(i, true) / 32768 :
              bits === 24 ? ((view.getInt8(i + 2) << 16) | (view.getUint8(i + 1) << 8) | view.getUint8(i)) / 8388608 : 0;
            peak = Math.max(peak, Math.abs(v));
          }
          frames = size / step / Math.max(1, channels);
        }
        at += 8 + size + (size & 1);
      }
      return { path: found[0], peak, frames, bits };
    }), 5000);
    check(!!take && take.peak > 0.01, `worklet: a take recorded on the launchpad holds the presses ` +
      `(${take ? `${take.path}, ${take.frames} frames of ${take.bits} bits, peak ${take.peak.toFixed(3)}` : 'no take'})`);
    check(errors.length === 0, `${label}: no page errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
    await context.close();
  }
  {
    const label = 'nomidi';
    const { context, page, errors } = await openPage(browser, url, { viewport: { width, height } }, label,
      [], [], { initScript: noMidi });
    await page.mouse.click(20, height - 20);
    await toLaunchpad(page);
    await page.waitForTimeout(1500);
    pictures.none = await page.locator('#canvas').screenshot({ path: path.join(outDir, 'web-launchpad-nomidi.png') });
    check(consoleHas(label, 'MIDI: this browser has no Web MIDI'), 'nomidi: the app finds no Web MIDI');
    check(errors.length === 0, `${label}: no page errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
    const { box } = await compare(page, pictures.midi, pictures.none);
    console.log(`launchpad with and without MIDI: ${box.count} pixels differ, in ${JSON.stringify(box)}`);
    check(box.count > 500 && box.x0 >= kToggleArea.x0 && box.x1 <= kToggleArea.x1 && box.y1 <= kToggleArea.y1,
      `midi: the MIDI learn toggle is offered with Web MIDI and hidden without it (the pictures differ in ` +
      `${box.count} pixels, x ${box.x0}..${box.x1}, y ${box.y0}..${box.y1})`);
    await context.close();
  }
}

// The worklet's processor alone (web/audio_worklet.js), in an offline context, on a ring the test
// fills: three blocks of known samples followed by stale ones in the ring's room play as three
// blocks of those samples, left and right in order, then silence, never the stale samples, with one
// underrun counted for each silent quantum; a ring that never got a block plays silence and counts
// none (the output has not started).
async function workletProcessor(browser, url) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url + 'no-page-here');  // any page of the server is cross-origin isolated
  const r = await page.evaluate(async (base) => {
    async function run(blocks) {
      const capacity = 1024, ring = 64, quanta = 8;
      const memory = new WebAssembly.Memory({ initial: 1, maximum: 1, shared: true });
      const header = new Int32Array(memory.buffer, ring, 8);
      const samples = new Float32Array(memory.buffer, ring + 32, capacity * 2);
      samples.fill(0.777);  // stale
      for (let i = 0; i < blocks * 128; i++) {
        samples[2 * i] = (i + 1) / 1024;
        samples[2 * i + 1] = -(i + 1) / 1024;
      }
      header[0] = blocks * 128;
      header[3] = capacity;
      const ctx = new OfflineAudioContext({ numberOfChannels: 2, length: quanta * 128, sampleRate: 48000 });
      await ctx.audioWorklet.addModule(base + 'audio_worklet.js');
      const node = new AudioWorkletNode(ctx, 'musictoy-output', { numberOfInputs: 0, numberOfOutputs: 1,
        outputChannelCount: [2], processorOptions: { memory, ring, capacity } });
      node.connect(ctx.destination);
      const out = await ctx.startRendering();
      const left = out.getChannelData(0), right = out.getChannelData(1);
      let inOrder = true, silent = true;
      for (let i = 0; i < left.length; i++) {
        const want = i < blocks * 128 ? (i + 1) / 1024 : 0;
        if (i < blocks * 128) inOrder = inOrder && left[i] === Math.fround(want) && right[i] === Math.fround(-want);
        else silent = silent && left[i] === 0 && right[i] === 0;
      }
      return { inOrder, silent, underruns: header[2], read: header[1] };
    }
    return { three: await run(3), none: await run(0) };
  }, url);
  check(r.three.inOrder && r.three.read === 384, `worklet processor: a ring's blocks play in order, left and right ` +
    `(${r.three.read} frames read)`);
  check(r.three.silent && r.three.underruns === 5, `worklet processor: an emptied ring plays silence, not its stale ` +
    `samples, and counts each silent quantum (${r.three.underruns} underruns for 5)`);
  check(r.none.silent && r.none.underruns === 0, `worklet processor: a ring that never got a block plays silence and ` +
    `counts no underrun (${r.none.underruns})`);
  check(errors.length === 0, `worklet processor: no page errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
  await context.close();
}

// From the menu to the launchpad by mouse, as a player goes: "Choose a set", then "Play".
async function toLaunchpad(page) {
  await page.waitForTimeout(1000);
  await page.mouse.click(640, 480);
  await page.waitForTimeout(1000);
  await page.mouse.click(640, 480);
}

// Without AudioWorklet (the processor's interface taken away before the page loads) the app plays
// through SDL's script processor.
async function sdlFallback(browser, url) {
  const label = 'sdl';
  const { context, page, errors } = await openPage(browser, url, { viewport: { width, height } }, label,
    [], [], { initScript: noAudioWorklet });
  await page.mouse.click(width / 2, height / 2);
  check(await audioRuns(page), 'fallback: without AudioWorklet the audio context runs after the first click');
  const kind = await page.evaluate(() => [!!Module.musictoyOutput, !!(Module.SDL2 && Module.SDL2.audioContext)]);
  check(consoleHas(label, "Sound output: SDL's script processor") && !kind[0] && kind[1],
    `fallback: without AudioWorklet the app plays through SDL's output (worklet output: ${kind[0]}, SDL's: ${kind[1]})`);
  check(errors.length === 0, `${label}: no page errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
  await context.close();
}

// Where the launchpad's MIDI learn toggle sits (the right end of the top bar, window pixels).
const kToggleArea = { x0: 1000, x1: 1280, y1: 120 };

// Key to first rendered sample, from the app's latency log (the output clock's time of the press's
// first sample less the key's event time), over kPresses presses of a pad's key on the launchpad,
// through one output, and the tab's CPU at rest on it. Printed, not asserted.
const kPresses = 30;
async function pressFigures(browser, url, browserPid, output) {
  const label = `presses-${output}`;
  const { context, page, errors } = await openPage(browser, url, { viewport: { width, height } }, label,
    ['--scene', 'launchpad'], [], { query: `&latency&output=${output}` });
  await page.mouse.click(20, height - 20);
  await audioRuns(page);
  await page.waitForTimeout(2000);
  // The tab at rest on this output, for comparison.
  const restLoad = loadAverage();
  const cpu0 = browserCpu(browserPid);
  await page.waitForTimeout(5000);
  const cpu1 = browserCpu(browserPid);
  console.log(`${output} output at rest, 5 s: CPU renderer ${(cpu1.renderer - cpu0.renderer).toFixed(2)} s, audio ` +
    `service ${(cpu1.audio - cpu0.audio).toFixed(2)} s (load average ${restLoad})`);
  const before = await ringState(page);
  const first = consoleLines.length;
  const load = loadAverage();
  for (let i = 0; i < kPresses; i++) {
    await page.keyboard.press('1');
    await page.waitForTimeout(250);
  }
  await page.waitForTimeout(1000);
  const after = await ringState(page);
  const ms = [];
  let late = 0;
  for (const line of consoleLines.slice(first)) {
    if (!line.startsWith(label + ' ')) continue;
    const m = /Latency: event ([\d.]+) queued [\d.]+ start -?\d+ rendered ([\d.]+) late (\d)/.exec(line);
    if (!m) continue;
    ms.push((Number(m[2]) - Number(m[1])) * 1000);
    late += Number(m[3]);
  }
  ms.sort((x, y) => x - y);
  const at = (q) => ms[Math.min(ms.length - 1, Math.floor(q * ms.length))];
  const rate = await page.evaluate(() => (Module.musictoyOutput ? Module.musictoyOutput.context.sampleRate :
    Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.sampleRate : 0));
  const block = await page.evaluate(() => (Module.musictoyOutput ? 128 :
    Module.SDL2 && Module.SDL2.audio && Module.SDL2.audio.scriptProcessorNode ? Module.SDL2.audio.scriptProcessorNode.bufferSize : 0));
  console.log(`key -> first rendered sample, ${output} output (${rate} Hz, blocks of ${block}): ${ms.length} of ` +
    `${kPresses} presses, median ${ms.length ? at(0.5).toFixed(1) : '-'} ms, p95 ${ms.length ? at(0.95).toFixed(1) : '-'} ms, ` +
    `max ${ms.length ? ms[ms.length - 1].toFixed(1) : '-'} ms, ${late} late` +
    (after ? `, ${after.underruns - before.underruns} underruns while pressing` : '') + ` (load average ${load})`);
  check(block === (output === 'worklet' ? 128 : 1024), `${output}: the page plays through the output asked for ` +
    `(blocks of ${block})`);
  check(ms.length >= kPresses * 0.9, `${output}: the presses are on the latency log (${ms.length} of ${kPresses})`);
  check(errors.length === 0, `${label}: no page errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
  await context.close();
}


module.exports = { childBrowserPid, workletProcessor, outputAndMidi, sdlFallback, pressFigures };
