// The X library's own ends taken over. By default libX11 prints its report
// and exits when the connection to the X server breaks (the server gone,
// the client killed with xkill or xdotool windowkill) or when the server
// reports an error (the window destroyed by another client): that would
// leave the staging files behind. Here a broken connection ends the process
// through the front end (one line, the terminal restored, the staging files
// removed, exit code 1, or the stop's code if one was asked for), and an
// error is kept for the window to act on.
#pragma once

#include <string>

// Takes over the handlers if SDL's video has loaded libX11; call after SDL's
// video has started (SDL sets handlers of its own there).
void TakeOverXErrors();
// The first error the X server reported since the last call, as a few
// words ("BadWindow on request 131"), or "".
std::string TakeXError();
