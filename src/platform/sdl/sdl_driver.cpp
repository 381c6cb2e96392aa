// SDL's audio as the tone worker's driver: SDL calls back for each buffer on
// a thread of its own, and the buffer clock tells which stretch of the wall
// clock each buffer stands for.
#include <SDL.h>
#include <dlfcn.h>

#include <string>
#include <utility>

#include "sdl/buffer_clock.h"
#include "sdl/sdl_driver.h"

namespace frostwhim {
namespace {

// SDL is loaded only when a show asks for sounds: linked in, it brings a
// desktop's display, sound server and message bus libraries into every run,
// and a silent one needs none of them. The program then runs, silently,
// where SDL is not installed at all.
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

template <typename Call>
bool Resolve(void* library, const char* name, Call& call) {
  call = reinterpret_cast<Call>(dlsym(library, name));
  return call != nullptr;
}

// Loads SDL and finds its calls; empty when it worked, else why not. Never
// unloaded: the device's threads may outlive it (a second load in the same
// process finds it loaded).
std::string LoadSdl(SdlCalls& calls) {
  void* library = dlopen(FROSTWHIM_SDL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    return std::string("no sound library: ") + (why != nullptr ? why : FROSTWHIM_SDL_LIBRARY);
  }
  const bool all = Resolve(library, "SDL_SetHint", calls.SetHint) &&
                   Resolve(library, "SDL_InitSubSystem", calls.InitSubSystem) &&
                   Resolve(library, "SDL_QuitSubSystem", calls.QuitSubSystem) &&
                   Resolve(library, "SDL_Quit", calls.Quit) && Resolve(library, "SDL_GetError", calls.GetError) &&
                   Resolve(library, "SDL_OpenAudioDevice", calls.OpenAudioDevice) &&
                   Resolve(library, "SDL_PauseAudioDevice", calls.PauseAudioDevice) &&
                   Resolve(library, "SDL_GetAudioDeviceStatus", calls.GetAudioDeviceStatus) &&
                   Resolve(library, "SDL_CloseAudioDevice", calls.CloseAudioDevice);
  if (!all) return std::string("the sound library lacks a call the program needs: ") + FROSTWHIM_SDL_LIBRARY;
  return {};
}

class SdlDriver final : public ToneDriver {
 public:
  explicit SdlDriver(SdlThreadHooks hooks) : hooks_(std::move(hooks)) {}
  bool Open(ToneSession& session) override;
  bool Play(ToneSession& session) override;
  void Close(ToneSession& session, bool closing) override;
  std::int64_t QuietWithinNs() const override {
    // The last change reaches a buffer a latency after it was asked for;
    // then the fade, and a buffer of silence behind it.
    return SdlBuffers::kLatencyNs + 4 * SdlBuffers::kBufferNs;
  }

 private:
  // On SDL's audio thread.
  static void Fill(void* self, std::uint8_t* stream, int bytes);

  SdlThreadHooks hooks_;
  SdlCalls sdl_{};
  SDL_AudioDeviceID device_ = 0;
  ToneSession* session_ = nullptr;
  // The callback's own: which moments each buffer stands for.
  BufferClock clock_{SdlBuffers::kBufferNs, SdlBuffers::kLatencyNs};
};

bool SdlDriver::Open(ToneSession& session) {
  if (hooks_.opening) hooks_.opening();  // SDL's threads start from this one
  const std::string unloaded = LoadSdl(sdl_);
  if (!unloaded.empty()) {
    session.NoteProblem(unloaded);
    return false;
  }
  // The edition owns the signals: SDL must not take SIGINT or SIGTERM.
  sdl_.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  sdl_.SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Frostwhim");
  if (sdl_.InitSubSystem(SDL_INIT_AUDIO) != 0) {
    session.NoteProblem(std::string("no sound device: ") + sdl_.GetError());
    sdl_.Quit();
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = kToneSampleRateHz;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = SdlBuffers::kBufferFrames;
  want.callback = &SdlDriver::Fill;
  want.userdata = this;
  session_ = &session;
  SDL_AudioSpec have{};
  device_ = sdl_.OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    session.NoteProblem(std::string("the sound device could not be opened: ") + sdl_.GetError());
    sdl_.QuitSubSystem(SDL_INIT_AUDIO);
    sdl_.Quit();
    return false;
  }
  sdl_.PauseAudioDevice(device_, 0);
  return true;
}

bool SdlDriver::Play(ToneSession& session) {
  // The callbacks play; this thread only waits for the end. The show asked
  // for silence just before it closes: a fade, so that the last tone does
  // not end in a click.
  if (session.WaitForEnd() == ToneSession::Request::kClose &&
      sdl_.GetAudioDeviceStatus(device_) != SDL_AUDIO_STOPPED) {
    session.WaitUntilQuiet();
  }
  return true;
}

void SdlDriver::Close(ToneSession& session, bool closing) {
  if (closing && sdl_.GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
    session.NoteProblem(std::string("the sound device stopped working: ") + sdl_.GetError());
  }
  sdl_.CloseAudioDevice(device_);
  device_ = 0;
  sdl_.QuitSubSystem(SDL_INIT_AUDIO);
  sdl_.Quit();
}

void SdlDriver::Fill(void* self, std::uint8_t* stream, int bytes) {
  auto& driver = *static_cast<SdlDriver*>(self);
  if (driver.hooks_.filling) driver.hooks_.filling();  // SDL's audio thread
  const BufferClock::Window window = driver.clock_.Next(driver.session_->NowNs());
  driver.session_->Render(reinterpret_cast<float*>(stream), bytes / static_cast<int>(sizeof(float)), window.fromNs,
                          window.toNs);
}

}  // namespace

std::unique_ptr<ToneDriver> MakeSdlDriver(SdlThreadHooks hooks) {
  return std::make_unique<SdlDriver>(std::move(hooks));
}

}  // namespace frostwhim
