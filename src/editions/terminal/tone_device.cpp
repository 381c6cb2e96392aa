#include "terminal/tone_device.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "terminal/signals.h"
#include "pc/tone_synth.h"

namespace frostwhim {
namespace {

// SDL is loaded only when a show asks for sounds: linked in, it brings some
// fifty libraries (a desktop's display, sound server and message bus) into
// every run, and a silent one needs none of them. The program then runs,
// silently, where SDL is not installed at all.
struct SdlCalls {
  decltype(&SDL_SetHint) SetHint;
  decltype(&SDL_InitSubSystem) InitSubSystem;
  decltype(&SDL_QuitSubSystem) QuitSubSystem;
  decltype(&SDL_Quit) Quit;
  decltype(&SDL_GetError) GetError;
  decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
  decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
  decltype(&SDL_GetAudioDeviceStatus) GetAudioDeviceStatus;
  decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
};
SdlCalls gSdl{};

template <typename Call>
bool Resolve(void* library, const char* name, Call& call) {
  call = reinterpret_cast<Call>(dlsym(library, name));
  return call != nullptr;
}

// Loads SDL and finds its calls; empty when it worked, else why not. Only
// ever on the device's thread, once a process (never unloaded: its threads
// may outlive the device).
std::string LoadSdl() {
  void* library = dlopen(FROSTWHIM_SDL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    return std::string("no sound library: ") + (why != nullptr ? why : FROSTWHIM_SDL_LIBRARY);
  }
  SdlCalls calls{};
  const bool all = Resolve(library, "SDL_SetHint", calls.SetHint) &&
                   Resolve(library, "SDL_InitSubSystem", calls.InitSubSystem) &&
                   Resolve(library, "SDL_QuitSubSystem", calls.QuitSubSystem) &&
                   Resolve(library, "SDL_Quit", calls.Quit) && Resolve(library, "SDL_GetError", calls.GetError) &&
                   Resolve(library, "SDL_OpenAudioDevice", calls.OpenAudioDevice) &&
                   Resolve(library, "SDL_PauseAudioDevice", calls.PauseAudioDevice) &&
                   Resolve(library, "SDL_GetAudioDeviceStatus", calls.GetAudioDeviceStatus) &&
                   Resolve(library, "SDL_CloseAudioDevice", calls.CloseAudioDevice);
  if (!all) return std::string("the sound library lacks a call the program needs: ") + FROSTWHIM_SDL_LIBRARY;
  gSdl = calls;
  return {};
}

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

ToneDevice::~ToneDevice() { Close(); }

void ToneDevice::OpenInBackground() {
  if (worker_.joinable()) return;
  // Without a thread (a process limit), the show is silent, not ended.
  try {
    StartWorker();
  } catch (const std::system_error& failure) {
    NoteProblem(std::string("no thread for the sound device: ") + failure.what());
  }
}

void ToneDevice::StartWorker() {
  worker_ = std::thread([this] {
    BlockCaughtSignals();  // and so do SDL's threads, started from this one
    const std::string unloaded = gSdl.Quit != nullptr ? std::string() : LoadSdl();
    if (unloaded.empty()) {
      sdlLoaded_ = true;
      Open();
    } else {
      NoteProblem(unloaded);
    }
    std::unique_lock<std::mutex> lock(stateLock_);
    openFinished_ = true;
    stateChanged_.notify_all();
    stateChanged_.wait(lock, [this] { return releaseAsked_ || closeAsked_; });
    const bool closing = !releaseAsked_;
    lock.unlock();
    if (closing) FadeOut();
    Shut(closing);
    if (sdlLoaded_) gSdl.Quit();
    lock.lock();
    closed_ = true;
    stateChanged_.notify_all();
  });
}

bool ToneDevice::WaitUntilOpen() {
  if (!worker_.joinable()) return false;
  std::unique_lock<std::mutex> lock(stateLock_);
  stateChanged_.wait(lock, [this] { return openFinished_; });
  return device_ != 0;
}

void ToneDevice::Release() {
  std::lock_guard<std::mutex> lock(stateLock_);
  releaseAsked_ = true;
  stateChanged_.notify_all();
}

void ToneDevice::NoteProblem(const std::string& what) {
  std::lock_guard<std::mutex> lock(problemLock_);
  if (problem_.empty()) problem_ = what;
}

void ToneDevice::Open() {
  // The terminal console owns the signals: SDL must not take SIGINT or SIGTERM.
  gSdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  gSdl.SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Frostwhim");
  if (gSdl.InitSubSystem(SDL_INIT_AUDIO) != 0) {
    NoteProblem(std::string("no sound device: ") + gSdl.GetError());
    return;
  }
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = kBufferFrames;
  want.callback = &ToneDevice::Fill;
  want.userdata = this;
  synth_ = new ToneSynth(kSampleRate);
  SDL_AudioSpec have{};
  device_ = gSdl.OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    NoteProblem(std::string("the sound device could not be opened: ") + gSdl.GetError());
    delete static_cast<ToneSynth*>(synth_);
    synth_ = nullptr;
    gSdl.QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  lastFillNs_ = NowNs();  // a device that never asks for a buffer has stalled too
  gSdl.PauseAudioDevice(device_, 0);
}

void ToneDevice::FadeOut() {
  // Close asked for silence just before; so that the last tone does not
  // end in a click.
  if (device_ != 0 && gSdl.GetAudioDeviceStatus(device_) != SDL_AUDIO_STOPPED) WaitUntilQuiet();
}

void ToneDevice::Shut(bool checkStatus) {
  if (device_ == 0) return;
  if (checkStatus && gSdl.GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
    NoteProblem(std::string("the sound device stopped working: ") + gSdl.GetError());
  }
  gSdl.CloseAudioDevice(device_);
  device_ = 0;
  delete static_cast<ToneSynth*>(synth_);
  synth_ = nullptr;
  gSdl.QuitSubSystem(SDL_INIT_AUDIO);
}

void ToneDevice::Fill(void* self, std::uint8_t* stream, int bytes) {
  auto* device = static_cast<ToneDevice*>(self);
  auto* synth = static_cast<ToneSynth*>(device->synth_);
  auto* out = reinterpret_cast<float*>(stream);
  const int frames = bytes / static_cast<int>(sizeof(float));
  const std::int64_t now = NowNs();
  device->lastFillNs_.store(now, std::memory_order_relaxed);
  const BufferClock::Window window = device->clock_.Next(now);
  device->changes_.Render(*synth, out, frames, window.fromNs, window.toNs, device->held_);
  if (synth->Silent()) {
    device->quietBuffers_.fetch_add(1);
  } else {
    device->quietBuffers_ = 0;
  }
}

void ToneDevice::Sound(std::uint16_t hz) {
  quietBuffers_ = 0;
  changes_.Ask(NowNs(), PcTimerPitchHz(hz));
}

void ToneDevice::Silence() { changes_.Ask(NowNs(), 0.0); }

void ToneDevice::Hold(bool held) { held_ = held; }

void ToneDevice::WaitUntilQuiet() {
  if (device_ == 0) return;
  // The last change reaches a buffer a latency after it was asked for; then
  // the fade, and a buffer of silence behind it.
  constexpr std::int64_t kLimitNs = kLatencyNs + 4 * kBufferNs;
  const std::int64_t until = NowNs() + kLimitNs;
  while (quietBuffers_ < 2 && NowNs() < until && !Stalled()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool ToneDevice::Stalled() const {
  return device_ != 0 && NowNs() - lastFillNs_.load(std::memory_order_relaxed) > kStalledNs;
}

bool ToneDevice::Close() {
  if (!worker_.joinable()) return true;
  Silence();  // the fade starts while the worker is told
  std::unique_lock<std::mutex> lock(stateLock_);
  closeAsked_ = true;
  stateChanged_.notify_all();
  // A device still opening, or one that takes no sound, would only keep us.
  const bool opened = openFinished_;
  const bool hopeless = !opened || (!releaseAsked_ && Stalled());
  if (!hopeless) {
    stateChanged_.wait_for(lock, std::chrono::nanoseconds(kCloseGraceNs), [this] { return closed_; });
  }
  if (closed_) {
    lock.unlock();
    worker_.join();
    return true;
  }
  lock.unlock();
  // A device that took sound to the end but was slow to close played the
  // whole show: nothing to say about it.
  if (!opened) NoteProblem("the sound device did not answer");
  else if (Stalled()) NoteProblem("the sound device stopped working: it stopped taking sound");
  worker_.detach();
  return false;
}

std::string ToneDevice::Problem() {
  std::lock_guard<std::mutex> lock(problemLock_);
  return problem_;
}

}  // namespace frostwhim
