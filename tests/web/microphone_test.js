// The rhythm game's blow mode in the browser: with a microphone that hears bursts of noise (the
// browser's fake capture device playing a WAV this test writes), a held pad sounds; with the
// microphone refused (the browser denies the page's question), the held pad stays silent, the blow
// mode says why and a notice tells what to do. Each runs in a browser of its own, launched with
// the flags of its microphone.
'use strict';
const { chromium } = require('playwright-core');
const fs = require('fs');
const path = require('path');
const { outDir, width, height, check, openPage, audioRuns, scene, pointOf, waitObject, output, dB, noErrors } =
  require('./harness');

const kSilence = 0.001;
const kSound = 0.03;

// Ten seconds of 48 kHz mono 16-bit noise bursts: 400 ms of noise near full scale, 100 ms of silence.
function writeNoiseBursts(file) {
  const rate = 48000, frames = rate * 10;
  const wav = Buffer.alloc(44 + frames * 2);
  wav.write('RIFF', 0, 'ascii');
  wav.writeUInt32LE(36 + frames * 2, 4);
  wav.write('WAVEfmt ', 8, 'ascii');
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20);
  wav.writeUInt16LE(1, 22);
  wav.writeUInt32LE(rate, 24);
  wav.writeUInt32LE(rate * 2, 28);
  wav.writeUInt16LE(2, 32);
  wav.writeUInt16LE(16, 34);
  wav.write('data', 36, 'ascii');
  wav.writeUInt32LE(frames * 2, 40);
  let seed = 1;
  for (let i = 0; i < frames; ++i) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    const loud = i % (rate / 2) < rate * 0.4;
    wav.writeInt16LE(loud ? Math.round(((seed >>> 16) / 65535 * 2 - 1) * 30000) : 0, 44 + i * 2);
  }
  fs.writeFileSync(file, wav);
}

// The blow mode, reached as a player does: the game paused, "Choose a set", free play, "Blow".
async function openBlowMode(page) {
  await page.touchscreen.tap(width / 2, height / 2);
  const audio = await audioRuns(page);
  await page.waitForTimeout(500);
  for (const p of ['Rhythm/Game/BtnPause', 'Rhythm/PauseWindow/Panel/Sets', 'Rhythm/Select/Container0/Next', 'Rhythm/Select/Container1/Blow']) {
    const o = await waitObject(page, p);
    await page.touchscreen.tap(pointOf(o).x, pointOf(o).y);
    await page.waitForTimeout(500);
  }
  await waitObject(page, 'Rhythm/Game/MicMeter/Caption');
  return audio;
}

const text = (objects, p) => {
  const o = objects.get(p);
  const m = o && o.active && /text="([^"]*)"/.exec(o.line);
  return m ? m[1] : null;
};

// Holds the first pad of the set shown for two seconds; the output of its last second and what the
// meter says meanwhile.
async function holdPad(page) {
  const objects = await scene(page);
  const pad = [...objects.entries()].find(([p, o]) => /^Rhythm\/Game\/Mode2d\/\w+\/Slot0\/Pad$/.test(p) && o.active);
  if (!pad) throw new Error('no pad of the blow mode is shown');
  const cdp = await page.context().newCDPSession(page);
  const at = pointOf(pad[1]);
  await output(page, 500);  // the first reading starts the output's history on this screen
  await page.waitForTimeout(600);
  const quietBefore = await output(page, 500);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: at.x, y: at.y, id: 1 }] });
  await page.waitForTimeout(2000);
  const held = await output(page, 1000);
  const shown = await scene(page);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  return {
    quietBefore, held, caption: text(shown, 'Rhythm/Game/MicMeter/Caption'),
    notice: text(shown, 'Rhythm/Game/MicMeter/Notice/Text'), meter: (shown.get('Rhythm/Game/MicMeter') || {}).line,
  };
}

async function withBrowser(args, run) {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless=new', '--no-sandbox', '--enable-unsafe-swiftshader', '--use-fake-device-for-media-stream',
      ...args],
  });
  try {
    await run(browser);
  } finally {
    await browser.close();
  }
}

// The runs launch browsers of their own (the flags are the microphone's); `browser` is the shared one.
async function blowWithMicrophone(browser, url) {
  const wav = path.join(outDir, 'noise-bursts.wav');
  writeNoiseBursts(wav);
  await withBrowser(['--use-fake-ui-for-media-stream', `--use-file-for-fake-audio-capture=${wav}`], async (own) => {
    const { context, page, errors } = await openPage(own, url,
      { viewport: { width, height }, hasTouch: true, permissions: ['microphone'] }, 'blow', ['--scene', 'rhythm']);
    check(await openBlowMode(page), 'blow: the audio context runs after the first tap');
    const r = await holdPad(page);
    check(r.quietBefore.frames > 0 && r.quietBefore.peak < kSilence,
      `blow: silent before the pad is held (peak ${dB(r.quietBefore.peak)} over ${r.quietBefore.frames} frames)`);
    check(r.held.peak > kSound && r.notice === null,
      `blow: a pad held while the microphone hears noise bursts sounds (peak ${dB(r.held.peak)}; the meter: ` +
      `"${r.caption}"; ${(r.meter || '').replace(/.*\[MicInput Sprite\] /, '').replace(/ sprite=.*/, '')})`);
    noErrors(errors, 'blow');
    await context.close();
  });
}

async function blowRefused(browser, url) {
  await withBrowser(['--deny-permission-prompts'], async (own) => {
    const { context, page, errors } = await openPage(own, url, { viewport: { width, height }, hasTouch: true },
      'blow refused', ['--scene', 'rhythm']);
    await openBlowMode(page);
    const r = await holdPad(page);
    await page.locator('#canvas').screenshot({ path: path.join(outDir, 'web-blow-refused.png') });
    check(r.held.frames > 0 && r.held.peak < kSilence,
      `blow refused: the held pad stays silent (peak ${dB(r.held.peak)} over ${r.held.frames} frames)`);
    check(r.caption === 'Blowing is off: the microphone is not allowed' && r.notice !== null,
      `blow refused: the blow mode says why ("${r.caption}") and a notice says what to do ("${r.notice}")`);
    noErrors(errors, 'blow refused');
    await context.close();
  });
}

module.exports = { blowWithMicrophone, blowRefused };
