// Parses the command line with cxxopts and checks every value.
#include "platform/host/frontend/run/options.h"

#include <cxxopts.hpp>
#include <string_view>

#include "platform/host/frontend/outputs/quoted_name.h"

namespace {

// The options that take no value; "--smooth=false" is refused, not read.
constexpr std::string_view kFlags[] = {"fast", "fullscreen", "smooth", "help", "version", "dosbox"};

// One parser serves both ParseOptions and HelpText, so the help cannot drift from what is
// accepted. Options with a default can be read without asking whether they were given; the file
// names and scale have none and need count() first. Values are taken as strings, so that the
// checks and their messages are this file's own.
cxxopts::Options MakeParser() {
  cxxopts::Options parser(
      "kvillerbo", "Runs the Kvillerbo show on an emulated PC with VGA and a Gravis UltraSound.");
  parser.custom_help("[OPTION...]");
  // The options as a table, one entry a few lines.
  // clang-format off
  parser.add_options("Machine")
      ("card", "the sound card's memory in KiB, or none for no card (and no picture): "
               "none|256|512|768|1024",
       cxxopts::value<std::string>()->default_value("1024"), "SIZE")
      ("port", "the card's base port, 0x210..0x260 in steps of 0x10",
       cxxopts::value<std::string>()->default_value("0x220"), "PORT")
      ("fast", "virtual time: no waiting and no live audio");
  parser.add_options("Output")
      ("audio", "live sound through the default audio device: auto|none (auto falls back to "
                "silence without a device; --fast: none)",
       cxxopts::value<std::string>()->default_value("auto"), "MODE")
      ("line-out", "where the card's line-out stage (a gentle roll-off of the highs, as a real card's "
                   "analogue output) is heard: live (the live sound only; the default), all (the WAV "
                   "too) or none (the digital mix everywhere)",
       cxxopts::value<std::string>()->default_value("live"), "WHERE")
      ("wav", "the card's output, 44,100 Hz 16-bit stereo", cxxopts::value<std::string>(), "FILE")
      ("png", "the picture as the audience saw it, 320x200 indexed PNG",
       cxxopts::value<std::string>(), "FILE")
      ("screen", "the text screen at exit, UTF-8, then the cursor's row and column",
       cxxopts::value<std::string>(), "FILE")
      ("trace", "every port access and the show's events", cxxopts::value<std::string>(), "FILE")
      ("png-4x3", "the picture as a 4:3 monitor showed it, 320N x 240N (N from --scale, else 2)",
       cxxopts::value<std::string>(), "FILE");
  parser.add_options("Display")
      ("display", "auto|window|terminal|lines|none (auto: a window if there is a display, else the "
                  "terminal if stdout is one that draws, else lines; --fast: lines). On stdout: window "
                  "and lines the show's lines, terminal the screen, none nothing",
       cxxopts::value<std::string>()->default_value("auto"), "MODE")
      ("scale", "N from 1 to 9: the window opens at 320N x 240N, or the largest 320k x 240k "
                "that fits the screen (default: 960x720 or what fits)",
       cxxopts::value<std::string>(), "N")
      ("fullscreen", "the window starts fullscreen (Alt-Enter or F11 toggles it)")
      ("smooth", "smooth scaling of the 4:3 picture instead of nearest-neighbour");
  // These go into the unnamed group, apart from the Machine, Output and Display groups.
  parser.add_options()
      ("dosbox", "the real DOS program instead: KVILLER.EXE as installed, in DOSBox with a Gravis "
                 "UltraSound (no other option)")
      ("h,help", "this help")
      ("version", "the version");
  // clang-format on
  return parser;
}

// An empty result means no card. The 0x220 is only a first value: ParseOptions replaces it with
// the port once that has been checked.
std::optional<CardConfig> ParseCard(const std::string& text) {
  if (text == "none") return std::nullopt;
  // The text must match exactly, so "0512" or "512K" is refused rather than read as 512.
  for (uint32_t kb : {256u, 512u, 768u, 1024u}) {
    if (text == std::to_string(kb)) return CardConfig{0x220, kb};
  }
  throw OptionError("--card " + QuotedName(text) + ": not one of none, 256, 512, 768, 1024");
}

// Fills in the display mode and the window's settings. Throws OptionError on a bad value, with
// options possibly filled in part.
void ParseDisplayOptions(const cxxopts::ParseResult& result, FrontendOptions& options) {
  const std::string display = result["display"].as<std::string>();
  const std::optional<DisplayMode> mode = ParseDisplayMode(display);
  if (!mode)
    throw OptionError("--display " + QuotedName(display) +
                      ": not auto, window, terminal, lines or none");
  options.display = *mode;
  // Without --scale the window's scale keeps the value WindowOptions gave it.
  if (result.count("scale") > 0) {
    const std::string scale = result["scale"].as<std::string>();
    // Exactly one digit is accepted, so "10", "03" and "+3" all fail, and the subtraction below
    // gives 1 to 9.
    if (scale.size() != 1 || scale[0] < '1' || scale[0] > '9') {
      throw OptionError("--scale " + QuotedName(scale) + ": not a whole number from 1 to 9");
    }
    options.window.scale = scale[0] - '0';
  }
  options.window.fullscreen = result.count("fullscreen") > 0;
  options.window.scaling = result.count("smooth") > 0 ? Scaling::kSmooth : Scaling::kNearest;
}

}  // namespace

