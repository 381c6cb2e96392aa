// What the page asked its audio nodes for, read back as the browser would play
// it: the automation of an AudioParam as a function of time, and the pitch and
// starts of a rendered square wave.

// The events an AudioParam holds after the recorded calls, in the order the
// browser keeps them: by time, a later call at the same time after the
// earlier ones.
export function automation(calls) {
  const events = [];
  const insert = (event) => {
    let i = events.length;
    while (i > 0 && events[i - 1].time > event.time) i--;
    events.splice(i, 0, event);
  };
  for (const { method, args, contextTime } of calls) {
    if (method === 'setValueAtTime') insert({ kind: 'set', value: args[0], time: args[1] });
    else if (method === 'linearRampToValueAtTime') insert({ kind: 'linear', value: args[0], time: args[1] });
    else if (method === 'exponentialRampToValueAtTime') insert({ kind: 'exponential', value: args[0], time: args[1] });
    else if (method === 'setTargetAtTime') insert({ kind: 'target', value: args[0], time: args[1], constant: args[2] });
    else if (method === 'setValueCurveAtTime') insert({ kind: 'curve', values: args[0], time: args[1], duration: args[2] });
    else if (method === 'value') insert({ kind: 'set', value: args[0], time: contextTime ?? 0 });
    else if (method === 'cancelScheduledValues') {
      for (let i = events.length - 1; i >= 0; i--) if (events[i].time >= args[0]) events.splice(i, 1);
    } else if (method === 'cancelAndHoldAtTime') {
      const held = valueAt(events, args[0]);
      for (let i = events.length - 1; i >= 0; i--) if (events[i].time >= args[0]) events.splice(i, 1);
      insert({ kind: 'set', value: held, time: args[0] });
    }
  }
  return events;
}

// The value the events give at time t (seconds on the audio clock).
export function valueAt(events, t, initial = 0) {
  let value = initial;
  let time = 0;
  for (let i = 0; i < events.length; i++) {
    const e = events[i];
    if (e.kind === 'linear' || e.kind === 'exponential') {
      if (t < e.time) {
        const f = (t - time) / (e.time - time);
        if (t < time) return value;
        return e.kind === 'linear' ? value + (e.value - value) * f
          : value > 0 && e.value > 0 ? value * (e.value / value) ** f : value;
      }
      value = e.value;
      time = e.time;
      continue;
    }
    if (t < e.time) return value;
    if (e.kind === 'set') value = e.value;
    else if (e.kind === 'target') {
      const end = i + 1 < events.length ? Math.min(t, events[i + 1].time) : t;
      value = e.value + (value - e.value) * Math.exp(-(end - e.time) / e.constant);
    } else if (e.kind === 'curve') {
      const f = Math.min(1, (t - e.time) / e.duration);
      value = e.values[Math.min(e.values.length - 1, Math.floor(f * (e.values.length - 1)))];
    }
    time = Math.max(e.time, e.kind === 'curve' ? e.time + e.duration : e.time);
  }
  return value;
}

// The largest change of the value from one sample to the next, sampled at
// `rateHz` between `from` and `to`.
export function largestStep(events, from, to, rateHz = 48000) {
  let largest = 0;
  let previous = valueAt(events, from);
  for (let t = from + 1 / rateHz; t <= to; t += 1 / rateHz) {
    const v = valueAt(events, t);
    largest = Math.max(largest, Math.abs(v - previous));
    previous = v;
  }
  return largest;
}

// The mean frequency of a wave between two sample indices, from its rising
// zero crossings placed between samples.
export function measuredHz(samples, rateHz, from, to) {
  const crossings = [];
  for (let i = Math.max(1, from); i < to; i++) {
    if (samples[i - 1] < 0 && samples[i] >= 0) crossings.push(i - 1 + samples[i - 1] / (samples[i - 1] - samples[i]));
  }
  if (crossings.length < 3) return NaN;
  return ((crossings.length - 1) * rateHz) / (crossings[crossings.length - 1] - crossings[0]);
}

export const largestAbs = (samples, from, to) => {
  let m = 0;
  for (let i = Math.max(0, from); i < Math.min(samples.length, to); i++) m = Math.max(m, Math.abs(samples[i]));
  return m;
};
