// What a player meets in the browser, through real input events: a tap on a pad sounds (and the
// screen was silent before), two fingers on two pads sound both, the turntable ignores a drag while
// a second finger is down, a purchase outlives a reload and a closed tab, a saved recording arrives
// as a download, the channel button opens a tab, the canvas follows the screen turning, and the
// launchpad and the DJ console look like the desktop's pictures. The sound is read from the app's
// own output (the probe), the figures of the report are printed along the way.
'use strict';
const fs = require('fs');
const path = require('path');
const {
  outDir, width, height, check, desktopPicture, consoleLines, openPage, openTab, audioRuns, checkLike, scene, pointOf,
  waitObject, output, dB, noErrors, fitted,
} = require('./harness');

// Silence is below -60 dBFS, a sound above -30 dBFS: the pads and the scratches play well above
// that (their loudness targets are near -16 LUFS), an idle screen renders exact zeros.
const kSilence = 0.001;
const kSound = 0.03;

// The desktop's pictures of the two instrument screens (one second in, as the menu's).
const pictures = {};
function makeDesktopPictures() {
  for (const name of ['launchpad', 'dj']) {
    const file = path.join(outDir, `desktop-${name}.png`);
    const script = path.join(outDir, `${name}.script`);
    fs.writeFileSync(script, `load ${name}\nwait 1\nscreenshot ${file}\nquit\n`);
    pictures[name] = desktopPicture(file, script);
  }
}

// Touches through the browser's own touch input (CDP), as a touch screen delivers them.
function touches(page) {
  let cdp = null;
  const send = async (type, points) => {
    if (!cdp) cdp = await page.context().newCDPSession(page);
    await cdp.send('Input.dispatchTouchEvent', {
      type, touchPoints: points.map((p, i) => ({ x: p.x, y: p.y, id: p.id === undefined ? i + 1 : p.id })),
    });
  };
  return {
    start: (points) => send('touchStart', points),
    move: (points) => send('touchMove', points),
    end: () => send('touchEnd', []),
  };
}

// The first tap takes the overlay away (it starts the audio and never reaches the app).
async function start(page, what) {
  await page.touchscreen.tap(width / 2, height / 2);
  check(await audioRuns(page), `${what}: the audio context runs after the first tap`);
}

// Waits until the last `ms` of output are silent (a sound ringing out), at most `timeout` ms.
async function quiet(page, ms = 300, timeout = 8000) {
  const until = Date.now() + timeout;
  let o;
  while ((o = await output(page, ms)).peak >= kSilence && Date.now() < until) await page.waitForTimeout(100);
  return o;
}

// ---- the launchpad: a tap, two fingers, a saved recording ----

async function launchpad(browser, url) {
  const { context, page, errors, network } = await openPage(browser, url,
    { viewport: { width, height }, hasTouch: true }, 'launchpad', ['--scene', 'launchpad'], ['MUSICTOY_LATENCY_LOG=1']);
  const shot = await waitObject(page, 'Launchpad/GameWindow/Grid/Set0_Pad01');
  await start(page, 'launchpad');
  await page.waitForTimeout(1000);

  // A tap on a one-shot pad: silence before it (the screen plays nothing by itself), its sound after.
  const before = await output(page, 500);
  check(before.frames > 0 && before.peak < kSilence,
    `launchpad: silent before the tap (peak ${dB(before.peak)} over ${before.frames} frames, bound ${dB(kSilence)})`);
  const tapLine = consoleLines.length;
  await page.touchscreen.tap(pointOf(shot).x, pointOf(shot).y);
  const tappedAt = Date.now();
  await page.waitForTimeout(300);
  const after = await output(page, 400);
  check(after.peak > kSound, `launchpad: a tap on a pad sounds (peak ${dB(after.peak)}, bound ${dB(kSound)})`);
  // The figures: what came over the network before the sound, and the app's own measure of the tap
  // to its first rendered sample (its latency log, on its wall clock).
  const bytes = network.filter((r) => r.at <= tappedAt).reduce((sum, r) => sum + r.bytes, 0);
  console.log(`figure: bytes transferred before the first sound ${bytes} (${(bytes / 1048576).toFixed(1)} MiB)`);
  const latency = consoleLines.slice(tapLine).map((l) => /Latency: event (\S+) queued \S+ start \S+ rendered (\S+)/.exec(l))
    .find((m) => m);
  if (latency) {
    console.log(`figure: tap -> first rendered sample ${((Number(latency[2]) - Number(latency[1])) * 1000).toFixed(1)} ms ` +
      '(the app\'s latency log)');
  } else {
    console.log('figure: tap -> first rendered sample: the app logged no latency line');
  }

  await twoPads(page);
  await savedRecording(page, url);
  noErrors(errors, 'launchpad');
  await context.close();
}