// The text is read as hexadecimal with or without the prefix, so "220" and "0x220" both give
// 0x220. Anything else, including a port out of range or off the 0x10 steps, gives nullopt, and
// the caller words the error.
std::optional<uint16_t> ParseCardPort(const std::string& text) {
  std::string digits = text;
  // Longer than 2, so that a bare "0x" keeps its x and fails as a bad digit below.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
    digits.erase(0, 2);
  // At most three digits hold the value to 0xFFF, so it can neither overflow nor be cut by the
  // cast to 16 bits.
  if (digits.empty() || digits.size() > 3) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // For "240" value goes 2, 36, 576, which is 0x240.
    value = value * 16 + digit;
  }
  // 0x215 lies in the range but fails the step test; 0x270 is a step but lies beyond the range.
  if (value < 0x210 || value > 0x260 || value % 0x10 != 0) return std::nullopt;
  return static_cast<uint16_t>(value);
}

// The checks run in a fixed order: flags given a value, cxxopts' own errors, repeated options,
// file names, stray arguments, then the single values. The first failure throws OptionError, so
// only one problem is reported at a time.
FrontendOptions ParseOptions(int argc, const char* const* argv) {
  // cxxopts reads "--fast=false" as a value for the flag; a flag takes none.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // What follows a bare -- is not an option, so it is not looked at here.
    if (arg == "--") break;
    for (std::string_view flag : kFlags) {
      // The size test comes first because it makes the index of the '=' valid: "--fast=1" has 8
      // characters, more than 4 + 2, and the '=' is at index 6.
      if (arg.size() > flag.size() + 2 && arg.substr(0, 2) == "--" &&
          arg.substr(2, flag.size()) == flag && arg[flag.size() + 2] == '=') {
        throw OptionError(QuotedName(arg) + ": --" + std::string(flag) + " takes no value");
      }
    }
  }
  cxxopts::Options parser = MakeParser();
  cxxopts::ParseResult result;
  try {
    result = parser.parse(argc, argv);
  } catch (const cxxopts::exceptions::exception& e) {
    // The message may repeat what was typed, so it is quoted to keep control characters off the
    // terminal.
    throw OptionError(QuotedName(e.what()));
  }
  // Each option once: a second value would not say which one is meant.
  for (const cxxopts::KeyValue& argument : result.arguments()) {
    // Defaults are not among the arguments and count as 0, so only options really typed twice are
    // caught.
    if (result.count(argument.key()) > 1) {
      throw OptionError("--" + argument.key() + " is given more than once");
    }
  }
  // The file names first: one that looks like an option explains the
  // arguments after it ("--wav --png p.png").
  FrontendOptions options;
  // Reads one file name and leaves the target untouched when its option was not given.
  const auto file = [&](const char* name, std::string* target) {
    if (result.count(name) == 0) return;
    *target = result[name].as<std::string>();
    if (target->empty()) throw OptionError(std::string("--") + name + ": the file name is empty");
    // This refuses a lone "-" too, so it is no shorthand for stdout here.
    if ((*target)[0] == '-') {
      throw OptionError(std::string("--") + name + " " + QuotedName(*target) +
                        ": looks like an option; a file of that name is ./" + QuotedName(*target));
    }
  };
  file("wav", &options.wav);
  file("png", &options.png);
  file("screen", &options.screen);
  file("trace", &options.trace);
  file("png-4x3", &options.png_4x3);
  // The program takes no positional arguments, so any word left over is an error.
  if (!result.unmatched().empty()) {
    throw OptionError("unexpected argument " + QuotedName(result.unmatched().front()));
  }

  // help and version are only noted here and the checks below still run: "--help --card 5" ends in
  // an error, not the help.
  options.help = result.count("help") > 0;
  options.version = result.count("version") > 0;
  // argc is 2 for the program's name and --dosbox alone, so any further word is refused.
  options.dosbox = result.count("dosbox") > 0;
  // DOSBox runs the machine and takes the screen and sound itself.
  if (options.dosbox && argc > 2) throw OptionError("--dosbox takes no other option");
  options.card = ParseCard(result["card"].as<std::string>());
  // The port is checked even with --card none, where it then has no card to go to.
  const std::string port = result["port"].as<std::string>();
  const std::optional<uint16_t> base = ParseCardPort(port);
  if (!base)
    throw OptionError("--port " + QuotedName(port) + ": not one of 0x210, 0x220, ..., 0x260");
  if (options.card) options.card->base_port = *base;

  options.fast = result.count("fast") > 0;
  const std::string audio = result["audio"].as<std::string>();
  if (audio != "auto" && audio != "none") {
    throw OptionError("--audio " + QuotedName(audio) + ": not auto or none");
  }
  // --fast wins over --audio auto, even when auto was typed out, and no error is raised.
  options.live_audio = audio == "auto" && !options.fast;
  const std::string line_out = result["line-out"].as<std::string>();
  if (line_out == "live") {
    options.line_out = LineOut::kLive;
  } else if (line_out == "all") {
    options.line_out = LineOut::kAll;
  } else if (line_out == "none") {
    options.line_out = LineOut::kNone;
  } else {
    throw OptionError("--line-out " + QuotedName(line_out) + ": not live, all or none");
  }

  // The scale read here is also what the 4:3 picture output uses, so it matters without a window
  // too.
  ParseDisplayOptions(result, options);
  // Without a card the show ends before its picture: there is none to write.
  if (!options.card) {
    // Only the two picture outputs are refused; the WAV, the trace and the text screen stay
    // allowed without a card.
    for (const char* name : {"png", "png-4x3"}) {
      if (result.count(name) > 0) {
        throw OptionError(std::string("--") + name +
                          ": with --card none the show shows no picture");
      }
    }
  }
  return options;
}

