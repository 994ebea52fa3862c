#include "vexl/files/outside_program.h"

#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

constexpr int child_failed = 255;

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

// Waits for the child; its exit status, or -1 for a signal or a failed wait.
int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
  return wait_for(pid);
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
  for (;;) {
    ssize_t got = read(ends[0], piece, sizeof piece);
    if (got > 0) {
      text.append(piece, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(ends[0]);
  if (wait_for(pid) < 0) return std::string();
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
