// The web build in real headless Chromium: the page loads, the first click or tap takes the start
// overlay away and starts the audio, the menu (by mouse) and the set chooser (opened by a tap on
// a touch screen) look like the desktop's headless pictures of the same screens, a window of
// another shape letterboxes the picture, a Russian browser gets the Russian texts, the sound pack
// comes screen by screen (the menu and the launchpad within a byte budget, the drum kit's and the
// DJ console's clips once their menu card has been shown a while, or when the screen opens, and
// their pads sound), and the page reports no errors.
// Run by `scripts/web --check`, which gives:
//   MUSICTOY_PAGE_DIR     the page folder (index.html, app.js, app.wasm, app.data, Sounds/)
//   MUSICTOY_DESKTOP_APP  the desktop build's musictoy (for the reference picture)
//   MUSICTOY_WEB_OUT      where the pictures are written
'use strict';
const { chromium } = require('playwright-core');
const fs = require('fs');
const path = require('path');
const {
  pageDir, outDir, width, height, check, failures, serve, desktopPicture, writeConsole, openPage, audioRuns,
  checkLike, noErrors, pageAddress, fitted, kAppArguments, consoleLines, compare, output: probeOutput, scene,
} = require('./harness');
const player = require('./player_test');
const output = require('./output_test');
const microphone = require('./microphone_test');

// The desktop's pictures of the two screens the page is shown on.
const desktopPictures = {};
function makeDesktopPictures() {
  desktopPictures.menu = desktopPicture(path.join(outDir, 'desktop-menu.png'));
  const sets = path.join(outDir, 'desktop-sets.png');
  const script = path.join(outDir, 'sets.script');
  // The script's canvas pixels count from the bottom: "Choose a set" is at 640, 240 there.
  fs.writeFileSync(script, `wait 1\ntap 640 240\nwait 2\nscreenshot ${sets}\nquit\n`);
  desktopPictures.sets = desktopPicture(sets, script);
  desktopPictures.menuRu = desktopPicture(path.join(outDir, 'desktop-menu-ru.png'), null, 'ru');
}

// The menu with a mouse: the overlay, the first click, the audio, the picture.
async function menuWithMouse(browser, url) {
  const { context, page, errors } = await openPage(browser, url, { viewport: { width, height } }, 'mouse');
  check(await page.isVisible('#start'), 'the start overlay is shown before the first touch');
  await page.mouse.click(width / 2, height / 2);
  check(await audioRuns(page), 'the audio context runs after the first click');
  check(!(await page.isVisible('#start')), 'the first click takes the overlay away');
  // The menu has had its first second (as the desktop picture), then some.
  await page.waitForTimeout(1500);
  const web = await page.locator('#canvas').screenshot({ path: path.join(outDir, 'web-menu.png') });
  const size = await page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
  check(size[0] === width && size[1] === height, `the canvas fills the window (${size[0]}x${size[1]})`);
  await checkLike(page, web, desktopPictures.menu, desktopPictures.sets, 'menu');
  noErrors(errors, 'mouse');

  // The home folder outlives a reload: a file put there, and the app's preference store.
  const home = '/home/web_user';
  await page.evaluate((home) => FS.writeFile(home + '/kept.txt', 'kept'), home);
  const saved = await page.evaluate(() => Module.saveHome());
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.musictoyFirstFrame !== undefined, null, { timeout: 60000 });
  const kept = await page.evaluate((home) => {
    const exists = (p) => FS.analyzePath(p).exists;
    return { marker: exists(home + '/kept.txt') ? FS.readFile(home + '/kept.txt', { encoding: 'utf8' }) : null,
      prefs: exists(home + '/.local/share/musictoy/prefs.sqlite') };
  }, home);
  check(saved && kept.marker === 'kept' && kept.prefs,
    `the home folder is kept across a reload (saved: ${saved}, file: ${kept.marker}, preferences: ${kept.prefs})`);
  await context.close();
}

// A touch screen: the first tap starts the audio, a tap on "Choose a set" opens the set chooser,
// as the same taps do on the desktop.
async function setsWithTouch(browser, url) {
  const { context, page, errors } = await openPage(browser, url, { viewport: { width, height }, hasTouch: true },
    'touch');
  await page.touchscreen.tap(width / 2, height / 2);
  check(await audioRuns(page), 'the audio context runs after the first tap');
  await page.waitForTimeout(1000);
  await page.touchscreen.tap(640, 480);  // "Choose a set" (the window is the canvas, y down)
  await page.waitForTimeout(2000);
  const web = await page.locator('#canvas').screenshot({ path: path.join(outDir, 'web-sets.png') });
  await checkLike(page, web, desktopPictures.sets, desktopPictures.menu, 'set chooser after a tap');
  noErrors(errors, 'touch');
  await context.close();
}