namespace {

// cxxopts leaves a blank where it wraps a description.
std::string WithoutTrailingBlanks(const std::string& text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    // Each turn handles one line. For "ab  ", a newline and "cd", end is 4 and last steps back to
    // 2, so "ab" is copied and the next line starts at 5.
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t last = end;
    while (last > start && text[last - 1] == ' ') --last;
    out.append(text, start, last - start);
    // A newline is added only where the text had one, so a last line without one stays so. There
    // start passes the size and the loop ends.
    if (end < text.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace

std::string HelpText() {
  // Only the text from cxxopts is trimmed; the lines added after it are output as written, so they
  // must carry no trailing blanks themselves.
  return WithoutTrailingBlanks(MakeParser().help()) +
         "\nULTRASND in the environment is passed to the show.\n"
         "Ctrl-C is the PC's Ctrl-Break: the show ends after its next line (exit code\n"
         "255).\n"
         "In the window also Ctrl-Break; Ctrl-Q or closing it ends the run at once (255),\n"
         "Alt-Enter or F11 toggle fullscreen, F12 saves kvillerbo-NNNN.png.\n"
         "A second Ctrl-C ends the run at once (255; SIGTERM, SIGHUP, SIGQUIT and any\n"
         "other signal that ends a process: 128 + signal) and writes no output file.\n"
         "Ctrl-Z stops the show and fg goes on; no stop is recorded as sound.\n"
         "A file name starting with - is refused: give it as ./-name.\n"
         "Each option may be given once.\n"
         "A bad option, an output that cannot be written or stdout failing: 2.\n";
}
