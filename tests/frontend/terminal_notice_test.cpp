// The terminal view's Ctrl-Break notice: on the line below the 80x25 area
// when the terminal has a row to spare, else in the terminal's title (its
// own title kept on the terminal's title stack); gone once the break is no
// longer pending.
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/host/frontend/terminal/terminal_session.h"
#include "platform/host/frontend/terminal/terminal_view.h"

namespace {

using testing::HasSubstr;
using testing::Not;

class Pty {
 public:
  explicit Pty(unsigned short rows) {
    winsize size{};
    size.ws_row = rows;
    size.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
      throw std::runtime_error("openpty");
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~Pty() {
    close(master_);
    close(slave_);
  }
  int slave() const { return slave_; }
  // What was written since the last call.
  std::string Output() const {
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;)
      out.append(buffer, static_cast<size_t>(n));
    return out;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

const std::string kNotice = TerminalView::kBreakNotice;

struct NoticeCase {
  unsigned short rows;
  std::string shown;    // what puts the notice up
  std::string cleared;  // what takes it away
};

class BreakNotice : public testing::TestWithParam<NoticeCase> {};

TEST_P(BreakNotice, ShownWhilePendingAndTakenAwayAfter) {
  const NoticeCase c = GetParam();
  Pty pty(c.rows);
  VgaScreen vga;
  Keyboard keyboard;
  keyboard.HookCtrlBreak();
  TerminalSession session(pty.slave());
  TerminalView view(vga, session);
  view.WatchBreak(keyboard);
  view.Draw();
  EXPECT_THAT(pty.Output(), Not(HasSubstr(kNotice)));
  keyboard.PressCtrlBreak();
  view.Settle();
  EXPECT_THAT(pty.Output(), HasSubstr(c.shown + kNotice));
  view.Settle();
  EXPECT_EQ(pty.Output(), "") << "shown once";
  keyboard.ClearBreak();
  view.Settle();
  EXPECT_EQ(pty.Output(), c.cleared);
  // Taken away also when a frame is drawn first.
  keyboard.PressCtrlBreak();
  view.Settle();
  EXPECT_THAT(pty.Output(), HasSubstr(kNotice));
  keyboard.ClearBreak();
  view.Draw();
  EXPECT_THAT(pty.Output(), HasSubstr(c.cleared));
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, BreakNotice,
    testing::Values(NoticeCase{26, "\x1b[26;1H\x1b[0m\x1b[2K", "\x1b[26;1H\x1b[0m\x1b[2K"},
                    NoticeCase{31, "\x1b[29;1H\x1b[0m\x1b[2K", "\x1b[29;1H\x1b[0m\x1b[2K"},
                    NoticeCase{25, "\x1b[22;2t\x1b]2;", "\x1b]2;\x07\x1b[23;2t"}));

// The notice in the title: the terminal's own title is pushed on its title
// stack first and popped however the session ends, also from a signal.
class TitleOnTheWayOut : public testing::TestWithParam<bool> {};

TEST_P(TitleOnTheWayOut, IsTheTerminalsOwnAgain) {
  Pty pty(25);
  VgaScreen vga;
  Keyboard keyboard;
  keyboard.HookCtrlBreak();
  TerminalSession session(pty.slave());
  TerminalView view(vga, session);
  view.WatchBreak(keyboard);
  view.Draw();
  keyboard.PressCtrlBreak();
  view.Settle();
  const std::string shown = pty.Output();
  EXPECT_LT(shown.find("\x1b[22;2t"), shown.find("\x1b]2;" + kNotice))
      << "pushed before it is changed";
  if (GetParam()) {
    RestoreTerminalFromSignal();
  } else {
    session.Restore();
  }
  const std::string left = pty.Output();
  EXPECT_THAT(left, HasSubstr("\x1b[23;2t"));
  EXPECT_LT(left.find("\x1b[23;2t"), left.find("\x1b[?1049l"))
      << "popped before the screen is left";
  session.Restore();
  EXPECT_EQ(pty.Output(), "") << "popped once";
}

INSTANTIATE_TEST_SUITE_P(Ways, TitleOnTheWayOut, testing::Values(false, true));

// Without the notice in the title, the title is left alone.
TEST(TitleOnTheWayOut, IsNotTouchedWhenTheNoticeHadARow) {
  Pty pty(26);
  VgaScreen vga;
  Keyboard keyboard;
  keyboard.HookCtrlBreak();
  TerminalSession session(pty.slave());
  TerminalView view(vga, session);
  view.WatchBreak(keyboard);
  keyboard.PressCtrlBreak();
  view.Draw();
  session.Restore();
  const std::string out = pty.Output();
  EXPECT_THAT(out, Not(HasSubstr("\x1b[22;2t")));
  EXPECT_THAT(out, Not(HasSubstr("\x1b[23;2t")));
}

// A terminal that went away: the failed write is kept for the run to end on.
TEST(TerminalWrites, AFailedWriteIsKept) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  TerminalSession session(slave);
  EXPECT_EQ(session.WriteError(), 0);
  close(master);
  session.Write("gone");
  EXPECT_EQ(session.WriteError(), EIO);
  session.Restore();
  close(slave);
}

}  // namespace