// A window of another shape: the canvas takes all of it, the app's picture keeps its proportions
// in the middle and the bands above and below stay dark.
async function letterboxed(browser, url) {
  const w = 1000, h = 800;
  const { context, page, errors } = await openPage(browser, url, { viewport: { width: w, height: h } }, 'tall');
  await page.mouse.click(w / 2, h / 2);
  await page.waitForTimeout(1000);
  const size = await page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
  check(size[0] === w && size[1] === h, `a ${w}x${h} window: the canvas fills it (${size[0]}x${size[1]})`);
  const f = await fitted(page, w, h, path.join(outDir, 'web-tall.png'));
  check(f.outside < 16 && f.inside > 128, `the picture is letterboxed in ${f.rect.join(',')} (brightest channel: ` +
    `${f.inside} inside, ${f.outside} outside)`);
  noErrors(errors, 'tall');
  await context.close();
}

// A Russian browser: the overlay and the app's texts are Russian, the menu as the desktop's in
// Russian.
async function russian(browser, url) {
  const { context, page, errors } = await openPage(browser, url, { viewport: { width, height }, locale: 'ru-RU' },
    'ru');
  const overlay = await page.textContent('#start');
  check(overlay === 'Нажмите, чтобы начать', `ru: the overlay is in Russian (${overlay})`);
  await page.mouse.click(width / 2, height / 2);
  await page.waitForTimeout(1500);
  const web = await page.locator('#canvas').screenshot({ path: path.join(outDir, 'web-menu-ru.png') });
  await checkLike(page, web, desktopPictures.menuRu, desktopPictures.menu, 'ru menu');
  noErrors(errors, 'ru');
  await context.close();
}

// What the page has fetched, counted by the browser's own network log: every response's bytes as
// they came over the wire (headers and compressed bodies), and each clip of the sound pack asked
// for, with when its request went out.
// Under a slow network the start overlay says how much of the app and its data has come: megabytes
// so far, growing, of their whole size, in the page's words (English, or Russian for a Russian
// browser); once they are in, only "Tap to start".
async function overlayProgress(browser, url) {
  for (const [locale, words, tap] of [
    ['en-US', /^Downloading: ([\d.]+) of ([\d.]+) MB$/, 'Tap to start'],
    ['ru-RU', /^Загрузка: ([\d,]+) из ([\d,]+) МБ$/, 'Нажмите, чтобы начать']]) {
    const context = await browser.newContext({ deviceScaleFactor: 1, locale, viewport: { width, height } });
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    const bytesPerSecond = 40e6 / 8;
    await cdp.send('Network.emulateNetworkConditions',
      { offline: false, latency: 20, downloadThroughput: bytesPerSecond, uploadThroughput: bytesPerSecond });
    const texts = [];
    const going = page.goto(pageAddress(url, []), { waitUntil: 'load' });
    const shown = () => page.evaluate(() => window.musictoyFirstFrame !== undefined).catch(() => false);
    for (let i = 0; i < 300 && !(await shown()); i++) {
      const text = await page.textContent('#progress').catch(() => null);
      if (text && texts[texts.length - 1] !== text) texts.push(text);
      await page.waitForTimeout(100);
    }
    await going;
    const total = await page.evaluate(() => (window.musictoySizes['app.wasm'] + window.musictoySizes['app.data']) / 1e6);
    const mb = (m, i) => +m[i].replace(',', '.');
    const parsed = texts.map((t) => words.exec(t)).filter((m) => m);
    const rising = parsed.every((m, i) => i === 0 || mb(m, 1) >= mb(parsed[i - 1], 1));
    check(parsed.length >= 3 && parsed.length === texts.length && rising &&
      parsed.every((m) => mb(m, 2) === +total.toFixed(1)) && mb(parsed[0], 1) < total / 2,
      `${locale}: the overlay counts the download: ${texts.length} readings (${texts.slice(0, 3).join('; ')} ... ` +
      `${texts[texts.length - 1]}), of ${total.toFixed(1)} MB`);
    const after = await page.textContent('#start');
    check(after === tap, `${locale}: once the app is in, the overlay says only "${after}"`);
    await context.close();
  }
}