// Two loop pads held by two fingers at once sound both: the output holds more than either alone,
// and the app counts two fingers down.
async function twoPads(page) {
  const objects = await scene(page);
  const a = pointOf(objects.get('Launchpad/GameWindow/Grid/Set0_Pad09'));
  const b = pointOf(objects.get('Launchpad/GameWindow/Grid/Set0_Pad10'));
  const touch = touches(page);
  const hold = async (points) => {
    await quiet(page);
    await touch.start(points);
    await page.waitForTimeout(1200);
    const o = await output(page, 800);
    const fingers = await page.evaluate(() => Module._musictoy_probe_touch_count());
    await touch.end();
    return { ...o, fingers };
  };
  const alone = [await hold([{ ...a, id: 7 }]), await hold([{ ...b, id: 8 }])];
  const both = await hold([{ ...a, id: 7 }, { ...b, id: 8 }]);
  check(alone.every((o) => o.fingers === 1 && o.rms > kSound / 4) && both.fingers === 2,
    `two pads: each alone sounds with one finger down, both with two (RMS ${dB(alone[0].rms)}, ${dB(alone[1].rms)}; ` +
    `fingers ${alone[0].fingers}, ${alone[1].fingers}, ${both.fingers})`);
  // Two loops that are not the same sound add their energies; one pad's alone would stay near its own.
  const sum = alone[0].rms ** 2 + alone[1].rms ** 2;
  check(both.rms ** 2 > 0.6 * sum && both.rms > 1.15 * Math.max(alone[0].rms, alone[1].rms),
    `two pads: held together, both are heard (RMS ${dB(both.rms)}; the two alone add up to ${dB(Math.sqrt(sum))})`);
}

// The last minute saved: the browser downloads the WAV under the app's name for it, and the page
// keeps a copy in its storage for the recordings screen.
async function savedRecording(page, url) {
  const button = (await scene(page)).get('Launchpad/GameWindow/TopBar/RecorderBar/LastMinute') ||
    [...(await scene(page)).entries()].find(([p, o]) => p.endsWith('RecorderBar/LastMinute') && o.active)[1];
  const rendered = await page.evaluate(() => Module._musictoy_probe_rendered_frames());
  const [download] = await Promise.all([
    page.waitForEvent('download', { timeout: 10000 }),
    page.touchscreen.tap(pointOf(button).x, pointOf(button).y),
  ]);
  const name = download.suggestedFilename();
  const file = path.join(outDir, 'download.wav');
  await download.saveAs(file);
  check(/^[A-Za-z0-9]+_\d\d-\d\d-\d\d_\d\d-\d\d-\d\d(_\d+)?\.wav$/.test(name),
    `download: the saved recording is offered as a download named as the app names it (${name})`);
  const wav = fs.readFileSync(file);
  const header = {
    riff: wav.toString('ascii', 0, 4), wave: wav.toString('ascii', 8, 12), fmt: wav.toString('ascii', 12, 16),
    format: wav.readUInt16LE(20), channels: wav.readUInt16LE(22), rate: wav.readUInt32LE(24),
    bits: wav.readUInt16LE(34), data: wav.toString('ascii', 36, 40), size: wav.readUInt32LE(40),
  };
  const frames = header.size / 4;
  // The last minute holds everything the output has rendered since the screen opened (under a minute).
  check(header.riff === 'RIFF' && header.wave === 'WAVE' && header.format === 1 && header.channels === 2 &&
    header.bits === 16 && header.data === 'data' && wav.length === 44 + header.size &&
    Math.abs(frames - rendered) < header.rate * 0.5,
  `download: a 16-bit stereo WAV of ${(frames / header.rate).toFixed(2)} s at ${header.rate} Hz, ` +
    `${wav.length} bytes (the output had rendered ${(rendered / header.rate).toFixed(2)} s)`);
  // Kept in the page's files and, after a reload, still there for "play".
  const find = (name) => page.evaluate((name) => {
    const walk = (dir) => {
      for (const entry of FS.readdir(dir)) {
        if (entry === '.' || entry === '..') continue;
        const p = dir + '/' + entry;
        if (FS.isDir(FS.stat(p).mode)) {
          const found = walk(p);
          if (found) return found;
        } else if (entry === name) {
          return { path: p, size: FS.stat(p).size };
        }
      }
      return null;
    };
    return walk('/home/web_user');
  }, name);
  await page.waitForTimeout(500);
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.musictoyFirstFrame !== undefined, null, { timeout: 60000 });
  const kept = await find(name);
  check(kept !== null && kept.size === wav.length,
    `download: the recording is kept in the browser's storage across a reload (${kept ? kept.path : 'missing'})`);
}

