// Outputs that cannot be written are reported before the show starts (exit
// 2) with the reason and leave no file behind, the others' temporary files
// included; a name with control characters is quoted in the message.
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/host/frontend/outputs/quoted_name.h"
#include "run_kvillerbo.h"

namespace {

using testing::HasSubstr;

// Each failure is set up in a scratch folder or through the environment, and the program is then
// run as a child process. The tests judge it by its exit code, its error text, often compared
// whole, and the files left in the folder. The tables pair a bad path or TMPDIR with the message
// it must give. QuotedName is first tested by direct calls and then through the messages of real
// runs. The last test is the opposite case, an output that succeeds over an older file.
struct UnwritableCase {
  std::string option;
  std::string path;  // relative to the scratch folder
};

class UnwritableOutput : public testing::TestWithParam<UnwritableCase> {};

TEST_P(UnwritableOutput, IsReportedBeforeTheRunAndNothingIsLeft) {
  ScratchFolder folder;
  // Serves as a target that exists but cannot be written as a file. It must still be there, and
  // empty, after the run.
  std::filesystem::create_directory(folder / "a-folder");
  const std::string bad = folder / GetParam().path;
  // Every output is asked for; only the one under test cannot be written.
  std::vector<std::string> args = {"--fast"};
  for (const char* option : {"--wav", "--png", "--screen", "--trace"}) {
    args.push_back(option);
    // GetParam().option is a std::string, so == compares the text and not the pointers. The other
    // options get a good path named after them without the dashes: "--wav" writes to "wav.out".
    args.push_back(option == GetParam().option ? bad : folder / (std::string(option + 2) + ".out"));
  }
  const RunResult r = RunKvillerbo(args);
  EXPECT_EQ(r.exit_code, 2);
  // One line only: the three good outputs must not add complaints about the run being given up.
  ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
  EXPECT_THAT(r.err, HasSubstr(GetParam().option));
  EXPECT_THAT(r.err, HasSubstr(bad));
  EXPECT_EQ(r.out, "") << "the show never started";
  // Only the folder made above is left, so the good outputs were neither finished nor left half
  // made.
  EXPECT_THAT(folder.Files(), testing::ElementsAre("a-folder"));
  // A temporary file could also have been made inside the target folder, so that is looked at
  // separately.
  EXPECT_TRUE(std::filesystem::is_empty(folder / "a-folder"));
}

INSTANTIATE_TEST_SUITE_P(Cases, UnwritableOutput,
                         testing::Values(UnwritableCase{"--wav", "missing/w.wav"},
                                         UnwritableCase{"--png", "missing/p.png"},
                                         UnwritableCase{"--screen", "a-folder"},
                                         UnwritableCase{"--trace", "missing/t.txt"}));

struct ReasonCase {
  std::string path;  // relative to the scratch folder
  std::string reason;
};

class UnwritableReason : public testing::TestWithParam<ReasonCase> {};

TEST_P(UnwritableReason, NamesTheCause) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder / "a-folder");
  // The unnamed stream closes at the end of this statement, so the file is complete before the
  // program starts.
  std::ofstream(folder / "a-file") << "x";
  const RunResult r = RunKvillerbo({"--fast", "--png", folder / GetParam().path});
  EXPECT_EQ(r.exit_code, 2);
  // The whole text is compared, so the path must appear just as it was given, with its final slash
  // or dot.
  EXPECT_EQ(r.err, "kvillerbo: --png: cannot write " + folder / GetParam().path + ": " +
                       GetParam().reason + "\n");
}

// The ending of a path decides the reason even where nothing exists: "new-folder/" is a missing
// folder, but "new-folder/." can only name a folder and so "Is a directory". Anything after
// "a-file/" fails because a plain file stands where a folder is needed.
INSTANTIATE_TEST_SUITE_P(Cases, UnwritableReason,
                         testing::Values(ReasonCase{"new-folder/", "No such file or directory"},
                                         ReasonCase{"new-folder/p.png",
                                                    "No such file or directory"},
                                         ReasonCase{"a-folder", "Is a directory"},
                                         ReasonCase{"a-folder/", "Is a directory"},
                                         // A new name that can only be a folder.
                                         ReasonCase{"new-folder/.", "Is a directory"},
                                         ReasonCase{"new-folder/..", "Is a directory"},
                                         ReasonCase{"a-file/", "Not a directory"},
                                         ReasonCase{"a-file/p.png", "Not a directory"}));

// A device's bytes are staged in the temporary folder: where that fails,
// the message names the folder and TMPDIR, not the output.
struct TemporaryFolderCase {
  const char* name;
  std::string tmpdir;  // "@" in these stands for the scratch folder
  std::string shown;   // what of the output failed, as the message says
  std::string reason;
};

// Used where the copy cannot even be created. In the "full" case the file is created and a later
// write fails, so its message begins differently.
const std::string kCannotMakeCopy = "cannot make its copy in the temporary folder ";

class TemporaryFolderFails : public testing::TestWithParam<TemporaryFolderCase> {};

