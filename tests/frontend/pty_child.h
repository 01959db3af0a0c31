// Runs kvillerbo on a terminal of its own (a pty) as a shell runs a
// foreground job: in its own process group, with a parent in the same
// session that waits for it, takes the terminal back and then reports how
// many typed bytes the terminal still holds for the next reader (the shell).
// Or as a background job (`kvillerbo &`), which the shell brings to the
// foreground (`fg`) a while after it first stops.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "run_kvillerbo.h"

// The show's environment on a terminal that draws (TERM names one).
inline std::vector<std::string> TerminalEnvironment() {
  std::vector<std::string> env = ShowEnvironment();
  env.push_back("TERM=xterm-256color");
  return env;
}

class PtyChild {
 public:
  PtyChild(const std::vector<std::string>& args, const std::vector<std::string>& env,
           std::chrono::milliseconds fg_after_stop = std::chrono::milliseconds(-1)) {
    const bool background = fg_after_stop.count() >= 0;
    std::vector<std::string> argv_text = {KVILLERBO};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<std::string> env_text = env;
    std::vector<char*> argv = CArray(argv_text);
    std::vector<char*> envp = CArray(env_text);

    int job_pipe[2];
    if (pipe2(job_pipe, O_CLOEXEC) != 0) return;
    winsize size{30, 100, 0, 0};
    shell_ = forkpty(&master_, nullptr, nullptr, &size);
    if (shell_ == 0)
      RunShell(argv.data(), envp.data(), job_pipe[1], background ? fg_after_stop.count() : -1);
    close(job_pipe[1]);
    // The shell writes the job's pid as soon as it has forked it.
    pollfd started = {job_pipe[0], POLLIN, 0};
    if (poll(&started, 1, 10'000) != 1 || read(job_pipe[0], &job_, sizeof job_) != sizeof job_)
      job_ = -1;
    close(job_pipe[0]);
    if (job_ < 0) {
      KillAll();
      throw std::runtime_error("the pty's shell did not report its job within 10 s");
    }
  }
  ~PtyChild() {
    if (job_ > 0) kill(job_, SIGKILL);
    try {
      if (shell_ > 0) Wait();
    } catch (const std::exception&) {
      // Not ended even after SIGKILL: nothing more to do.
    }
    if (master_ >= 0) close(master_);
  }
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  pid_t job() const { return job_; }
  const std::string& screen() const { return output_; }

  // Keys typed on the terminal.
  void Type(const std::string& keys) const {
    if (write(master_, keys.data(), keys.size()) < 0) perror("typing");
  }
  // Reads the terminal's output until text appears after position from;
  // returns where it starts, or npos on time-out.
  size_t WaitFor(const std::string& text, size_t from = 0,
                 std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const size_t at = output_.find(text, from);
      if (at != std::string::npos) return at;
      if (std::chrono::steady_clock::now() >= end || !ReadSome(50)) return std::string::npos;
    }
  }
  // The job's state letter from /proc ('T' when stopped).
  char State() const {
    std::FILE* file = std::fopen(("/proc/" + std::to_string(job_) + "/stat").c_str(), "r");
    if (file == nullptr) return '?';
    int pid = 0;
    char name[256];
    char state = '?';
    if (std::fscanf(file, "%d %255s %c", &pid, name, &state) != 3) state = '?';
    std::fclose(file);
    return state;
  }
  // Waits for the end; the job's exit code (128 + signal if killed). If
  // the job and its shell have not ended within limit, both are killed and
  // an error says so.
  int Wait(std::chrono::seconds limit = kRunLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool open = true;
    while (std::chrono::steady_clock::now() < deadline &&
           (open = ReadSome(MillisecondsUntil(deadline)))) {
    }
    int status = 0;
    if (open || !ReapBefore(shell_, deadline, &status)) {
      KillAll();
      throw std::runtime_error("the show on the pty did not end within " +
                               std::to_string(limit.count()) +
                               " s (killed); the terminal's output so far:\n" + output_);
    }
    shell_ = -1;
    job_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  [[noreturn]] static void RunShell(char** argv, char** envp, int job_pipe,
                                    long long fg_after_stop_ms) {
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      if (fg_after_stop_ms < 0) {
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(STDIN_FILENO, getpid());
        signal(SIGTTOU, SIG_DFL);
      }
      execve(argv[0], argv, envp);
      _exit(127);
    }
    setpgid(job, job);
    if (write(job_pipe, &job, sizeof job) != sizeof job) _exit(126);
    int status = 0;
    while (waitpid(job, &status, fg_after_stop_ms >= 0 ? WUNTRACED : 0) < 0) {
    }
    if (fg_after_stop_ms >= 0 && WIFSTOPPED(status)) {
      // fg: the terminal to the job, and on it goes.
      usleep(static_cast<useconds_t>(fg_after_stop_ms * 1000));
      signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(STDIN_FILENO, job);
      kill(-job, SIGCONT);
      while (waitpid(job, &status, 0) < 0) {
      }
    }
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(STDIN_FILENO, getpgrp());
    fcntl(STDIN_FILENO, F_SETFL, O_NONBLOCK);
    char typed[256];
    const ssize_t n = read(STDIN_FILENO, typed, sizeof typed);
    char report[64];
    const int length = std::snprintf(report, sizeof report, "\r\nLEFT-TYPED:%d\r\n",
                                     n > 0 ? static_cast<int>(n) : 0);
    if (write(STDOUT_FILENO, report, static_cast<size_t>(length)) < 0) _exit(125);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }

  // Kills the job, which its shell then reaps as it ends, and reaps the
  // shell (killed too if it does not end by itself).
  void KillAll() {
    if (job_ > 0) kill(job_, SIGKILL);
    if (shell_ > 0) {
      int status = 0;
      if (!ReapBefore(shell_, std::chrono::steady_clock::now() + std::chrono::seconds(10),
                      &status)) {
        kill(shell_, SIGKILL);
        ReapBefore(shell_, std::chrono::steady_clock::now() + std::chrono::seconds(10), &status);
      }
    }
    shell_ = -1;
    job_ = -1;
  }

  // One read of the terminal's output; false once it is closed.
  bool ReadSome(int timeout_ms) {
    if (master_ < 0) return false;
    pollfd fd = {master_, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return true;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  int master_ = -1;
  pid_t shell_ = -1;
  pid_t job_ = -1;
  std::string output_;
};
