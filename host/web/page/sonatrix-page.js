// The page around the editor: the canvas, keys and mouse, the sound, drive
// C: in IndexedDB, and melodies shared by link. The editor itself is the
// same C++ as on the desktop (sonatrix.js and sonatrix.wasm).
'use strict';

(function () {
  const RATE = 48000;
  const QUANTUM = 128;
  const IDLE_AUDIO_MS = 5000;
  const WIDTH = 640, HEIGHT = 350;
  const DRIVE = '/c';
  const testMode = new URLSearchParams(location.search).has('test');

  const canvas = document.getElementById('screen');
  const g = canvas.getContext('2d', {alpha: false});
  const picture = g.createImageData(WIDTH, HEIGHT);
  const messageBox = document.getElementById('message');
  let mod = null;
  let running = false;

  // The editor's exports, called directly: while the editor rests in the
  // browser, ccall would take every call for an asynchronous one.
  function call(name, ...args) {
    const held = [];
    const cargs = args.map((a) => {
      if (typeof a !== 'string') return a;
      const n = mod.lengthBytesUTF8(a) + 1, p = mod._malloc(n);
      mod.stringToUTF8(a, p, n);
      held.push(p);
      return p;
    });
    const r = mod['_' + name](...cargs);
    held.forEach((p) => mod._free(p));
    return r;
  }
  const callString = (name, ...args) => mod.UTF8ToString(call(name, ...args));

  function say(text) {
    messageBox.textContent = text;
    messageBox.title = text;
  }

  // ------------------------------------------------------------ picture

  // The largest 4:3 area in the stage, as the desktop window shows it.
  function fit() {
    const stage = document.getElementById('stage');
    const w = stage.clientWidth, h = stage.clientHeight;
    let fw = w, fh = h;
    if (w * 3 > h * 4) fw = Math.floor(h * 4 / 3); else fh = Math.floor(w * 3 / 4);
    canvas.style.width = fw + 'px';
    canvas.style.height = fh + 'px';
  }
  window.addEventListener('resize', fit);
  fit();

  // ------------------------------------------------------------ sound

  const audio = {
    ctx: null,
    node: null,
    source: '',  // 'audio' or 'clock': which clock machine time follows
    base: 0,     // audio frame of speaker sample 0
    last: 0,
    worklet: false,
    listeners: [],

    async open() {
      const Ctx = window.AudioContext || window.webkitAudioContext;
      if (!Ctx) return;
      try {
        this.ctx = new Ctx({sampleRate: RATE, latencyHint: 'interactive'});
      } catch (e) {
        return;
      }
      if (this.ctx.audioWorklet) {
        try {
          await this.ctx.audioWorklet.addModule('audio-worklet.js');
          this.node = new AudioWorkletNode(this.ctx, 'sonatrix-speaker', {outputChannelCount: [1]});
          this.node.port.onmessage = (e) => this.listeners.forEach((f) => f(e.data));
          this.worklet = true;
        } catch (e) {
          this.node = null;
        }
      }
      if (!this.node) this.openScriptProcessor();
      this.node.connect(this.ctx.destination);
      this.restWhenIdle();
    },

    // Where no AudioWorklet is, the same ring on the page's own thread.
    openScriptProcessor() {
      const RING = 1 << 16;
      const ring = new Float32Array(RING), stamp = new Float64Array(RING).fill(-1);
      const node = this.ctx.createScriptProcessor(1024, 0, 1);
      let frame = 0;
      node.onaudioprocess = (e) => {
        const out = e.outputBuffer.getChannelData(0);
        for (let i = 0; i < out.length; ++i, ++frame) {
          const at = frame % RING;
          out[i] = stamp[at] === frame ? ring[at] : 0;
        }
      };
      node.port = {
        postMessage(m) {
          if (!m.samples || m.frame === undefined) return;
          for (let i = 0; i < m.samples.length; ++i) {
            const at = (m.frame + i) % RING;
            ring[at] = m.samples[i] / 32768;
            stamp[at] = m.frame + i;
          }
        },
      };
      this.node = node;
    },

    resume() {
      this.lastInput = performance.now();
      if (this.ctx && this.ctx.state === 'suspended') this.ctx.resume().catch(() => {});
    },

    // A running audio context costs the browser a tenth of a core even in
    // silence: after a while without sound or input it rests.
    restWhenIdle() {
      setInterval(() => {
        const quiet = performance.now() - Math.max(this.lastSound, this.lastInput);
        if (this.ctx && this.ctx.state === 'running' && quiet > IDLE_AUDIO_MS && !testMode)
          this.ctx.suspend().catch(() => {});
      }, 1000);
    },
    lastSound: 0,
    lastInput: 0,
    pending: [],  // samples made while the context was waking up


    // Machine time in samples: the audio clock while sound plays, else the
    // page's clock; either way it goes on from where the other left off.
    // The audio thread renders a burst of blocks at a time (baseLatency),
    // and currentTime moves by bursts: new samples must land past the next.
    nowSamples() {
      const live = this.ctx && this.ctx.state === 'running';
      const burst = live ? Math.ceil((this.ctx.baseLatency || 0) * RATE) : 0;
      const f = live ? this.ctx.currentTime * RATE + burst : performance.now() * RATE / 1000;
      const source = live ? 'audio' : 'clock';
      if (this.source !== source) {
        this.source = source;
        this.base = f - this.last;
        if (live && this.pending.length) {
          // A note struck while the context woke: it starts now, late
          // rather than cut, and machine time waits for the audio clock.
          this.base = f + QUANTUM - this.pending[0].first;
          for (const p of this.pending) this.post(p.samples, p.first);
          this.pending = [];
        }
      }
      const v = Math.max(this.last, f - this.base);
      this.last = v;
      return v;
    },

    postSamples(samples, first) {
      if (!this.node) return;
      const copy = new Int16Array(samples);
      if (testMode) {
        this.node.port.postMessage({samples: copy, record: true}, [copy.buffer]);
        return;
      }
      const sound = copy.some((v) => v !== 0);
      if (sound) this.lastSound = performance.now();
      if (this.source === 'audio') this.post(copy, first);
      else if ((sound || this.pending.length) && performance.now() - this.lastInput < 1000 &&
               this.pending.length < 1000)
        this.pending.push({samples: copy, first});
    },

    post(samples, first) {
      this.node.port.postMessage({samples, frame: Math.round(first + this.base)}, [samples.buffer]);
    },

    ask(cmd, key, extra) {
      return new Promise((resolve) => {
        const f = (d) => {
          if (d[key] === undefined) return;
          this.listeners = this.listeners.filter((x) => x !== f);
          resolve(d[key]);
        };
        this.listeners.push(f);
        this.node.port.postMessage(Object.assign({cmd}, extra || {}));
      });
    },
  };

  // ------------------------------------------------------------ what the editor calls

  let wake = null;
  const zeroWaits = [];
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    const f = zeroWaits.shift();
    if (f) f();
  };

  const shots = {};
  const page = {
    nowSamples: () => audio.nowSamples(),
    postSamples: (s, first) => audio.postSamples(s, first),
    present(rgba) {
      picture.data.set(rgba);
      g.putImageData(picture, 0, 0);
      if (window.sonatrixFirstFrame === undefined) window.sonatrixFirstFrame = performance.now();
    },
    shot(name) {
      shots[name] = g.getImageData(0, 0, WIDTH, HEIGHT).data.slice();
    },
    // The editor rests: until `ms` have passed or input comes.
    wait(ms) {
      return new Promise((resolve) => {
        let timer = 0;
        const done = () => {
          if (wake === done) wake = null;
          clearTimeout(timer);
          resolve();
        };
        wake = done;
        if (ms > 0) timer = setTimeout(done, ms);
        else {
          zeroWaits.push(done);
          channel.port2.postMessage(0);
        }
      });
    },
    programEnded() {
      running = false;
      syncSoon(0);
      say('Редактор завершил работу. Обновите страницу, чтобы начать снова.');
    },
  };

  function kick() {
    if (wake) wake();
  }

  // ------------------------------------------------------------ keys and mouse

  const held = new Set();
  function key(e, down) {
    if (!running || e.target instanceof HTMLInputElement) return;
    audio.resume();
    // Shift+F2, which the editor leaves free: the melody into the address.
    if (down && e.code === 'F2' && e.shiftKey) {
      e.preventDefault();
      share();
      return;
    }
    if (!down && !held.has(e.code)) return;
    if (window.sonatrixWatchKey && down && !e.repeat) window.sonatrixWatchKey(e);
    if (call('web_key', e.code, down ? 1 : 0)) {
      e.preventDefault();
      if (down) held.add(e.code); else held.delete(e.code);
      kick();
    }
  }
  window.addEventListener('keydown', (e) => key(e, true));
  window.addEventListener('keyup', (e) => key(e, false));
  // No key may stay down in the editor while the page has no keyboard.
  window.addEventListener('blur', () => {
    if (!running) return;
    for (const code of held) call('web_key', code, 0);
    held.clear();
    call('web_mouse', lastX, lastY, 0);
    kick();
  });

  let lastX = 0, lastY = 0;
  function mouse(e) {
    if (!running) return;
    audio.resume();
    const r = canvas.getBoundingClientRect();
    const px = (v, size, n) => Math.min(n - 1, Math.max(0, Math.floor(v * n / size)));
    lastX = px(e.clientX - r.left, r.width, WIDTH);
    lastY = px(e.clientY - r.top, r.height, HEIGHT);
    const buttons = (e.buttons & 1) | (e.buttons & 2);
    call('web_mouse', lastX, lastY, buttons);
    kick();
  }
  canvas.addEventListener('mousemove', mouse);
  canvas.addEventListener('mousedown', (e) => {
    audio.resume();
    e.preventDefault();
    mouse(e);
  });
  window.addEventListener('mouseup', mouse);
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());

  // ------------------------------------------------------------ drive C:

  let syncTimer = 0, syncing = false, syncAgain = false;
  function syncSoon(delay) {
    clearTimeout(syncTimer);
    syncTimer = setTimeout(sync, delay === undefined ? 300 : delay);
  }
  function sync() {
    if (syncing) {
      syncAgain = true;
      return;
    }
    syncing = true;
    mod.FS.syncfs(false, (err) => {
      syncing = false;
      if (err) say('Диск C: не сохранён в браузере: ' + err);
      listFiles();
      if (syncAgain) {
        syncAgain = false;
        sync();
      }
    });
  }

  // Every change to drive C: is written to the browser's storage.
  function watchDrive(FS) {
    const close = FS.close;
    FS.close = function (stream) {
      const wrote = (stream.flags & 3) !== 0;
      const r = close.apply(this, arguments);
      if (wrote && stream.path && stream.path.startsWith(DRIVE + '/')) syncSoon();
      return r;
    };
    // Emscripten's MEMFS keeps a file replaced by rename in its name table,
    // where later lookups find it instead of the new one: the old file
    // goes first.
    const rename = FS.rename;
    FS.rename = function (from, to) {
      const target = FS.analyzePath(to);
      if (target.exists && target.object && !FS.isDir(target.object.mode) &&
          FS.analyzePath(from).exists)
        FS.unlink(to);
      return rename.apply(this, arguments);
    };
    for (const name of ['unlink', 'rename', 'mkdir', 'rmdir']) {
      const f = FS[name];
      FS[name] = function () {
        const r = f.apply(this, arguments);
        syncSoon();
        return r;
      };
    }
  }

  function driveFiles() {
    const out = [];
    const walk = (dir, prefix) => {
      for (const name of mod.FS.readdir(dir)) {
        if (name === '.' || name === '..') continue;
        const path = dir + '/' + name;
        const st = mod.FS.stat(path);
        if (mod.FS.isDir(st.mode)) walk(path, prefix + name + '\\');
        else out.push({path, name: prefix + name, size: st.size});
      }
    };
    walk(DRIVE, '');
    return out.sort((a, b) => a.name.localeCompare(b.name));
  }

  function listFiles() {
    const table = document.getElementById('list');
    table.textContent = '';
    for (const f of driveFiles()) {
      const tr = table.insertRow();
      const a = document.createElement('a');
      a.textContent = f.name;
      a.href = '#';
      a.title = 'Скачать';
      a.onclick = (e) => {
        e.preventDefault();
        download(f);
      };
      tr.insertCell().appendChild(a);
      tr.insertCell().textContent = f.size;
    }
    if (!table.rows.length) table.insertRow().insertCell().textContent = 'Диск C: пуст.';
  }

  function download(f) {
    const bytes = mod.FS.readFile(f.path);
    const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    const a = document.createElement('a');
    a.href = url;
    a.download = f.name.replace(/\\/g, '_');
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }

  // A DOS name: eight letters, a dot and three, as the editor's dialogs take.
  function dosName(name) {
    const upper = name.toUpperCase();
    return /^[A-Z0-9_$~!#%&'()@^{}-]{1,8}(\.[A-Z0-9_$~!#%&'()@^{}-]{1,3})?$/.test(upper) ? upper : null;
  }

  async function upload(fileList) {
    for (const file of fileList) {
      const name = dosName(file.name);
      if (!name) {
        say('Файл ' + file.name + ' не загружен: на диске C: имя не длиннее 8 букв и 3 после точки.');
        continue;
      }
      const bytes = new Uint8Array(await file.arrayBuffer());
      if (name.endsWith('.MUS')) {
        const why = checkMelody(bytes);
        if (why) {
          say('Файл ' + name + ' не загружен: ' + why + '.');
          continue;
        }
      }
      const path = DRIVE + '/' + name;
      const exists = driveFiles().some((f) => f.path.toUpperCase() === path.toUpperCase());
      if (exists && !confirm('Файл ' + name + ' существует. Стереть?')) continue;
      mod.FS.writeFile(path, bytes);
      say('Файл ' + name + ' на диске C:.');
    }
    syncSoon(0);
  }

  function checkMelody(bytes) {
    const p = mod._malloc(bytes.length || 1);
    mod.HEAPU8.set(bytes, p);
    const why = callString('web_check_melody', p, bytes.length);
    mod._free(p);
    return why;
  }

  document.getElementById('upload').addEventListener('change', (e) => {
    upload(Array.from(e.target.files));
    e.target.value = '';
  });
  document.getElementById('drive').addEventListener('click', () => {
    document.getElementById('files').classList.toggle('open');
    listFiles();
  });
  let drags = 0;
  window.addEventListener('dragenter', (e) => {
    e.preventDefault();
    if (++drags === 1) document.body.classList.add('dragging');
  });
  window.addEventListener('dragleave', () => {
    if (--drags === 0) document.body.classList.remove('dragging');
  });
  window.addEventListener('dragover', (e) => e.preventDefault());
  window.addEventListener('drop', (e) => {
    e.preventDefault();
    drags = 0;
    document.body.classList.remove('dragging');
    // The list is gone once the event is over.
    if (mod && e.dataTransfer.files.length) upload(Array.from(e.dataTransfer.files));
  });

  // ------------------------------------------------------------ share by link

  function share() {
    if (!running) return;
    const text = callString('web_share');
    if (!text) {
      say('Мелодия пуста: делиться нечем.');
      return;
    }
    shownHash = '#m=' + text;
    history.replaceState(null, '', shownHash);
    if (navigator.clipboard && window.isSecureContext)
      navigator.clipboard.writeText(location.href).catch(() => {});
    say('Ссылка на мелодию - в адресной строке.');
  }
  document.getElementById('share').addEventListener('click', share);

  let shownHash = '';
  function openLink() {
    if (location.hash === shownHash) return;
    shownHash = location.hash;
    const m = /^#m=(.*)$/.exec(location.hash);
    if (!m || !running) return;
    const why = callString('web_open_shared', m[1]);
    say(why || 'Мелодия из ссылки открывается.');
    kick();
  }
  window.addEventListener('hashchange', openLink);

  // ------------------------------------------------------------ start

  async function start() {
    const [m] = await Promise.all([createSonatrix({print: console.log, printErr: console.error}),
                                   audio.open()]);
    mod = m;
    mod.sonatrix = page;
    mod.FS.mkdir(DRIVE);
    mod.FS.mount(mod.IDBFS, {}, DRIVE);
    await new Promise((resolve) => mod.FS.syncfs(true, (err) => {
      if (err) say('Диск C: не прочитан из браузера: ' + err);
      resolve();
    }));
    watchDrive(mod.FS);
    window.addEventListener('pagehide', () => sync());
    if (testMode) {
      window.sonatrixTest = testHooks();
      return;
    }
    running = true;
    setTimeout(openLink, 0);
    mod.ccall('web_run_live', 'number', [], [], {async: true});
  }

  // ------------------------------------------------------------ test hooks

  async function sha(bytes) {
    const d = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    return Array.from(d, (b) => b.toString(16).padStart(2, '0')).join('');
  }

  function testHooks() {
    const b64 = (bytes) => {
      let s = '';
      for (let i = 0; i < bytes.length; i += 0x8000)
        s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return btoa(s);
    };
    return {
      // Runs a key script in machine time; the shots and the samples the
      // audio thread received come back.
      // By SHA-256: the shots' RGB, the samples' 16-bit little-endian bytes
      // and the files left on drive C:.
      async run(script, mono) {
        for (const k in shots) delete shots[k];
        await audio.ask('record', 'ok');
        // Asynchronous: fsync rests in the browser until IndexedDB has the file.
        const code = await mod.ccall('web_run_script', 'number', ['string', 'number'],
                                     [script, mono ? 1 : 0], {async: true});
        const samples = await audio.ask('dump', 'dump');
        const out = {code, count: samples.length, samples: await sha(new Uint8Array(samples.buffer)),
                     shots: {}, files: {}};
        for (const k in shots) {
          const rgba = shots[k], rgb = new Uint8Array(WIDTH * HEIGHT * 3);
          for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) rgb.set(rgba.subarray(i, i + 3), j);
          out.shots[k] = await sha(rgb);
        }
        for (const f of driveFiles()) out.files[f.name] = b64(mod.FS.readFile(f.path));
        return out;
      },
      // Drive C: as a scenario wants it: these files (name with '/' for
      // folders: base64 bytes) and nothing else.
      setDrive(files) {
        const clear = (dir) => {
          for (const name of mod.FS.readdir(dir)) {
            if (name === '.' || name === '..') continue;
            const path = dir + '/' + name;
            if (mod.FS.isDir(mod.FS.stat(path).mode)) {
              clear(path);
              mod.FS.rmdir(path);
            } else {
              mod.FS.unlink(path);
            }
          }
        };
        clear(DRIVE);
        for (const name in files) {
          const parts = name.split('/');
          let dir = DRIVE;
          for (const p of parts.slice(0, -1)) {
            dir += '/' + p;
            if (!mod.FS.analyzePath(dir).exists) mod.FS.mkdir(dir);
          }
          const s = atob(files[name]);
          const bytes = new Uint8Array(s.length);
          for (let i = 0; i < s.length; ++i) bytes[i] = s.charCodeAt(i);
          mod.FS.writeFile(DRIVE + '/' + name, bytes);
        }
      },
      files: () => driveFiles().map((f) => f.name),
      worklet: () => audio.worklet,
    };
  }

  // Live page test hooks: the canvas, the files, the first sound after a key.
  window.sonatrixPage = {
    canvas: () => {
      const d = g.getImageData(0, 0, WIDTH, HEIGHT).data;
      let s = '';
      for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
      return btoa(s);
    },
    canvasSha() {
      const d = g.getImageData(0, 0, WIDTH, HEIGHT).data, rgb = new Uint8Array(WIDTH * HEIGHT * 3);
      for (let i = 0, j = 0; i < d.length; i += 4, j += 3) rgb.set(d.subarray(i, i + 3), j);
      return sha(rgb);
    },
    share: () => callString('web_share'),
    files: () => driveFiles().map((f) => f.name),
    message: () => messageBox.textContent,
    audioState: () => (audio.ctx ? audio.ctx.state : 'none'),
    audioContext: () => audio.ctx,
    worklet: () => audio.worklet,
    // Resolves with the audio frames from a key's press to its first sound.
    watchNextKey() {
      return new Promise((resolve) => {
        window.sonatrixWatchKey = () => {
          window.sonatrixWatchKey = null;
          const keyFrame = audio.ctx.currentTime * RATE;
          audio.ask('watch', 'first', {from: Math.floor(keyFrame)}).then((first) => resolve(first - keyFrame));
        };
      });
    },
    late: () => audio.ask('late', 'late'),
    played: () => audio.ask('late', 'played'),
  };

  start().catch((e) => say('Редактор не запустился: ' + e));
})();
