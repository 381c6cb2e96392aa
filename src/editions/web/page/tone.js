// The tone: one square oscillator through one gain, on Web Audio. Each change
// the program asks for is logged with its moment (the song's, `songNowMs`)
// and the PC's pitch for it (from the program), and placed on the audio
// clock at that moment plus a fixed latency. It listens to the show's holds (fade, comeBack) and asks
// for one of its own while an audio context that ran has stopped
// (holdShow, releaseShow); it knows nothing of the clock.
"use strict";

(window.frostwhimParts = window.frostwhimParts || {}).tone = function createTone({
  log, noticeEl, showRunning, away, holdShow, releaseShow, songNowMs = () => performance.now(),
}) {
  const kPeakGain = 0.25; // a quarter of full scale
  const kFadeS = 0.004; // every start and stop is faded over this
  // Every tone change is placed this far after the moment it was asked on
  // the audio clock: enough for the audio thread's jitter, little enough
  // that the sound keeps with the screen.
  const kLatencyS = 0.05;
  // How long a context may take to start before the show goes on without it.
  const kLongestAudioStartMs = 2000;
  // How long the show waits, in sight, for a context that stopped under it to
  // run again (the end of a phone call, say) before it goes on without it.
  const kLongestAudioReturnMs = 6000;
  // The audio clock is taken to have stopped (the page was frozen, the
  // context suspended) when it lags the page's by more than this.
  const kAudioClockSlipS = 0.15;
  // The soonest a change can be placed on a running context's clock.
  const kSoonestS = 0.01;

  let audio = null; // {context, oscillator, gain, anchor, ran}
  let audioProblem = ""; // why the show is silent, once tones were asked for
  let tonesAsked = false;
  let tonesReleased = false; // this run asks for no tone any more
  let holdingShow = false; // the show holds for a context that stopped
  let soundingPcHz = 0; // the pitch the program last asked for, 0 for none
  let lastOnS = 0;
  const waitingTones = []; // asked, not yet placed on the audio clock

  function sayWhySilent(problem) {
    audioProblem = audioProblem || problem;
    if (tonesAsked) noticeEl.textContent = "Playing without sound: " + audioProblem;
  }

  function letShowGoOn() {
    holdingShow = false;
    releaseShow();
  }

  // In the handler of a key that may be the answer's (a user's gesture,
  // which lets the page sound): the context is made, once.
  function startAudio() {
    if (tonesReleased) return;
    if (audio) {
      resumeAudio();
      return;
    }
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
      sayWhySilent("this browser has no Web Audio.");
      return;
    }
    try {
      const context = new Context();
      const oscillator = context.createOscillator();
      oscillator.type = "square";
      const gain = context.createGain();
      gain.gain.value = 0;
      oscillator.connect(gain);
      gain.connect(context.destination);
      oscillator.start();
      audio = { context, oscillator, gain, anchor: null, ran: false };
      context.onstatechange = audioStateChanged;
      context.resume().then(audioStateChanged, () => sayWhySilent("the browser would not start its audio."));
      // A context that has not started by then is given up: the show goes
      // on in silence rather than with its tones bunched up late.
      const tried = audio;
      setTimeout(function () {
        if (audio === tried && !audio.anchor) {
          dropAudio();
          sayWhySilent("the browser would not start its audio.");
        }
      }, kLongestAudioStartMs);
      audioStateChanged();
    } catch (error) {
      audio = null;
      sayWhySilent("the browser would not start its audio (" + error.message + ").");
    }
  }

  // The context runs, or stopped. Once it has run, a context that stops
  // (suspended by the browser, "interrupted" by a phone call) holds the show,
  // which goes on with it when it runs again; one that does not run again
  // within kLongestAudioReturnMs in sight is let go, and the show goes on in
  // silence, saying why. It is not pushed to run meanwhile (whoever stopped
  // it knows why); the page's return and the user's keys and taps ask it.
  function audioStateChanged() {
    if (!audio) return;
    const context = audio.context;
    if (context.state === "running") {
      if (!audio.ran) {
        audio.ran = true;
        anchorAudioClock();
      } else {
        reanchorAudioClock();
      }
      letShowGoOn();
      return;
    }
    if (!audio.ran || context.state === "closed" || !showRunning() || tonesReleased) return;
    if (holdingShow) return;
    holdingShow = true;
    holdShow();
    const stopped = audio;
    const giveUp = function () {
      if (audio !== stopped || audio.context.state === "running") return;
      if (away()) {
        setTimeout(giveUp, kLongestAudioReturnMs);
        return;
      }
      dropAudio();
      tonesAsked = true;
      sayWhySilent("the browser stopped its audio and did not start it again.");
      letShowGoOn();
    };
    setTimeout(giveUp, kLongestAudioReturnMs);
  }

  // Ties the audio clock to the page's: the context time that stands for a
  // moment of performance.now(), taken when the context runs. The context's
  // own time (what it renders next), not the moment its output is heard:
  // with a slow output device the latter would put changes behind what has
  // already been rendered.
  function anchorAudioClock() {
    if (!audio || audio.context.state !== "running") return;
    audio.anchor = { contextS: audio.context.currentTime, pageMs: performance.now() };
    joinTheSong();
    noticeEl.textContent = "";
    audioProblem = "";
    placeAsked();
  }

  // A context that took its time to run (Firefox's first one may take over a
  // second) joins the song where the picture is: the changes asked before it
  // ran whose moments have passed are not played late, which would put the
  // sound behind the lyrics for the rest of the show, and the note that
  // should be sounding by now starts at once. Such a change is logged with
  // no audio time, the joined note as `joined`.
  function joinTheSong() {
    const soonestS = audio.context.currentTime + kSoonestS;
    let sounding = null;
    while (waitingTones.length > 0 && audioTimeFor(waitingTones[0].entry.atMs, false) < soonestS) {
      sounding = waitingTones.shift().entry;
    }
    if (!sounding || sounding.pcHz === 0) return;
    sounding.joined = true;
    sounding.audioTime = soonestS;
    soundFrom(sounding.pcHz, soonestS);
  }

  // A tone from silence at `t`, faded in.
  function soundFrom(pcHz, t) {
    audio.oscillator.frequency.setValueAtTime(pcHz, t);
    audio.gain.gain.setValueAtTime(0, t);
    audio.gain.gain.linearRampToValueAtTime(kPeakGain, t + kFadeS);
    lastOnS = t;
  }

  // After the audio clock stood still while the page's ran on (the page was
  // frozen, the context suspended), the two are tied anew from this moment.
  function reanchorAudioClock() {
    if (!audio || !audio.anchor) return;
    audio.anchor = { contextS: audio.context.currentTime, pageMs: performance.now() };
  }

  function audioTimeFor(pageMs, soonAsPast = true) {
    const anchor = audio.anchor;
    const at = anchor.contextS + (pageMs - anchor.pageMs) / 1000 + kLatencyS;
    // Should the clocks have drifted so far that this lies in the past,
    // start it at once rather than never.
    return soonAsPast ? Math.max(at, audio.context.currentTime) : at;
  }

  // Places one change on the audio clock: a start fades in from its moment,
  // a stop fades out so as to be silent at its moment, so that back-to-back
  // notes never overlap; a change of pitch while sounding keeps the phase.
  function placeTone(change) {
    const entry = change.entry;
    const t = audioTimeFor(entry.atMs);
    entry.audioTime = t;
    if (entry.pcHz === change.fromPcHz) return;
    const gain = audio.gain.gain;
    if (entry.pcHz > 0) {
      audio.oscillator.frequency.setValueAtTime(entry.pcHz, t);
      if (change.fromPcHz === 0) {
        gain.setValueAtTime(0, t);
        gain.linearRampToValueAtTime(kPeakGain, t + kFadeS);
        lastOnS = t;
      }
    } else {
      const fadeFromS = Math.min(t, Math.max(t - kFadeS, lastOnS + kFadeS));
      gain.setValueAtTime(kPeakGain, fadeFromS);
      gain.linearRampToValueAtTime(0, t);
    }
  }

  // Tones are asked for with their moments and placed on the audio clock
  // by those moments, a little later: at the next wait, or at the end.
  function placeAsked() {
    if (!audio || !audio.anchor) return;
    for (const change of waitingTones) placeTone(change);
    waitingTones.length = 0;
  }

  function dropAudio() {
    if (!audio) return;
    const closing = audio;
    audio = null;
    waitingTones.length = 0;
    closing.context.onstatechange = null;
    try {
      closing.oscillator.stop();
    } catch (error) {
      // Already stopped.
    }
    closing.context.close().catch(() => {});
  }

  // A stopped context may run again when asked from the user's key or tap,
  // or when the page comes back in sight.
  function askToRun(onlyOnceRan) {
    if (audio && (audio.ran || !onlyOnceRan) && audio.context.state !== "running") audio.context.resume().catch(() => {});
  }
  for (const type of ["keydown", "pointerdown"]) window.addEventListener(type, () => askToRun(true), true);
  document.addEventListener("visibilitychange", function () {
    if (!document.hidden) askToRun(false);
  });

  function resumeAudio() {
    if (audio && audio.context.state !== "running") audio.context.resume().catch(() => {});
  }

  return {
    startAudio,
    // At the answer's Enter: a context made before and not running yet is
    // asked again, inside this gesture; none is made.
    resumeAudio,
    placeAsked,
    // `pcHz`: the pitch the PC's timer gives for `hz`; 0 for off.
    ask(hz, pcHz) {
      const entry = { kind: "tone", hz, pcHz, atMs: songNowMs(), audioTime: null };
      log.push(entry);
      if (pcHz > 0 && !tonesAsked) {
        tonesAsked = true;
        if (audioProblem) sayWhySilent(audioProblem);
      }
      if (audio) waitingTones.push({ entry, fromPcHz: soundingPcHz });
      soundingPcHz = pcHz;
    },
    // Should the audio clock have fallen behind the page's without a word
    // (a frozen page whose context stood still), it is tied anew.
    watchClock() {
      if (!audio || !audio.anchor || audio.context.state !== "running") return;
      const expectedS = audio.anchor.contextS + (performance.now() - audio.anchor.pageMs) / 1000;
      if (expectedS - audio.context.currentTime > kAudioClockSlipS) reanchorAudioClock();
    },
    // The show holds: the tone fades.
    fade() {
      if (!audio || !audio.anchor) return;
      const nowS = audio.context.currentTime;
      const gain = audio.gain.gain;
      gain.cancelScheduledValues(nowS);
      audio.oscillator.frequency.cancelScheduledValues(nowS);
      gain.setValueAtTime(gain.value, nowS);
      gain.linearRampToValueAtTime(0, nowS + kFadeS);
    },
    // The show goes on: the tone it was sounding comes back.
    comeBack() {
      if (!audio || !audio.anchor) return;
      if (audio.context.state !== "running") return;
      reanchorAudioClock();
      if (soundingPcHz === 0) return;
      soundFrom(soundingPcHz, audioTimeFor(performance.now()));
    },
    // The show asks for no tone from now on: let the audio hardware go.
    release() {
      tonesReleased = true;
      dropAudio();
      letShowGoOn();
    },
    reset() {
      soundingPcHz = 0;
      tonesAsked = false;
      tonesReleased = false;
    },
  };
};
