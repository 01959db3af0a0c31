// The show's sequence from start to exit.
#include "console/console.h"
#include "gus/gus.h"
#include "machine/machine.h"
#include "machine/program_main.h"
#include "show/messages.h"
#include "show/show.h"

namespace {

const uint16_t WelcomePauseMs = 4000;
// Outlasts the speech's 10.37 s, which is already playing when the hold begins, so GusReset does
// not cut it off.
const uint16_t PictureHoldMs = 11000;
const uint8_t GraphicsMode = 0x13;
const uint8_t TextMode = 3;

}  // namespace

void ProgramMain() {
  ConsoleStartUp();
  RunShow();
}

void RunShow() {
  ConsoleClear();
  GusDetect();
  if (!GusPresent) {
    ConsoleWriteLine(NoCardMessage);
    // Does not return, so nothing below runs without a card.
    ExitProgram(0);
  }
  ConsoleWriteLine(EmptyLine);
  ConsoleWriteLine(WelcomeMessage);
  ConsoleWriteLine(IntroMessage);
  WaitMilliseconds(WelcomePauseMs);

  PlaySpeech();
  // ShowPicture writes straight to the 320x200 frame buffer, so the mode must be set first.
  BiosSetVideoMode(GraphicsMode);
  ShowPicture();
  WaitMilliseconds(PictureHoldMs);

  GusReset(0);  // every voice stopped
  ConsoleSetTextMode(TextMode);
  ConsoleWriteLine(GoodbyeMessage);
  ConsoleWriteLine(EmptyLine);
  ExitProgram(0);
}
