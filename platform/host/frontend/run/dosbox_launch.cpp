// Starts KVILLER.EXE in DOSBox: finds dosbox on the path, checks the
// package's files, then execs DOSBox with the card's configuration and the
// folder mounted as drive C.
#include "platform/host/frontend/run/dosbox_launch.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/host/frontend/outputs/quoted_name.h"

namespace {

constexpr const char* kDosbox = "dosbox";
constexpr const char* kConfig = "dosbox-gus.conf";
constexpr const char* kProgram = "KVILLER.EXE";

// The first executable dosbox in PATH's folders, or "".
std::string FindOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return "";
  std::string folders = path;
  size_t start = 0;
  // The bound is <= so that a colon at the end still yields its empty entry: for "/bin:" the
  // second turn starts at 5, the size, and tries "./dosbox".
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    // An empty entry is the current folder, as the shell reads it.
    std::string folder = folders.substr(start, end - start);
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
    // X_OK also holds for a folder that may be searched, so a folder named dosbox has to be ruled
    // out separately.
    if (access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate))
      return candidate;
    start = end + 1;
  }
  return "";
}

}  // namespace

std::string PackagedDosFolder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  // Without a readable /proc/self/exe the usual install folder is assumed. Otherwise two steps up
  // from /opt/kv/bin/kvillerbo lead to /opt/kv/share/kvillerbo.
  if (error) return "/usr/share/kvillerbo";
  return (self.parent_path().parent_path() / "share" / "kvillerbo").string();
}

int RunInDosbox(const std::string& folder) {
  const std::string dosbox = FindOnPath(kDosbox);
  if (dosbox.empty()) {
    std::fprintf(stderr,
                 "kvillerbo: --dosbox needs DOSBox, which is not installed: "
                 "sudo apt-get install dosbox\n");
    return 1;
  }
  // Checked before the exec, since afterwards this process is gone and can no longer report a
  // missing file.
  for (const char* name : {kProgram, kConfig}) {
    const std::string path = folder + "/" + name;
    if (access(path.c_str(), R_OK) != 0) {
      std::fprintf(stderr,
                   "kvillerbo: --dosbox runs the installed DOS program, but %s is missing\n",
                   QuotedName(path).c_str());
      return 1;
    }
  }
  const std::string config = folder + "/" + kConfig;
  // The inner quotes are for DOSBox's own command line, so that a folder with a space stays one
  // argument of mount.
  const std::string mount = "mount c \"" + folder + "\"";
  // DOSBox runs the -c commands in order: mount the folder, change to it, run the program, and
  // exit so that DOSBox closes when the show ends.
  std::vector<std::string> words = {dosbox, "-conf", config,    "-c", mount, "-c",
                                    "c:",   "-c",    "KVILLER", "-c", "exit"};
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not be changed or resized between here
  // and execv.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // exec discards stdio's buffers, so anything still waiting for stdout would be lost.
  std::fflush(stdout);
  execv(dosbox.c_str(), argv.data());
  // Reached only when execv failed, as it does not return on success.
  std::fprintf(stderr, "kvillerbo: cannot start %s: %s\n", QuotedName(dosbox).c_str(),
               std::strerror(errno));
  return 1;
}
