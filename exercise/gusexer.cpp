// GUSEXER's start: the console, the card, the memory round trips, the
// samples, the script, then the results file. Exit code 0; 1 without a
// card or when the results file cannot be written.
#include "console/console.h"
#include "exercise/exercise.h"
#include "machine/program_main.h"

void ProgramMain() {
  ConsoleStartUp();
  ConsoleClear();
  GusDetect();
  ResultBegin("gusexer");
  ResultField("card", GusPresent ? 1 : 0);
  ResultHexField("base", GusBase);
  ResultField("memory", GusMemoryKb);
  ResultField("voices", GusActiveVoices);
  ResultField("divisor", GusRateDivisor);
  ResultEnd();
  if (!GusPresent) {
    (void)ResultsSave();
    ExitProgram(1);
  }
  CheckMemoryRoundTrips();
  MakeSamples();
  StartScriptClock();
  RunScript();
  ExitProgram(ResultsSave() ? 0 : 1);
}