async function watchTraffic(context, page, throttleMbit) {
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  if (throttleMbit) {
    const bytesPerSecond = throttleMbit * 1e6 / 8;
    await cdp.send('Network.emulateNetworkConditions',
      { offline: false, latency: 20, downloadThroughput: bytesPerSecond, uploadThroughput: bytesPerSecond });
  }
  const traffic = { bytes: 0, clips: [] };
  cdp.on('Network.requestWillBeSent', (e) => {
    const m = /\/Sounds\/([^/?]+)\.flac$/.exec(e.request.url);
    if (m) traffic.clips.push({ name: m[1], at: Date.now() });
  });
  cdp.on('Network.loadingFinished', (e) => { traffic.bytes += e.encodedDataLength; });
  return traffic;
}

// The largest sample of the app's audio output over the next `ms`, read through the app's probe.
async function outputPeak(page, ms) {
  await probeOutput(page, 0);  // a screen without the recorder bar keeps the output's history from here
  await page.waitForTimeout(ms);
  return (await probeOutput(page, ms)).peak;
}

const kByteBudget = 15e6;
const MB = (b) => (b / 1e6).toFixed(2) + ' MB';

// MUSICTOY_WEB_PREFETCH=off loads the page with `?prefetch=off`: no clip is fetched ahead of the
// screen that plays it, as before the menu fetched a shown card's clips (its checks then fail; its
// figures are the ones to compare with).
const kPrefetchQuery = process.env.MUSICTOY_WEB_PREFETCH === 'off' ? '&prefetch=off' : '';

// Waits until no clip is on its way and every one asked for has been decoded (the app logs each),
// or fetched ahead of its screen and kept for it (logged too; decoded when the screen asks).
async function clipsSettled(page, traffic, decoded, what, ahead = new Set()) {
  await page.waitForFunction(() => Module.musictoyClips.inFlight === 0, null, { timeout: 60000 }).catch(() => {});
  const pending = traffic.clips.filter((c) => !decoded.has(c.name) && !ahead.has(c.name)).map((c) => c.name);
  check(pending.length === 0, `${what}: every clip fetched has been decoded${pending.length ? ' (not: ' + pending.join(', ') + ')' : ''}`);
}