// ---- the DJ console: one finger scratches, a second finger down stops the disc taking any ----

async function turntable(browser, url) {
  const { context, page, errors } = await openPage(browser, url, { viewport: { width, height }, hasTouch: true },
    'dj', ['--scene', 'dj']);
  const disc = pointOf(await waitObject(page, 'DJ/Console/Deck/Disc'));
  // An empty place beside the deck, where a finger touches nothing.
  const aside = { x: 700, y: 100 };
  await start(page, 'dj');
  await page.waitForTimeout(1000);
  const touch = touches(page);
  // A finger drags down across the disc's right side (a scratch), with or without another finger down.
  const drag = async (otherFinger) => {
    await quiet(page);
    const other = otherFinger ? [{ ...aside, id: 1 }] : [];
    if (otherFinger) {
      await touch.start(other);
      await page.waitForTimeout(200);
    }
    const at = (i) => ({ x: disc.x + 100, y: disc.y - 120 + i * 12, id: 2 });
    await touch.start([...other, at(0)]);
    for (let i = 1; i <= 20; ++i) {
      await page.waitForTimeout(30);
      await touch.move([...other, at(i)]);
    }
    const o = await output(page, 1000);
    await touch.end();
    return o;
  };
  const two = await drag(true);
  const one = await drag(false);
  check(one.peak > kSound, `turntable: a one-finger drag on the disc scratches (peak ${dB(one.peak)})`);
  check(two.frames > 0 && two.peak < kSilence, `turntable: the same drag while a second finger is down is not ` +
    `handled (peak ${dB(two.peak)} over ${two.frames} frames, bound ${dB(kSilence)})`);
  noErrors(errors, 'dj');
  await context.close();
}

// ---- the shop: a purchase outlives a reload and a closed tab ----

async function purchase(browser, url) {
  const context = await browser.newContext({ viewport: { width, height }, hasTouch: true, deviceScaleFactor: 1,
    locale: 'en-US' });
  let { page, errors } = await openTab(context, url, 'shop');
  await start(page, 'shop');
  const tapObject = async (p) => {
    const o = await waitObject(page, p);
    await page.touchscreen.tap(pointOf(o).x, pointOf(o).y);
  };
  const label = async (p) => {
    const o = (await scene(page)).get(p);
    const m = o && /text="([^"]*)"/.exec(o.line);
    return m ? m[1] : null;
  };
  const coins = 'Menu/TopBar/Balance/Value/Amount', owned = 'Menu/Shop/Window/Panel/Entries/ExtraLife/Quantity';
  const state = async () => {
    await tapObject('Menu/TopBar/ShopButton');
    await waitObject(page, owned);
    await page.waitForTimeout(300);
    const s = { coins: await label(coins), owned: await label(owned) };
    await tapObject('Menu/Shop/Window/Panel/Close');
    await page.waitForTimeout(500);
    return s;
  };
  const first = await state();
  await tapObject('Menu/TopBar/ShopButton');
  await tapObject('Menu/Shop/Window/Panel/Entries/ExtraLife/Buy');
  await tapObject('Menu/Shop/Dialog/Panel/Yes');
  await page.waitForTimeout(300);
  const bought = { coins: await label(coins), owned: await label(owned) };
  check(Number(bought.coins) === Number(first.coins) - 200 && Number(bought.owned) === Number(first.owned) + 1,
    `shop: a purchase by taps takes its price (coins ${first.coins} -> ${bought.coins}, extra lives ` +
    `${first.owned} -> ${bought.owned})`);
  // The tab goes at once: only the copy made after the commit can have kept it.
  await page.close();
  noErrors(errors, 'shop');
  ({ page, errors } = await openTab(context, url, 'shop, new tab'));
  await start(page, 'shop, new tab');
  const reopened = await state();
  check(reopened.coins === bought.coins && reopened.owned === bought.owned,
    `shop: a tab opened after the buying one was closed has the coins and the item (${reopened.coins}, ` +
    `${reopened.owned})`);
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.musictoyFirstFrame !== undefined, null, { timeout: 60000 });
  await start(page, 'shop, reloaded');
  const reloaded = await state();
  check(reloaded.coins === bought.coins && reloaded.owned === bought.owned,
    `shop: and so has the page after a reload (${reloaded.coins}, ${reloaded.owned})`);
  noErrors(errors, 'shop, new tab');
  await context.close();
}

