#include "sequence/program.h"

#include "pc/machine.h"
#include "scenes/scene.h"
#include "score/score.h"
#include "score/tempo.h"

namespace frostwhim {
namespace {

constexpr std::uint8_t kBlack = 0;
constexpr std::uint8_t kLightGray = 7;
constexpr std::uint8_t kWhite = 15;
// The credit ends under the chorus board's last lyric column (13 + 55 - 1).
constexpr std::uint16_t kCreditFieldWidth = 55;

}  // namespace

int RunProgram(Console& console, ShowState& show) {
  console.SetBackground(kBlack);
  console.SetForeground(kLightGray);
  console.ClearScreen();

  console.WriteText("Frostwhim");
  console.NewLine();
  console.NewLine();
  console.WriteText("Programmed by Orvanteel");
  console.NewLine();
  console.NewLine();
  console.NewLine();
  console.WriteText("Merry Christmas!");
  console.NewLine();
  console.NewLine();
  console.NewLine();
  console.Pause(1000);

  console.WriteText(kSoundPrompt);
  show.soundAnswer = console.ReadAnswerChar();
  // A silent show asks for no tone: rather than feed the sound card silence
  // for the whole show, let it go.
  if (!TonesWanted(show)) console.ReleaseTones();
  console.ClearScreen();

  show.tempoSettings = InitTempoSettings();
  DrawVerseScene(console, show.lyricCursor);
  console.SetForeground(kWhite);
  PlayVerse(console, show);

  console.ClearScreen();
  DrawChorusScene(console, show.lyricCursor);
  console.SetForeground(kWhite);
  PlayChorus(console, show);

  // Silence whatever the performance left, even when no tone ever sounded.
  console.ToneOff();
  console.WriteText("FROSTWHIM by Orvanteel", kCreditFieldWidth);
  console.NewLine();
  console.Pause(700);

  console.SetBackground(kBlack);
  console.SetForeground(kWhite);
  console.ClearScreen();
  return kExitShown;
}

int RunProgram(Console& console) {
  ShowState show;  // every run starts from a fresh show
  return RunProgram(console, show);
}

}  // namespace frostwhim
