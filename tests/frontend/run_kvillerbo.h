// Runs the built kvillerbo binary as a child process with its output and
// errors captured and a chosen environment, and a scratch folder per test.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// How long a test waits for one run of the show to end: a run at real speed
// takes well under it, on a busy machine too, and it is shorter than the
// time limits CTest gives the tests.
inline constexpr std::chrono::seconds kRunLimit{60};

// Reaps the child pid, polling until the deadline; false if it is still
// running then. status is left as it is when there is no such child.
inline bool ReapBefore(pid_t pid, std::chrono::steady_clock::time_point deadline, int* status) {
  for (;;) {
    const pid_t done = waitpid(pid, status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Milliseconds left until the deadline, for poll() (at least 0).
inline int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1000));
}

struct RunResult {
  int exit_code = -1;  // -1: killed by a signal
  int signal = 0;      // the signal that killed it
  std::string out;
  std::string err;

  std::vector<std::string> OutLines() const { return Split(out); }
  std::vector<std::string> ErrLines() const { return Split(err); }
  static std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

// The strings as the null-terminated array exec takes (they must outlive it).
inline std::vector<char*> CArray(std::vector<std::string>& strings) {
  std::vector<char*> array;
  for (std::string& s : strings) array.push_back(s.data());
  array.push_back(nullptr);
  return array;
}

// A started kvillerbo; stdout and stderr are pipes.
class Child {
 public:
  // env: the whole environment of the child ("NAME=VALUE"). wrapper: a
  // command that kvillerbo and its arguments are appended to (it runs them).
  // own_group: the child leads a process group of its own, beside this
  // process's in the same session, so that the group is never orphaned and
  // the terminal's stop signals stop it wherever the test runs.
  Child(const std::vector<std::string>& args, const std::vector<std::string>& env,
        const std::vector<std::string>& wrapper = {}, bool own_group = false) {
    int out_pipe[2];
    int err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
    std::vector<std::string> argv_text = wrapper;
    argv_text.push_back(KVILLERBO);
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<std::string> env_text = env;
    for (const std::string& a : argv_text) command_ += (command_.empty() ? "" : " ") + a;
    std::vector<char*> argv = CArray(argv_text);
    std::vector<char*> envp = CArray(env_text);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (own_group) {
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
      posix_spawnattr_setpgroup(&attributes, 0);
    }
    const int error = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    close(err_pipe[1]);
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
    if (error != 0) throw std::runtime_error("posix_spawn failed");
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      try {
        Wait();
      } catch (const std::exception&) {
        // Not reaped within the limit even after SIGKILL: nothing more to do.
      }
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  // Reads output until it holds at least the given number of lines (or
  // the child closes it); throws if that takes longer than limit.
  void ReadLines(size_t lines, std::chrono::seconds limit = kRunLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (RunResult::Split(result_.out).size() < lines && ReadSome(MillisecondsUntil(deadline))) {
      if (std::chrono::steady_clock::now() >= deadline) {
        throw std::runtime_error(command_ + ": did not write " + std::to_string(lines) +
                                 " lines within " + std::to_string(limit.count()) +
                                 " s; its output so far:\n" + result_.out +
                                 "\nits errors so far:\n" + result_.err);
      }
    }
  }

  // Waits until the child is stopped by a signal; false if it is still
  // running at the end of limit or has ended instead (it stays to be
  // reaped by Wait either way).
  bool WaitStopped(std::chrono::seconds limit = kRunLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED | WEXITED | WNOWAIT | WNOHANG) ==
              0 &&
          info.si_pid == pid_) {
        return info.si_code == CLD_STOPPED;
      }
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Stops reading stdout and closes it, as a reader that exits does.
  void CloseOutput() {
    if (out_fd_ >= 0) close(out_fd_);
    out_fd_ = -1;
    out_open_ = false;
  }

  // Waits for the end; if the run has not ended within limit, it is killed
  // and an error says so.
  RunResult Wait(std::chrono::seconds limit = kRunLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline && ReadSome(MillisecondsUntil(deadline))) {
    }
    int status = 0;
    const bool outputs_closed = !out_open_ && !err_open_;
    if (!outputs_closed || !ReapBefore(pid_, deadline, &status)) {
      kill(pid_, SIGKILL);
      ReapBefore(pid_, std::chrono::steady_clock::now() + std::chrono::seconds(10), &status);
      pid_ = -1;
      if (out_fd_ >= 0) close(out_fd_);
      close(err_fd_);
      out_fd_ = err_fd_ = -1;
      out_open_ = err_open_ = false;
      throw std::runtime_error(command_ + ": the run did not end within " +
                               std::to_string(limit.count()) + " s (killed); its output so far:\n" +
                               result_.out + "\nits errors so far:\n" + result_.err);
    }
    pid_ = -1;
    if (out_fd_ >= 0) close(out_fd_);
    close(err_fd_);
    result_.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result_;
  }

 private:
  // One read from whichever pipe has data; false once both are closed.
  bool ReadSome(int timeout_ms) {
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    if (out_open_ == false) fds[0].fd = -1;
    if (err_open_ == false) fds[1].fd = -1;
    if (!out_open_ && !err_open_) return false;
    if (poll(fds, 2, timeout_ms) <= 0) return true;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        (i == 0 ? out_open_ : err_open_) = false;
      } else {
        (i == 0 ? result_.out : result_.err).append(buffer, static_cast<size_t>(n));
      }
    }
    return true;
  }

  std::string command_;  // for messages
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  bool out_open_ = true;
  bool err_open_ = true;
  RunResult result_;
};

// The environment the show sees: a DOS-like PATH and ULTRASND if given.
inline std::vector<std::string> ShowEnvironment(const std::string& ultrasnd = "220,1,1,5,5") {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=/tmp", "LC_ALL=C.UTF-8"};
  if (!ultrasnd.empty()) env.push_back("ULTRASND=" + ultrasnd);
  return env;
}

inline RunResult RunKvillerbo(const std::vector<std::string>& args,
                              const std::vector<std::string>& env = ShowEnvironment()) {
  Child child(args, env);
  return child.Wait();
}

// The same, through a shell that first runs setup (e.g. "ulimit -f 100").
inline RunResult RunKvillerboAfter(const std::string& setup, const std::vector<std::string>& args,
                                   const std::vector<std::string>& env = ShowEnvironment()) {
  Child child(args, env, {"/bin/sh", "-c", setup + "; exec \"$0\" \"$@\""});
  return child.Wait();
}

// A command that runs kvillerbo as the given user and group (no others),
// for a Child's wrapper; empty where that cannot be done (not root, no
// setpriv, or a program that user cannot reach), and the test skips.
inline std::vector<std::string> AsUser(unsigned id) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) return {};
  std::vector<std::string> wrapper = {"/usr/bin/setpriv", "--reuid=" + std::to_string(id),
                                      "--regid=" + std::to_string(id), "--clear-groups"};
  Child probe({"--version"}, ShowEnvironment(), wrapper);
  return probe.Wait().exit_code == 0 ? wrapper : std::vector<std::string>{};
}

// nobody, who owns no file here, and another user with no name.
inline constexpr unsigned kOtherUser = 65534;
inline constexpr unsigned kThirdUser = 65533;

// A fresh, empty folder for one test, removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kvillerbo-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }
  // The names of the files in the folder.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

 private:
  std::filesystem::path path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