// ---- the channel button opens its link in a tab of its own ----

async function channel(browser, url) {
  const link = url + 'channel-page?from=musictoy';
  const { context, page, errors } = await openPage(browser, url, { viewport: { width, height } }, 'channel', [],
    ['MUSICTOY_CHANNEL_URL=' + link, 'MUSICTOY_CHANNEL_URL_RU=' + link]);
  await page.mouse.click(width / 2, height / 2);
  const button = pointOf(await waitObject(page, 'Menu/Channel'));
  const [popup] = await Promise.all([
    page.waitForEvent('popup', { timeout: 10000 }),
    page.mouse.click(button.x, button.y),
  ]);
  check(popup.url() === link, `channel: the button opens the channel's address in a new tab (${popup.url()})`);
  noErrors(errors, 'channel');
  await context.close();
}

// ---- the canvas follows the screen turning ----

async function rotation(browser, url) {
  const shapes = [[390, 844], [844, 390], [390, 844]];
  const { context, page, errors } = await openPage(browser, url,
    { viewport: { width: shapes[0][0], height: shapes[0][1] }, isMobile: true, hasTouch: true }, 'rotation');
  await page.touchscreen.tap(shapes[0][0] / 2, shapes[0][1] / 2);
  for (const [w, h] of shapes) {
    await page.setViewportSize({ width: w, height: h });
    await page.waitForTimeout(1000);
    const canvas = await page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
    const f = await fitted(page, w, h);
    check(canvas[0] === w && canvas[1] === h && f.outside < 16 && f.inside > 128,
      `rotation to ${w}x${h}: the canvas takes the screen (${canvas.join('x')}) and the picture fills its fitting ` +
      `rectangle ${f.rect.join(',')} (brightest channel ${f.inside} inside, ${f.outside} outside)`);
  }
  noErrors(errors, 'rotation');
  await context.close();
}

// ---- the instrument screens look like the desktop's, and what the tab costs at rest ----

// The renderer's busy time over `seconds`, from the browser's own task clock.
async function busy(page, seconds) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const metric = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const from = await metric();
  await page.waitForTimeout(seconds * 1000);
  return (await metric()) - from;
}

async function screens(browser, url) {
  // The DJ console's record turns by itself from the moment the screen opens: its angle in a picture
  // is the moment's, so the record is left out of that comparison.
  for (const [name, other, moving] of [['launchpad', 'dj', []], ['dj', 'launchpad', ['DJ/Console/Deck/Disc']]]) {
    const { context, page, errors } = await openPage(browser, url, { viewport: { width, height } }, name,
      ['--scene', name]);
    const objects = await scene(page);
    const mask = moving.map((p) => objects.get(p).rect).map(([x, y, w, h]) => [x, height - y - h, w, h]);
    await page.mouse.click(width / 2, height / 2);
    await page.waitForTimeout(1500);
    const web = await page.locator('#canvas').screenshot({ path: path.join(outDir, `web-${name}.png`) });
    await checkLike(page, web, pictures[name], pictures[other], name, mask);
    noErrors(errors, name);
    await context.close();
  }
  for (const name of ['menu', 'launchpad']) {
    const { context, page } = await openPage(browser, url, { viewport: { width, height } }, `${name} at rest`,
      ['--scene', name]);
    await page.mouse.click(width / 2, height / 2);
    await page.waitForTimeout(2000);
    const seconds = 10, spent = await busy(page, seconds);
    console.log(`figure: ${name} at rest, the tab's main thread busy ${(spent * 1000).toFixed(0)} ms of ` +
      `${seconds * 1000} ms (${(spent / seconds * 100).toFixed(1)}% of a core, CDP TaskDuration)`);
    await context.close();
  }
}

module.exports = { makeDesktopPictures, launchpad, turntable, purchase, channel, rotation, screens };
