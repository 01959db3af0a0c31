// The front end's option parser over any command line: it either refuses it
// with an OptionError or gives options that hold together; nothing else
// escapes, a flag given a value ("--fast=false") is always refused, and an
// error message never carries a control character given in an argument.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/frontend/run/options.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "options: %s\n", what);
  std::abort();
}

// A flag before any "--" that carries "=value".
bool FlagWithValue(const std::vector<std::string>& args) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--") return false;
    for (std::string_view flag :
         {"--fast=", "--help=", "--version=", "--fullscreen=", "--smooth="}) {
      if (arg.substr(0, flag.size()) == flag) return true;
    }
  }
  return false;
}

}  // namespace

// Input: the arguments after the program name, each ended by a NUL.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args = {"kvillerbo"};
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (!current.empty()) args.push_back(current);
  if (args.size() > 32) return -1;
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  FrontendOptions options;
  try {
    options = ParseOptions(static_cast<int>(args.size()), argv.data());
  } catch (const OptionError& e) {
    const std::string_view message = e.what();
    if (message.empty()) Fail("an error without a message");
    // What was given is quoted: no control character reaches the message.
    for (char c : message) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F) Fail("a control character in an error message");
    }
    return 0;
  }
  if (FlagWithValue(args)) Fail("a flag with a value was accepted");
  if (options.card) {
    const CardConfig& card = *options.card;
    if (card.memory_kb != 256 && card.memory_kb != 512 && card.memory_kb != 768 &&
        card.memory_kb != 1024) {
      Fail("a card memory size the card does not have");
    }
    if (card.base_port < 0x210 || card.base_port > 0x260 || card.base_port % 0x10 != 0) {
      Fail("a card port the card does not have");
    }
  }
  if (options.fast && options.live_audio) Fail("live audio in virtual time");
  for (const std::string* file :
       {&options.wav, &options.png, &options.screen, &options.trace, &options.png_4x3}) {
    if (file->find('\0') != std::string::npos) Fail("a file name with a NUL");
    if (!file->empty() && (*file)[0] == '-') Fail("a file name that looks like an option");
  }
  if (!options.card && (!options.png.empty() || !options.png_4x3.empty()))
    Fail("a picture without a card");
  return 0;
}
