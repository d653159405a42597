// The sound pack's clips, fetched into the app's file system the first time the app asks for each
// one (engine/audio/resources.cpp lists them from the pack's manifest), or ahead of that when the
// app expects a screen to ask soon (Resources::Prefetch). The bytes of the clips the app waits for
// are counted as they come, for the loading overlay's progress and for whoever measures the page;
// those fetched ahead count there once the app asks for them.
Module.musictoyClips = { wanted: 0, arrived: 0, inFlight: 0, ahead: 0 };
(() => {
  const clips = Module.musictoyClips;
  const fetches = new Map();  // id -> { path, bytes, got, wanted, started, done }
  const queue = [];  // ids fetched ahead, not started yet
  let aheadRunning = 0;
  // `?prefetch=off` leaves the clips fetched ahead queued until the app asks for them (the page
  // as it was before clips were fetched ahead, for comparison).
  const ahead = !/[?&]prefetch=off\b/.test(location.search);
  const kAheadAtOnce = 2;

  // Clips fetched ahead start one or two at a time, and only while no clip the app waits for is on
  // its way, so they never take the network from what a screen needs.
  const pump = () => {
    while (ahead && queue.length && aheadRunning < kAheadAtOnce && clips.inFlight === 0) {
      const f = fetches.get(queue.shift());
      aheadRunning++;
      run(f, 'low');
    }
  };
  const finish = (f, ok) => {
    f.done = true;
    if (f.wanted) {
      clips.inFlight--;
      // A failed fetch counts as come, so the progress still reaches its end.
      if (!ok) clips.arrived += Math.max(0, f.bytes - f.got);
    } else {
      aheadRunning--;
      clips.ahead--;
    }
    Module._mt_web_clip_arrived(f.id, ok ? 1 : 0);
    pump();
  };
  const run = (f, priority) => {
    f.started = true;
    const url = f.path.replace(/^\/+/, '');
    const slash = f.path.lastIndexOf('/');
    // Written under a dot name (which the app's listing skips) and renamed: never seen half-written.
    const part = f.path.slice(0, slash + 1) + '.' + f.path.slice(slash + 1) + '.part';
    fetch(url, { priority }).then(async (response) => {
      if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
      const reader = response.body.getReader();
      const chunks = [];
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        chunks.push(value);
        f.got += value.length;
        if (f.wanted) clips.arrived += value.length;
      }
      const data = new Uint8Array(f.got);
      let at = 0;
      for (const c of chunks) {
        data.set(c, at);
        at += c.length;
      }
      FS.writeFile(part, data);
      FS.rename(part, f.path);
      finish(f, true);
    }).catch((e) => {
      console.warn('The sound ' + url + ' could not be downloaded: ' + e);
      finish(f, false);
    });
  };
  const add = (id, path, bytes, wanted) => {
    const f = { id, path, bytes, got: 0, wanted, started: false, done: false };
    fetches.set(id, f);
    return f;
  };

  Module.musictoyFetchClip = (id, path, bytes) => {
    const f = add(id, path, bytes, true);
    clips.wanted += bytes;
    clips.inFlight++;
    run(f, 'auto');
  };
  Module.musictoyPrefetchClip = (id, path, bytes) => {
    add(id, path, bytes, false);
    clips.ahead++;
    queue.push(id);
    pump();
  };
  // The app asks for a clip fetched ahead: from now on it is one the app waits for.
  Module.musictoyClipWanted = (id) => {
    const f = fetches.get(id);
    if (!f || f.wanted) return;
    f.wanted = true;
    clips.wanted += f.bytes;
    clips.arrived += f.got;
    if (f.done) return;
    clips.inFlight++;
    clips.ahead--;
    if (f.started) {
      aheadRunning--;
    } else {
      queue.splice(queue.indexOf(id), 1);
      run(f, 'auto');
    }
    pump();
  };
})();
