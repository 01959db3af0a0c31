// The trace: port accesses and event lines in call order, one format.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "emulator/machine_layer/pc_services.h"
#include "emulator/pc/emulated_pc.h"
#include "emulator/trace_log.h"
#include "machine/machine.h"
#include "support/pc_event_print.h"

namespace {

using Kind = Gf1UnknownAccess::Kind;

std::string ReadAll(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  return text;
}

// An emulated PC behind the machine layer with its trace in a temporary
// file and its events kept, for as long as the object lives.
class TracedPc {
 public:
  explicit TracedPc(PcConfig config)
      : pc(config),
        file_(std::tmpfile(), &std::fclose),
        trace_(file_.get()),
        installed_(pc, KeepEvents(events)) {
    pc.SetTrace(&trace_);
    InstallPcServices(&pc);
    InstallPortBus(&pc.bus());
  }
  ~TracedPc() {
    InstallPcServices(nullptr);
    InstallPortBus(nullptr);
  }
  std::string Text() {
    trace_.Flush();
    return ReadAll(file_.get());
  }

  EmulatedPc pc;
  std::vector<PcEvent> events;

 private:
  static PcHooks KeepEvents(std::vector<PcEvent>& events) {
    PcHooks hooks;
    hooks.on_event = [&events](const PcEvent& event) { events.push_back(event); };
    return hooks;
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
  TraceLog trace_;
  InstalledHooks installed_;
};

TEST(Trace, PortsAndEventsInterleaveInCallOrder) {
  PcConfig config;
  config.card.reset();
  TracedPc traced(config);

  OutByte(0x3C8, 0x05);
  const uint8_t text[] = {'H', 'e', 'j', 0x86};
  MachineTrace(MachineEvent::Line, 0, text, sizeof text);
  BiosSetVideoMode(0x13);
  (void)InByte(0x3C8);
  BiosSetTextMode(3);  // the console traces its own text-mode line
  OutWord(0x3C8, 0x1234);
  (void)InWord(0x0300);  // nothing there: all ones
  MachineTrace(MachineEvent::Exit, 255, nullptr, 0);

  EXPECT_EQ(traced.Text(),
            "out8 0x03c8 0x05\n"
            "# line Hejå\n"
            "# video-mode 0x13\n"
            "in8 0x03c8 0x00\n"
            "out16 0x03c8 0x1234\n"
            "in16 0x0300 0xffff\n"
            "# exit 255\n");
  EXPECT_EQ(traced.events, (std::vector<PcEvent>{pc_event::Line{"Hejå"}, pc_event::VideoMode{0x13},
                                                 pc_event::Exit{255}}));
}

// What the card has nothing behind stands in the trace beside the access
// that touched it: after a write's line, before a read's.
TEST(Trace, TheCardsUnknownAccessesAreEventLines) {
  PcConfig config;
  config.card = CardConfig{0x240, 1024};
  TracedPc traced(config);

  OutByte(0x343, 0x7F);
  OutByte(0x345, 0x12);
  OutByte(0x343, 0x01);
  (void)InByte(0x345);
  OutByte(0x240, 0x0B);
  OutByte(0x343, 0x4C);  // a register the card has: nothing more
  (void)InByte(0x345);

  EXPECT_EQ(traced.Text(),
            "out8 0x0343 0x7f\n"
            "out8 0x0345 0x12\n"
            "# unknown register 0x7f written\n"
            "out8 0x0343 0x01\n"
            "# unknown register 0x01 read\n"
            "in8 0x0345 0xff\n"
            "out8 0x0240 0x0b\n"
            "# undecoded port 0x0240 written\n"
            "out8 0x0343 0x4c\n"
            "in8 0x0345 0x00\n");
  EXPECT_EQ(traced.events,
            (std::vector<PcEvent>{Gf1UnknownAccess{Kind::kUnknownRegister, 0x7F, true},
                                  Gf1UnknownAccess{Kind::kUnknownRegister, 0x01, false},
                                  Gf1UnknownAccess{Kind::kUndecodedPort, 0x240, true}}));
  EXPECT_EQ(traced.pc.card()->unknown_registers(), (Gf1UnknownRegisters{.writes = 1, .reads = 1}));
}

// Every kind of event, as its line in the trace: the program's, the PC's
// and the card's.
struct EventCase {
  const char* name;
  PcEvent event;
  const char* line;
};

class EventLine : public testing::TestWithParam<EventCase> {};

TEST_P(EventLine, IsWrittenAsTheTraceHasIt) {
  PcConfig config;
  config.card.reset();
  TracedPc traced(config);
  traced.pc.ReportEvent(GetParam().event);
  EXPECT_EQ(traced.Text(), std::string("# ") + GetParam().line + "\n");
  EXPECT_EQ(traced.events, std::vector<PcEvent>{GetParam().event});
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EventLine,
    testing::Values(
        EventCase{"clear", pc_event::Clear{}, "clear"},
        EventCase{"line", pc_event::Line{" Hejrå! "}, "line  Hejrå! "},
        EventCase{"empty_line", pc_event::Line{""}, "line "},
        EventCase{"wait", pc_event::Wait{11000}, "wait 11000"},
        EventCase{"longest_wait", pc_event::Wait{65535}, "wait 65535"},
        EventCase{"text_mode", pc_event::TextMode{3}, "text-mode 3"},
        EventCase{"exit", pc_event::Exit{255}, "exit 255"},
        EventCase{"video_mode", pc_event::VideoMode{0x13}, "video-mode 0x13"},
        EventCase{"video_mode_one_digit", pc_event::VideoMode{0x04}, "video-mode 0x04"},
        EventCase{"unknown_written", Gf1UnknownAccess{Kind::kUnknownRegister, 0x7F, true},
                  "unknown register 0x7f written"},
        EventCase{"unknown_read", Gf1UnknownAccess{Kind::kUnknownRegister, 0x01, false},
                  "unknown register 0x01 read"},
        EventCase{"unmodelled_written", Gf1UnknownAccess{Kind::kUnmodelledRegister, 0x46, true},
                  "unmodelled register 0x46 written"},
        EventCase{"unmodelled_read", Gf1UnknownAccess{Kind::kUnmodelledRegister, 0x42, false},
                  "unmodelled register 0x42 read"},
        EventCase{"undecoded_written", Gf1UnknownAccess{Kind::kUndecodedPort, 0x240, true},
                  "undecoded port 0x0240 written"},
        EventCase{"undecoded_read", Gf1UnknownAccess{Kind::kUndecodedPort, 0x34F, false},
                  "undecoded port 0x034f read"}),
    [](const auto& param) { return std::string(param.param.name); });

// The program's events as the machine layer passes them on: a line's code
// page 437 bytes made UTF-8, each value in its own field.
TEST(Trace, TheProgramsEventsArriveTyped) {
  PcConfig config;
  config.card.reset();
  TracedPc traced(config);
  const uint8_t text[] = {' ', 'H', 'e', 'j', 'r', 0x86, '!', 0x01};
  MachineTrace(MachineEvent::Clear, 0, nullptr, 0);
  MachineTrace(MachineEvent::Line, 0, text, sizeof text);
  MachineTrace(MachineEvent::Wait, 4000, nullptr, 0);
  MachineTrace(MachineEvent::TextMode, 3, nullptr, 0);
  MachineTrace(MachineEvent::Exit, 0, nullptr, 0);
  EXPECT_EQ(traced.events,
            (std::vector<PcEvent>{pc_event::Clear{}, pc_event::Line{" Hejrå!☺"},
                                  pc_event::Wait{4000}, pc_event::TextMode{3}, pc_event::Exit{0}}));
  EXPECT_EQ(traced.Text(), "# clear\n# line  Hejrå!☺\n# wait 4000\n# text-mode 3\n# exit 0\n");
}

// The program's events with no PC installed (a driver run over a bus of
// its own) go nowhere.
TEST(Trace, AnEventWithNoPcInstalledGoesNowhere) {
  InstallPcServices(nullptr);
  const uint8_t text[] = {'H', 'e', 'j'};
  MachineTrace(MachineEvent::Line, 0, text, sizeof text);
  MachineTrace(MachineEvent::Exit, 0, nullptr, 0);
}

// The lines are formatted by hand: every digit of every width, as printf
// would give them, whether the stream has a buffer to write into or none;
// over several of the log's blocks, and an event longer than one.
TEST(Trace, PortLinesReadAsPrintfWouldWriteThem) {
  for (int buffering : {_IOFBF, _IONBF}) {
    char buffer[64];  // small, so lines also fall across its end; outlives the stream
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
    ASSERT_TRUE(file);
    std::setvbuf(file.get(), buffering == _IOFBF ? buffer : nullptr, buffering, sizeof buffer);
    TraceLog trace(file.get());
    std::string expected;
    const std::string long_text(TraceLog::kBlock + 3, 'x');
    trace.Event(long_text);
    expected += "# " + long_text + "\n";
    // 160 lines (2,640 bytes) a round: 100 rounds fill the log's block four
    // times, each time ending at another offset of a line.
    char line[32];
    for (int round = 0; round < 100; ++round) {
      for (unsigned port :
           {0x0000U, 0x0009U, 0x00A0U, 0x0B00U, 0xC000U, 0x3C8U, 0xFFFFU, 0x1234U}) {
        for (unsigned value : {0x00U, 0x0FU, 0xF0U, 0xFFU, 0x5AU}) {
          const auto p = static_cast<uint16_t>(port);
          trace.Out8(p, static_cast<uint8_t>(value));
          trace.In8(p, static_cast<uint8_t>(value));
          trace.Out16(p, static_cast<uint16_t>(value * 0x101 ^ 0x0F00));
          trace.In16(p, static_cast<uint16_t>(value << 4));
          std::snprintf(line, sizeof line, "out8 0x%04x 0x%02x\n", port, value);
          expected += line;
          std::snprintf(line, sizeof line, "in8 0x%04x 0x%02x\n", port, value);
          expected += line;
          std::snprintf(line, sizeof line, "out16 0x%04x 0x%04x\n", port,
                        (value * 0x101 ^ 0x0F00) & 0xFFFF);
          expected += line;
          std::snprintf(line, sizeof line, "in16 0x%04x 0x%04x\n", port, (value << 4) & 0xFFFF);
          expected += line;
        }
      }
    }
    // An event's text ends at a NUL, as it did when printed with %.*s.
    trace.Event(std::string_view("line A\0B", 8));
    expected += "# line A\n";
    trace.Flush();
    EXPECT_EQ(ReadAll(file.get()), expected) << (buffering == _IOFBF ? "buffered" : "unbuffered");
  }
}

// What the log still holds goes to the stream when it ends.
TEST(Trace, TheLastLinesReachTheStreamWhenTheLogEnds) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
  ASSERT_TRUE(file);
  {
    TraceLog trace(file.get());
    trace.Out8(0x3C8, 0x05);
    trace.Event("exit 0");
  }
  EXPECT_EQ(ReadAll(file.get()), "out8 0x03c8 0x05\n# exit 0\n");
}

}  // namespace