// The sound pack screen by screen: the menu's first frame and the launchpad's first pad sound
// within the byte budget, no clip of a screen before its card is shown, the drum kit's clips
// fetched ahead while its card is shown (so it opens with none to fetch), and the DJ console's the
// same or (throttled) when it opens, their pads sounding. Under a throttled network (when
// `throttleMbit` is given) the DJ console waits under the overlay for its clips, and the menu's
// backing loop, started before its clip came, is silent with a log line.
async function packPerScreen(browser, url, throttleMbit) {
  const label = throttleMbit ? `pack at ${throttleMbit} Mbit/s` : 'pack';
  const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: 1, locale: 'en-US' });
  const page = await context.newPage();
  const traffic = await watchTraffic(context, page, throttleMbit);
  const errors = [], decoded = new Map(), silent = [], ahead = new Set();
  let start = 0;
  page.on('pageerror', (e) => {
    errors.push(e.message);
    consoleLines.push(`${label} pageerror: ${e.message}`);
  });
  page.on('console', (m) => {
    const text = m.text();
    consoleLines.push(`${label} ${m.type()}: ${text}`);
    if (m.type() === 'error') errors.push(text);
    let d = /^Sound '([^']+)' arrived and was decoded in ([0-9.]+) ms/.exec(text);
    if (d) decoded.set(d[1], { ms: Number(d[2]), at: Date.now() - start });
    d = /^Sound '([^']+)\.flac' was fetched ahead/.exec(text);
    if (d) ahead.add(d[1]);
    d = /^Sound '([^']+)' is still downloading; it plays as silence/.exec(text);
    if (d) silent.push(d[1]);
  });
  start = Date.now();
  await page.goto(url + '?args=' + encodeURIComponent(kAppArguments.join(' ')) + kPrefetchQuery, { waitUntil: 'load' });
  await page.waitForFunction(() => window.musictoyFirstFrame !== undefined, null, { timeout: 120000 });
  const firstFrameAt = Date.now() - start, firstFrameBytes = traffic.bytes;
  check(firstFrameBytes <= kByteBudget, `${label}: the menu's first frame after ${MB(firstFrameBytes)} (budget ${MB(kByteBudget)})`);
  await page.mouse.click(width / 2, height / 2);
  check(await audioRuns(page), `${label}: the audio context runs after the first click`);
  await clipsSettled(page, traffic, decoded, `${label}: menu`);
  // The menu's quiet backing loop starts on its first frame, before its clip may have come; it
  // sounds once the clip is there.
  const backing = await outputPeak(page, 1000);
  check(backing > 0.005, `${label}: the menu's backing loop sounds once its clip has come (output peak ${backing.toFixed(3)})`);
  const menuClips = traffic.clips.map((c) => c.name);
  check(menuClips.every((n) => !/^(dub|kit|dj)_/.test(n)),
    `${label}: the menu fetches no clip of the launchpad, drum kit or DJ console (${menuClips.join(', ')})`);

  // The launchpad: its card's button opens the set chooser, whose button opens the screen.
  const before = traffic.clips.length;
  const launchpadAsked = Date.now() - start;
  await page.keyboard.press('Enter');
  await page.waitForTimeout(500);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => Module.musictoyClips.inFlight > 0, null, { timeout: 10000 })
    .catch(() => {});
  await clipsSettled(page, traffic, decoded, `${label}: launchpad`);
  const pads = traffic.clips.slice(before).map((c) => c.name);
  const playableAt = Date.now() - start;
  const quiet = await outputPeak(page, 300);
  await page.keyboard.press('1');  // the first pad
  const loud = await outputPeak(page, 700);
  const padBytes = traffic.bytes;
  check(pads.length > 0 && pads.every((n) => n.startsWith('dub_') || n.startsWith('ui_')),
    `${label}: opening the launchpad fetches its clips (${pads.length}: ${pads.slice(0, 3).join(', ')}, ...)`);
  check(loud > 0.05 && loud > 4 * quiet,
    `${label}: the launchpad's first pad sounds (output peak ${loud.toFixed(3)}, ${quiet.toFixed(3)} before the press)`);
  check(padBytes <= kByteBudget, `${label}: the first pad's sound after ${MB(padBytes)} (budget ${MB(kByteBudget)})`);
  const padDecodes = pads.map((n) => decoded.get(n)).filter((d) => d);
  console.log(`${label}: first frame at ${firstFrameAt} ms (${MB(firstFrameBytes)}); launchpad asked for at ` +
    `${launchpadAsked} ms, playable at ${playableAt} ms (${MB(padBytes)} in all); its ${padDecodes.length} clips ` +
    `decoded in ${padDecodes.reduce((a, d) => a + d.ms, 0).toFixed(1)} ms`);

  // The milliseconds from a press that opens screen `root` to the screen being there with the
  // loading overlay gone (its clips come or decoded), polled every 20 ms.
  async function openToPlayable(root) {
    const from = Date.now();
    await page.keyboard.press('Enter');
    for (;;) {
      const objects = await scene(page);
      const overlay = objects.get('LoadingScreen/Overlay');
      if (objects.has(root) && !(overlay && overlay.active)) return Date.now() - from;
      if (Date.now() - from > 60000) throw new Error(`${root} did not become playable`);
      await page.waitForTimeout(20);
    }
  }

  // Another screen from the menu (Escape goes back to it), and a pad of it sounds. `steps` moves
  // the menu's carousel to its card, a step every 0.4 s (shorter than a card must be shown for its
  // clips to be fetched ahead). With `dwell` the card then stays shown: its clips come in the
  // background and the screen opens with no clip to fetch; without, it opens at once and its clips
  // come when it opens.
  async function screen(name, root, prefix, steps, key, { dwell = false, during = null } = {}) {
    await page.keyboard.press('Escape');
    await page.waitForTimeout(1500);
    check(!traffic.clips.some((c) => c.name.startsWith(prefix)),
      `${label}: no ${prefix} clip is fetched before the ${name}'s card is shown`);
    let shownAt = 0;
    for (let i = 0; i < steps; i++) {
      shownAt = Date.now();
      await page.keyboard.press('ArrowRight');
      await page.waitForTimeout(400);
    }
    if (dwell) {
      await page.waitForTimeout(1000);
      await page.waitForFunction(() => !(Module.musictoyClips.ahead > 0) && Module.musictoyClips.inFlight === 0,
        null, { timeout: 60000 }).catch(() => {});
      const early = traffic.clips.filter((c) => c.name.startsWith(prefix));
      check(early.length > 0 && early.every((c) => c.at >= shownAt + 500 && ahead.has(c.name)),
        `${label}: the ${name}'s clips are fetched ahead once its card has been shown a while ` +
        `(${early.length}, the first ${early.length ? early[0].at - shownAt : '-'} ms after it was shown)`);
    }
    const n = traffic.clips.length;
    let playable = 0;
    if (during) {
      const opened = openToPlayable(root);
      await page.waitForFunction(() => Module.musictoyClips.inFlight > 0, null, { timeout: 10000 }).catch(() => {});
      await during();
      playable = await opened;
    } else {
      playable = await openToPlayable(root);
    }
    await clipsSettled(page, traffic, decoded, `${label}: ${name}`, ahead);
    const fetched = traffic.clips.slice(n).map((c) => c.name);
    if (dwell) {
      check(fetched.length === 0,
        `${label}: the ${name}, opened after its card was shown, fetches no clip (${fetched.join(', ') || 'none'})`);
    } else {
      check(fetched.length > 0 && fetched.every((c) => c.startsWith(prefix) || c.startsWith('ui_')),
        `${label}: opening the ${name} fetches its clips then (${fetched.length}: ${fetched.slice(0, 3).join(', ')}, ...)`);
    }
    console.log(`${label}: the ${name} ${dwell ? 'after its card was shown' : 'opened at once'}: playable ` +
      `${playable} ms after the press${kPrefetchQuery ? ' (prefetch off)' : ''}`);
    const quiet = await outputPeak(page, 300);
    await page.keyboard.press(key);
    const loud = await outputPeak(page, 1000);
    check(loud > 0.05 && loud > 4 * quiet,
      `${label}: a pad of the ${name} sounds (output peak ${loud.toFixed(3)}, ${quiet.toFixed(3)} before the press)`);
  }
  await screen('drum kit', 'DrumKit', 'kit_', 1, '1', { dwell: true });
  // While the DJ console's songs come (seconds at this speed), the screen waits under the loading
  // overlay, whose figure follows the bytes: its pads give no sound yet, and the frames go on.
  const overlay = async () => {
    await page.waitForTimeout(800);
    const early = await page.locator('#canvas').screenshot();
    const peak = await (async () => {
      const p = outputPeak(page, 1200);
      await page.keyboard.press('q');
      return p;
    })();
    const late = await page.locator('#canvas').screenshot({ path: path.join(outDir, 'web-dj-loading.png') });
    const coming = await page.evaluate(() => Module.musictoyClips.inFlight);
    const moved = await compare(page, early, late);
    check(coming > 0 && moved.differing > 0 && peak < 0.005,
      `${label}: while the DJ console's clips come (${coming} on the way) the overlay's progress moves ` +
      `(${(moved.differing * 100).toFixed(2)}% of the pixels) and a pressed pad is silent (peak ${peak.toFixed(3)})`);
  };
  // Unthrottled, the DJ console's card is shown a while as the drum kit's was; throttled, it opens at
  // once, and its clips come under the overlay.
  await screen('DJ console', 'DJ', 'dj_', 2, 'q', throttleMbit ? { during: overlay } : { dwell: true });
  if (throttleMbit)
    check(silent.some((s) => s.startsWith('hero_backing')),
      `${label}: the menu's backing loop, started before its clip came, was silent with a log line ` +
      `(${silent.join(', ') || 'none'})`);
  check(errors.length === 0, `${label}: no page errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
  console.log(`${label}: ${MB(traffic.bytes)} fetched in all`);
  await context.close();
}

// The same at 20 Mbit/s: the overlay's progress while a screen waits for its clips.
function packPerScreenThrottled(browser, url) {
  return packPerScreen(browser, url, 20);
}

// The output's checks that read the browser's processes' CPU time.
let browserPid = 0;
function outputAndMidi(browser, url) {
  return output.outputAndMidi(browser, url, browserPid);
}
function pressFiguresSdl(browser, url) {
  return output.pressFigures(browser, url, browserPid, 'sdl');
}
function pressFiguresWorklet(browser, url) {
  return output.pressFigures(browser, url, browserPid, 'worklet');
}

async function main() {
  fs.mkdirSync(outDir, { recursive: true });
  makeDesktopPictures();
  player.makeDesktopPictures();
  const { server, url } = await serve(pageDir);
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless=new', '--no-sandbox', '--enable-unsafe-swiftshader'],
    downloadsPath: outDir,
  });
  try {
    // MUSICTOY_WEB_ONLY=name,name runs only those (while working on one).
    browserPid = output.childBrowserPid();
    const only = (process.env.MUSICTOY_WEB_ONLY || '').split(',').filter((n) => n);
    for (const run of [menuWithMouse, setsWithTouch, letterboxed, russian, overlayProgress, packPerScreen, packPerScreenThrottled,
      player.launchpad, player.turntable, player.purchase, player.channel, player.rotation, player.screens,
      microphone.blowWithMicrophone, microphone.blowRefused, output.workletProcessor, outputAndMidi, output.sdlFallback,
      pressFiguresSdl, pressFiguresWorklet]) {
      if (only.length && !only.includes(run.name)) continue;
      await run(browser, url).catch((e) => check(false, `${run.name}: ${e.message.split('\n')[0]}`));
    }
  } finally {
    writeConsole();
    await browser.close();
    server.kill();
  }
  console.log(failures() ? `${failures()} check(s) failed` : 'the page works');
  process.exit(failures() ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