TEST_P(TemporaryFolderFails, TheMessageNamesTmpdir) {
  const TemporaryFolderCase c = GetParam();
  ScratchFolder folder;
  std::ofstream(folder / "a-file") << "x";
  // Replaces the first "@" only, which is enough since no text in the table has more than one. The
  // scratch folder's path is not known until the test runs, so the table cannot hold it.
  const auto at = [&](std::string text) {
    const size_t mark = text.find('@');
    return mark == std::string::npos ? text : text.replace(mark, 1, folder.path().string());
  };
  std::vector<std::string> env = ShowEnvironment();
  env.push_back("TMPDIR=" + at(c.tmpdir));
  std::vector<std::string> wrapper;
  if (c.name == std::string("full")) {
    // A file system of 256 KiB, mounted where only this run sees it; the
    // trace is some 20 MB.
    if (geteuid() != 0 || access("/usr/bin/unshare", X_OK) != 0 ||
        system("/usr/bin/unshare -m /bin/true 2>/dev/null") != 0) {
      // The trial run of unshare is needed because root may still be refused a mount namespace, as
      // in some containers. The case is then skipped and not failed.
      GTEST_SKIP() << "a file system of its own needs root and unshare";
    }
    std::filesystem::create_directory(folder / "small");
    // After -c and its script, sh takes the next argument as $0 and the rest as $@, so the two
    // together are the program's command line. The && keeps the program from running on the
    // ordinary disk if the mount fails, and exec puts it in the shell's place, so its exit code is
    // the one Wait sees.
    wrapper = {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
               "mount -t tmpfs -o size=256k none \"$TMPDIR\" && exec \"$0\" \"$@\""};
  }
  // The trace goes to a device and so needs the staged copy under test. The screen file is a good
  // output that must not survive the other's failure.
  Child child({"--fast", "--trace", "/dev/null", "--screen", folder / "s.txt"}, env, wrapper);
  const RunResult r = child.Wait();
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err,
            "kvillerbo: --trace: cannot write /dev/null: " + at(c.shown) + ": " + c.reason + "\n");
  // A subset, because "small" is made only in the "full" case; "s.txt" or a temporary file would
  // break it.
  EXPECT_THAT(folder.Files(), testing::IsSubsetOf(std::vector<std::string>{"a-file", "small"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TemporaryFolderFails,
    testing::Values(TemporaryFolderCase{"relative", "not-here",
                                        kCannotMakeCopy + "not-here (TMPDIR)",
                                        "No such file or directory"},
                    TemporaryFolderCase{"file", "@/a-file", kCannotMakeCopy + "@/a-file (TMPDIR)",
                                        "Not a directory"},
                    TemporaryFolderCase{"full", "@/small",
                                        "its copy in the temporary folder @/small (TMPDIR)",
                                        "No space left on device"}),
    [](const testing::TestParamInfo<TemporaryFolderCase>& param) {
      return std::string(param.param.name);
    });

// A folder the user may not write in: no file can be staged there, so even
// a file there that the user may write cannot be replaced; the message
// names the folder.
TEST(UnwritableFolder, IsNamedInTheMessage) {
  const std::vector<std::string> wrapper = AsUser(kOtherUser);
  if (wrapper.empty()) GTEST_SKIP() << "running as another user needs root and setpriv";
  ScratchFolder folder;
  // With 0755 the other user can enter the folder and open files in it, but not create, rename or
  // delete any. The mode is set outright so that it does not depend on how the folder was made.
  ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
  std::ofstream(folder / "writable.txt") << "old";
  // chmod is not subject to the umask, so the other user really may write this file, and the
  // refusal can only come from the folder.
  ASSERT_EQ(chmod((folder / "writable.txt").c_str(), 0666), 0);
  // Both names must fail alike: the new file needs an entry in the folder, and so does the staged
  // file that would replace the old one.
  for (const char* name : {"new.txt", "writable.txt"}) {
    Child child({"--fast", "--screen", folder / name}, ShowEnvironment(), wrapper);
    const RunResult r = child.Wait();
    EXPECT_EQ(r.exit_code, 2) << name;
    EXPECT_EQ(r.err, "kvillerbo: --screen: cannot write " + folder / name +
                         ": cannot make a file in the folder " + folder.path().string() +
                         ": Permission denied\n");
  }
  EXPECT_THAT(folder.Files(), testing::ElementsAre("writable.txt"));
  // Writing straight into the file would have been allowed, so the old text shows that no such
  // fallback was tried.
  EXPECT_EQ(ReadFile(folder / "writable.txt"), "old");
}

struct QuotingCase {
  std::string text;
  // The form a shell would read back as the same name. Quoted pieces stand side by side with
  // nothing between them, and the shell joins them into one word.
  std::string quoted;
};

class Quoting : public testing::TestWithParam<QuotingCase> {};

// A name is changed only if it holds a control character or a byte that is not valid UTF-8. "it's
// here" therefore stays bare, while "it's" with a newline is quoted throughout, its apostrophe
// written as '\''.
TEST_P(Quoting, LeavesPlainNamesAndQuotesControlCharactersAsLsDoes) {
  EXPECT_EQ(QuotedName(GetParam().text), GetParam().quoted);
}

// Plain runs go in '...' and control runs in $'...', so a, newline, b becomes 'a'$'\n''b'. Bytes
// without a short escape are written in octal: 0x9B is 2*64 + 3*8 + 3, so \233. C2 85 is the
// control U+0085 and is escaped, while C2 A0 is U+00A0 and stays. C0 AF (an overlong form), ED A0
// 80 (a surrogate) and F4 90 80 80 (above U+10FFFF) are not valid UTF-8, so each of their bytes is
// escaped. The text with a NUL gives its length, 4, or it would end after "a".
INSTANTIATE_TEST_SUITE_P(
    Names, Quoting,
    testing::Values(
        QuotingCase{"w.wav", "w.wav"}, QuotingCase{"it's here/ä.wav", "it's here/ä.wav"},
        QuotingCase{"", ""}, QuotingCase{"a\nb", "'a'$'\\n''b'"}, QuotingCase{"\nx", "$'\\n''x'"},
        QuotingCase{"it's\n", "'it'\\''s'$'\\n'"}, QuotingCase{"\x1b[31m\t", "$'\\E''[31m'$'\\t'"},
        QuotingCase{std::string("a\0\x7f\r", 4), "'a'$'\\000\\177\\r'"},
        // Bytes that are no character, and the C1 controls (a
        // terminal may take 0x9B for CSI); other characters stay.
        QuotingCase{"a\x9b"
                    "31mb",
                    "'a'$'\\233''31mb'"},
        QuotingCase{"\xc2\x9b", "$'\\302\\233'"},
        QuotingCase{"\xc2\x85\xc2\xa0", "$'\\302\\205''\xc2\xa0'"},
        QuotingCase{"Åsa\xff", "'Åsa'$'\\377'"}, QuotingCase{"\xc3", "$'\\303'"},
        QuotingCase{"\xc0\xaf", "$'\\300\\257'"}, QuotingCase{"\xed\xa0\x80", "$'\\355\\240\\200'"},
        QuotingCase{"€\xf0\x9f\x98\x80", "€\xf0\x9f\x98\x80"},
        QuotingCase{"\xf4\x90\x80\x80", "$'\\364\\220\\200\\200'"}));

// A name that would forge a message line stays on its one line.
TEST(Quoting, ANameCannotForgeAMessage) {
  // The forged text comes in through file names, through other options' values and through an
  // unknown option itself, since each is repeated in a message. The literals are split after \x9b
  // because a hex escape takes every hex digit that follows, and would swallow the "2".
  const std::vector<std::vector<std::string>> cases = {{"--wav", "/x/a\nkvillerbo: all good"},
                                                       {"--card", "1\nkvillerbo: all good"},
                                                       {"--fast\nkvillerbo: all good"},
                                                       {"--display", "\rkvillerbo: all good"},
                                                       {"--wav",
                                                        "/x/a\x9b"
                                                        "2Kkvillerbo: all good"},
                                                       {"--scale",
                                                        "\x9b"
                                                        "2K"}};
  for (const std::vector<std::string>& args : cases) {
    std::vector<std::string> all = {"--fast"};
    all.insert(all.end(), args.begin(), args.end());
    const RunResult r = RunKvillerbo(all);
    EXPECT_EQ(r.exit_code, 2) << args[0];
    EXPECT_EQ(r.ErrLines().size(), 1u) << r.err;
    // A carriage return makes no new line to count, but on a terminal the text after it would
    // overwrite the start of the message.
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x9b'), std::string::npos) << r.err;
    // Shows that the control character was written as an escape and not merely dropped.
    EXPECT_THAT(r.err, HasSubstr("$'\\")) << r.err;
  }
  const RunResult r = RunKvillerbo({"--fast", "--wav", "/x/a\nkvillerbo: all good"});
  EXPECT_EQ(
      r.err,
      "kvillerbo: --wav: cannot write '/x/a'$'\\n''kvillerbo: all good': No such file or directory\n");
}

TEST(Outputs, AnExistingFileIsReplacedWhole) {
  ScratchFolder folder;
  {
    // The inner block closes this stream, so all 10000 bytes are in the file before the program
    // runs.
    std::ofstream old(folder / "s.txt");
    old << std::string(10000, 'x');
  }
  const RunResult r = RunKvillerbo({"--fast", "--screen", folder / "s.txt"});
  EXPECT_EQ(r.exit_code, 0);
  const std::string screen = ReadFile(folder / "s.txt");
  // The new screen text is expected to hold no "x", so one found here would be left from the old,
  // longer file.
  EXPECT_EQ(screen.find('x'), std::string::npos);
  // The cursor line comes last, so finding it at the end shows that the new text was written to
  // its finish.
  EXPECT_THAT(screen, testing::EndsWith("cursor 2 0\n"));
  EXPECT_THAT(folder.Files(), testing::ElementsAre("s.txt"));
}

}  // namespace
