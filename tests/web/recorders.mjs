// What the tests write into the page to run before its own script. Each is
// one function, handed to the browser as its source, so its parts are
// declared inside it.

// The screen changes the page logs are paired with copies of the screen
// (text, colours and cursor), and every call the page makes on its audio
// nodes is recorded; both kept in `window.__recorded`.
export function recorders() {
  const snapshots = [];
  const audio = { contexts: 0, calls: [], graph: [], types: [] };
  let context = null;
  const contextTime = () => (context ? context.currentTime : null);
  const { screenKey, keyOf } = screenCopier();
  copyScreenOnChanges(snapshots, screenKey);
  window.__recorded = {
    snapshots, audio,
    keys: () => snapshots.map(({ atMs, screen }) => ({ atMs, key: keyOf(screen) })),
    audioNow: contextTime,
    context: () => context,
  };
  if (window.AudioParam) {
    recordContexts(audio, (made) => { context = made; });
    recordParamCalls(audio, contextTime);
    recordGraph(audio);
  }

  // `screenKey()` copies the screen; `keyOf(copy)` gives the copy as one
  // string: the characters, each cell's colour digits, the cursor.
  function screenCopier() {
    // Class names to colour digits, once the show is over.
    const codes = new Map();
    const code = (className) => {
      let c = codes.get(className);
      if (c === undefined) {
        const fg = /(?:^|\s)f(\d+)(?:\s|$)/.exec(className);
        const bg = /(?:^|\s)b(\d+)(?:\s|$)/.exec(className);
        c = (fg ? (+fg[1]).toString(16) : '?') + (bg ? (+bg[1]).toString(16) : '?');
        codes.set(className, c);
      }
      return c;
    };
    // The copy is kept cheap, as it is taken while the show runs: the cells'
    // class names as they are, turned into colours afterwards.
    let cells = [];
    let rows = [];
    const screenKey = () => {
      const el = document.getElementById('screen');
      if (!el) return null;
      const last = cells[cells.length - 1];
      if (!cells.length || !cells[0].isConnected || !last.isConnected || last.parentNode.parentNode !== el) {
        rows = [...el.querySelectorAll(':scope > .row')];
        cells = rows.flatMap((row) => [...row.children]);
      }
      let chars = '';
      for (let i = 0; i < rows.length; i++) chars += rows[i].textContent;
      const names = new Array(cells.length);
      for (let i = 0; i < cells.length; i++) names[i] = cells[i].className;
      return { chars, names, cursor: `${el.dataset.cursorColumn},${el.dataset.cursorRow}` };
    };
    const keyOf = ({ chars, names, cursor }) => `${chars}|${names.map(code).join('')}|${cursor}`;
    return { screenKey, keyOf };
  }

  // Watches the page's log (`frostwhim.log`, whenever the page sets either)
  // and copies the screen into `snapshots` after its screen changes.
  function copyScreenOnChanges(snapshots, screenKey) {
    const hookLog = (log) => {
      if (!Array.isArray(log) || log.__recorded) return log;
      const push = log.push;
      // One copy per burst of changes: taken once the page's code that made
      // them has returned, with the moment of the burst's last change.
      let pending = null;
      Object.defineProperty(log, 'push', {
        value(...items) {
          const n = push.apply(this, items);
          for (const item of items) {
            if (!item || item.kind !== 'screen') continue;
            if (pending) {
              pending.atMs = item.atMs;
              continue;
            }
            pending = { atMs: item.atMs };
            queueMicrotask(() => {
              snapshots.push({ atMs: pending.atMs, screen: screenKey() });
              pending = null;
            });
          }
          return n;
        },
      });
      Object.defineProperty(log, '__recorded', { value: true });
      return log;
    };
    const hookObject = (o) => {
      if (!o || typeof o !== 'object') return o;
      let log = hookLog(o.log);
      Object.defineProperty(o, 'log', {
        configurable: true, enumerable: true, get: () => log, set: (v) => { log = hookLog(v); },
      });
      return o;
    };
    let frostwhim;
    Object.defineProperty(window, 'frostwhim', {
      configurable: true, get: () => frostwhim, set: (v) => { frostwhim = hookObject(v); },
    });
  }

  // Counts the audio contexts the page makes and hands each to `made`.
  function recordContexts(audio, made) {
    const Original = window.AudioContext;
    if (!Original) return;
    window.AudioContext = class extends Original {
      constructor(...args) {
        super(...args);
        audio.contexts++;
        made(this);
      }
    };
  }

  // Every call on an oscillator's frequency or detune or a gain's gain, with
  // the param's name, its arguments, and the moment on the page's clock and
  // on the audio context's.
  function recordParamCalls(audio, contextTime) {
    const owner = new WeakMap();
    for (const [cls, prop] of [['OscillatorNode', 'frequency'], ['OscillatorNode', 'detune'], ['GainNode', 'gain']]) {
      const d = Object.getOwnPropertyDescriptor(window[cls].prototype, prop);
      Object.defineProperty(window[cls].prototype, prop, {
        ...d,
        get() {
          const p = d.get.call(this);
          owner.set(p, prop);
          return p;
        },
      });
    }
    const note = (param, method, args) => audio.calls.push({
      param, method, args, atMs: performance.now(), contextTime: contextTime(),
    });
    const P = AudioParam.prototype;
    for (const m of ['setValueAtTime', 'linearRampToValueAtTime', 'exponentialRampToValueAtTime', 'setTargetAtTime',
      'setValueCurveAtTime', 'cancelScheduledValues', 'cancelAndHoldAtTime']) {
      const original = P[m];
      P[m] = function (...args) {
        note(owner.get(this) || 'unknown', m, args.map((a) => (ArrayBuffer.isView(a) ? Array.from(a) : a)));
        return original.apply(this, args);
      };
    }
    const value = Object.getOwnPropertyDescriptor(P, 'value');
    Object.defineProperty(P, 'value', {
      ...value,
      set(v) {
        note(owner.get(this) || 'unknown', 'value', [v]);
        value.set.call(this, v);
      },
    });
  }

  // The audio graph as the page connects it (pairs of node names), and the
  // wave type of every source started.
  function recordGraph(audio) {
    const nodeName = new WeakMap();
    const nameOf = (node) => {
      if (node instanceof AudioDestinationNode) return 'destination';
      if (!nodeName.has(node)) nodeName.set(node, node.constructor.name + '#' + (audio.graph.length + nodeName.size));
      return nodeName.get(node);
    };
    const connect = AudioNode.prototype.connect;
    AudioNode.prototype.connect = function (target, ...rest) {
      audio.graph.push([nameOf(this), target instanceof AudioNode ? nameOf(target) : 'param']);
      return connect.call(this, target, ...rest);
    };
    const start = AudioScheduledSourceNode.prototype.start;
    AudioScheduledSourceNode.prototype.start = function (...args) {
      audio.types.push(this.type);
      return start.apply(this, args);
    };
  }
}

// Takes Web Audio away, as a browser without it has none.
export function withoutWebAudio() {
  for (const name of ['AudioContext', 'webkitAudioContext']) delete window[name];
}

// Notes, on the page's clock, when the words that the greeting could not
// start first show.
export function watchMessage() {
  window.__failedAtMs = null;
  const look = () => {
    const el = document.getElementById('message');
    if (window.__failedAtMs === null && el && /could not start/.test(el.innerText)) window.__failedAtMs = performance.now();
  };
  new MutationObserver(look).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
}
