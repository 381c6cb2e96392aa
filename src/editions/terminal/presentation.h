// Whether the show is drawn as the PC's screen or told as a plain text
// stream, and where the user sees the prompt while typing the answer. A pure
// function of what the standard descriptors are, so that every combination
// can be tested without them.
#pragma once

namespace frostwhim {

struct StandardStreams {
  bool outputIsTerminal = false;
  // A terminal description with cursor addressing was found for it.
  bool outputCanDraw = false;
  // Standard output is a pipe or a socket: what it gets may well land on the
  // user's terminal a moment later (through tee or a pager).
  bool outputIsPipe = false;
  bool inputIsTerminal = false;
  // Standard error is the terminal the input comes from.
  bool errorIsInputTerminal = false;
};

enum class PromptPlace {
  Stream,         // the prompt and the answer are in the stream, nowhere else
  Stderr,         // also on the input terminal, through standard error
  InputTerminal,  // also on the input terminal, opened for it
};

struct Presentation {
  bool screen = false;  // the pictures, drawn on the terminal
  PromptPlace prompt = PromptPlace::Stream;
  // The stream goes to the terminal the answer is typed on: it shows the
  // answer as typed, with its editing.
  bool streamIsInputTerminal = false;
  // Once answered, the prompt's line is wiped from the input terminal, as
  // the stream's own copy of it is about to follow there.
  bool wipePromptLine = false;
};

Presentation ChoosePresentation(const StandardStreams& streams);

}  // namespace frostwhim
