// kvillerbo --dosbox: the real DOS program, KVILLER.EXE as the package
// installs it, started in the installed DOSBox with a Gravis UltraSound.
#pragma once

#include <string>

// The folder the package installs KVILLER.EXE and its DOSBox configuration
// in, found from the program's own place: <prefix>/bin/kvillerbo gives
// <prefix>/share/kvillerbo, so an unpacked or relocated package works too.
std::string PackagedDosFolder();

// Replaces this process with DOSBox running KVILLER.EXE from folder, with
// folder/dosbox-gus.conf. Returns only when that cannot be done, after one
// line on stderr saying why (without DOSBox: the package to install), with
// the exit code to end with (1).
int RunInDosbox(const std::string& folder);
