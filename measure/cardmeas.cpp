// CARDMEAS's start: the console, the card (or the no-card line and exit
// code 0), the signals in card memory, the sequence, then the results
// file. Exit code 0; 1 when the results file cannot be written.
#include "console/console.h"
#include "machine/program_main.h"
#include "measure/measure.h"
#include "show/messages.h"

void ProgramMain() {
  ConsoleStartUp();
  ConsoleClear();
  GusDetect();
  if (!GusPresent) {
    ConsoleWriteLine(NoCardMessage);
    ExitProgram(0);
  }
  ResultBegin("cardmeas");
  ResultField("version", 1);
  ResultHexField("base", GusBase);
  ResultField("memory", GusMemoryKb);
  ResultField("voices", GusActiveVoices);
  ResultEnd();
  MakeSignals();
  StartSequenceClock();
  RunSequence();
  ExitProgram(ResultsSave() ? 0 : 1);
}
