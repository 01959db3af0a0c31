// SDL2 is opened at run time, only when a window or live sound is asked
// for: a run without them (--fast, a terminal, --display none --audio none)
// loads none of the libraries SDL brings. The program is not linked
// with SDL; the SDL functions the front end calls are defined in
// sdl_library.cpp under SDL's own names (so the callers read as plain SDL),
// each calling through a table that LoadSdl fills.
#pragma once

#include <string>

// The SDL library's file name, as its Debian package installs it.
inline constexpr char kSdlLibrary[] = "libSDL2-2.0.so.0";

// Opens SDL and finds every function used, the first time; false, with the
// reason in *why, when it cannot (later calls give the same answer). No
// other SDL function may be called before it has said yes.
bool LoadSdl(std::string* why);

// Another thread may still be inside SDL (a sound device that did not open
// in time): from now on SDL is never quit.
void KeepSdlRunning();
// Whether SDL may be quit once no part of it is in use.
bool SdlMayQuit();
