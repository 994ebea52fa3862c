#include "vexl/files/outside_program.h"

#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

bool (*outside_program_interrupted)() = nullptr;

namespace {

constexpr int child_failed = 255;
// How often a wait looks at the interrupt test, and how long a child may go
// on after an interrupt before it is killed.
constexpr int look_again_ms = 100;
constexpr int grace_ms = 300;

// The time a wait for a child may still take before it looks again; 0 once
// an interrupt's grace period is over and the child is to be killed.
class wait_clock {
 public:
  int next_wait_ms() {
    using clock = std::chrono::steady_clock;
    if (!stopping_ && outside_program_interrupted != nullptr && outside_program_interrupted()) {
      stopping_ = true;
      kill_at_ = clock::now() + std::chrono::milliseconds(grace_ms);
    }
    if (!stopping_) return look_again_ms;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kill_at_ - clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, look_again_ms));
  }

 private:
  bool stopping_ = false;
  std::chrono::steady_clock::time_point kill_at_;
};

// The argument vector in the form exec wants, built before fork so that
// the child only makes system calls.
std::vector<char*> argv_of(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

void flush_standard_streams() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
}

// The rest of the child's life: rights, directory, program.
[[noreturn]] void become_program(const std::string& program, char* const* argv, const std::string& work_dir) {
  if (!drop_privileges()) _exit(child_failed);
  if (chdir(work_dir.c_str()) != 0) _exit(child_failed);
  execvp(program.c_str(), argv);
  _exit(child_failed);
}

// Kills the child and reaps it.
void end_child(pid_t pid) {
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Waits for the child; its exit status, or -1 for a signal, a failed wait
// or a child killed after an interrupt. The wait sleeps in poll, which a
// signal always cuts short, never in a waitpid that the signal would restart.
int wait_for(pid_t pid, wait_clock& clock) {
  const int pid_fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  int pause_ms = 1;  // without a pidfd: short naps, growing
  int result = -1;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (r < 0 && errno != EINTR) break;
    const int wait_ms = clock.next_wait_ms();
    if (wait_ms == 0) {
      end_child(pid);
      break;
    }
    if (pid_fd >= 0) {
      pollfd ended{pid_fd, POLLIN, 0};
      poll(&ended, 1, wait_ms);
    } else {
      poll(nullptr, 0, std::min(pause_ms, wait_ms));
      pause_ms = std::min(pause_ms * 2, look_again_ms);
    }
  }
  if (pid_fd >= 0) close(pid_fd);
  return result;
}

void reopen_null(int fd, int flags) {
  int null_fd = open("/dev/null", flags);
  if (null_fd < 0) {
    close(fd);
    return;
  }
  if (null_fd != fd) {
    dup2(null_fd, fd);
    close(null_fd);
  }
}

int remove_entry(const char* path, const struct stat*, int type, struct FTW*) {
  if (type == FTW_DP)
    rmdir(path);
  else
    unlink(path);
  return 0;
}

}  // namespace

int run_and_wait(const std::string& program, const std::vector<std::string>& arguments, const std::string& work_dir) {
  std::vector<char*> argv = argv_of(arguments);
  flush_standard_streams();
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    setup_child_stdio(false, -1);
    become_program(program, argv.data(), work_dir);
  }
  wait_clock clock;
  return wait_for(pid, clock);
}

std::string run_and_capture(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& work_dir) {
  std::vector<char*> argv = argv_of(arguments);
  flush_standard_streams();
  int ends[2];
  if (pipe(ends) != 0) return std::string();
  pid_t pid = fork();
  if (pid < 0) {
    close(ends[0]);
    close(ends[1]);
    return std::string();
  }
  if (pid == 0) {
    close(ends[0]);
    if (ends[1] != STDOUT_FILENO) {
      if (dup2(ends[1], STDOUT_FILENO) < 0) _exit(child_failed);
      close(ends[1]);
    }
    setup_child_stdio(true, ends[1]);
    become_program(program, argv.data(), work_dir);
  }
  close(ends[1]);
  std::string text;
  char piece[1024];
  wait_clock clock;
  bool given_up = false;  // interrupted, or more output than is kept
  for (;;) {
    const int wait_ms = clock.next_wait_ms();
    if (wait_ms == 0) {
      given_up = true;
      break;
    }
    pollfd readable{ends[0], POLLIN, 0};
    const int ready = poll(&readable, 1, wait_ms);
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    const ssize_t got = read(ends[0], piece, sizeof piece);
    if (got > 0) {
      if (static_cast<std::size_t>(got) > max_captured_output - text.size()) {
        given_up = true;
        break;
      }
      text.append(piece, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(ends[0]);
  if (given_up) {
    end_child(pid);
    return std::string();
  }
  if (wait_for(pid, clock) < 0) return std::string();
  return text;
}

void setup_child_stdio(bool keep_stdout, int keep_fd) {
  // One call closes the lot; a kernel without close_range gets the loop
  // over the descriptor table, which can be long under a high limit.
  bool closed = false;
  if (keep_fd > 3) {
    closed = close_range(3, static_cast<unsigned>(keep_fd) - 1, 0) == 0 &&
             close_range(static_cast<unsigned>(keep_fd) + 1, ~0u, 0) == 0;
  } else {
    closed = close_range(keep_fd == 3 ? 4 : 3, ~0u, 0) == 0;
  }
  if (!closed) {
    int n = getdtablesize();
    if (n <= 0) n = 256;
    for (int fd = 3; fd < n; ++fd)
      if (fd != keep_fd) close(fd);
  }
  reopen_null(STDIN_FILENO, O_RDONLY);
  if (!keep_stdout) reopen_null(STDOUT_FILENO, O_WRONLY);
  reopen_null(STDERR_FILENO, O_WRONLY);
}

bool drop_privileges() {
  const gid_t rg = getgid();
  const gid_t eg = getegid();
  const uid_t ru = getuid();
  const uid_t eu = geteuid();
  if (eu == 0) (void)setgroups(1, &rg);
  if (eg != rg && setregid(rg, rg) != 0) return false;
  if (eu != ru && setreuid(ru, ru) != 0) return false;
  if (eg != rg) {
    if (setegid(eg) == 0) return false;
    if (getegid() != rg) return false;
  }
  if (eu != ru) {
    if (seteuid(eu) == 0) return false;
    return geteuid() == ru;
  }
  return true;
}

const char* temp_dir() { return "/tmp"; }

std::string make_extraction_dir() {
  std::string name = std::string(temp_dir()) + "/vexl-XXXXXX";
  // mkdtemp picks an unpredictable name, creates it with mode 0700 and
  // fails rather than reuse an existing one.
  if (mkdtemp(&name[0]) == nullptr) return std::string();
  return name;
}

void remove_extraction_dir(const std::string& path) {
  if (path.empty()) return;
  // Depth first, without following links or leaving the file system.
  nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
  rmdir(path.c_str());
}
