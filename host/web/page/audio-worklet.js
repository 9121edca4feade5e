// The speaker's samples on the audio thread: each block of samples comes
// with the audio frame it is to play at; a frame nothing arrived for in
// time plays silence, so the sound keeps its timing whatever the page does.
'use strict';

const RING = 1 << 16;
const SETTLE = 4800;  // frames of silence after which a stream may shift

class SonatrixSpeaker extends AudioWorkletProcessor {
  constructor() {
    super();
    this.ring = new Float32Array(RING);
    this.stamp = new Float64Array(RING).fill(-1);
    this.recording = null;  // test hook: every sample received, in order
    this.watchFrom = -1;    // test hook: report the first sound from this frame on
    this.late = 0;
    this.played = 0;  // sounding samples played
    this.shift = 0;
    this.lastSound = -Infinity;
    this.port.onmessage = (e) => this.message(e.data);
  }

  message(m) {
    if (m.samples) {
      if (this.recording) this.recording.push(m.samples);
      if (m.frame !== undefined) this.place(m.frame, m.samples);
    } else if (m.cmd === 'record') {
      this.recording = [];
      this.port.postMessage({ok: true});
    } else if (m.cmd === 'dump') {
      const chunks = this.recording || [];
      let n = 0;
      for (const c of chunks) n += c.length;
      const all = new Int16Array(n);
      n = 0;
      for (const c of chunks) {
        all.set(c, n);
        n += c.length;
      }
      this.recording = null;
      this.port.postMessage({dump: all}, [all.buffer]);
    } else if (m.cmd === 'watch') {
      this.watchFrom = m.from;
    } else if (m.cmd === 'late') {
      this.port.postMessage({late: this.late, played: this.played});
    }
  }

  // A note that starts late, after silence, is delayed rather than cut: the
  // stream shifts by what it missed, and shifts back in the next silence.
  place(frame, samples) {
    let sound = false;
    for (let i = 0; i < samples.length && !sound; ++i) sound = samples[i] !== 0;
    const silentBefore = currentFrame - this.lastSound > SETTLE;
    if (!sound && this.shift && silentBefore) this.shift = 0;
    if (sound && silentBefore && frame + this.shift < currentFrame)
      this.shift = currentFrame + 128 - frame;
    frame += this.shift;
    for (let i = 0; i < samples.length; ++i) {
      const f = frame + i;
      if (f < currentFrame) {
        if (samples[i] !== 0) ++this.late;
        continue;
      }
      const at = f % RING;
      this.ring[at] = samples[i] / 32768;
      this.stamp[at] = f;
      if (samples[i] !== 0) this.lastSound = f;
    }
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const n = out[0].length;
    for (let i = 0; i < n; ++i) {
      const f = currentFrame + i;
      const at = f % RING;
      let v = 0;
      if (this.stamp[at] === f) {
        v = this.ring[at];
        if (v !== 0) ++this.played;
        if (v !== 0 && this.watchFrom >= 0 && f >= this.watchFrom) {
          this.port.postMessage({first: f});
          this.watchFrom = -1;
        }
      }
      for (const channel of out) channel[i] = v;
    }
    return true;
  }
}

registerProcessor('sonatrix-speaker', SonatrixSpeaker);
