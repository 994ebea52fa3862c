// Run by the outside-program tests as the child: prints what it inherited,
// one fact per line: open descriptors, where 0..2 point, ids, groups,
// working directory and the arguments it was given.
#include <dirent.h>
#include <grp.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  std::string out;
  DIR* d = opendir("/proc/self/fd");
  // The descriptor that opendir itself holds is left out of the list.
  int own = d != nullptr ? dirfd(d) : -1;
  out += "fds";
  if (d != nullptr) {
    while (dirent* e = readdir(d)) {
      // Skips "." and "..".
      if (e->d_name[0] == '.') continue;
      if (std::atoi(e->d_name) == own) continue;
      out += std::string(" ") + e->d_name;
    }
    closedir(d);
  }
  out += "\n";
  for (int fd = 0; fd < 3; ++fd) {
    char link[PATH_MAX];
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    // readlink adds no terminating zero, so one byte is kept free for it.
    ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
    // A failed readlink returns -1 and leaves the target empty.
    link[n > 0 ? n : 0] = 0;
    std::string target = link;
    // Pipe targets carry a changing number after "pipe:", so they are all reported as "pipe".
    if (target.rfind("pipe:", 0) == 0) target = "pipe";
    out += "fd" + std::to_string(fd) + " " + target + "\n";
  }
  uid_t ru, eu, su;
  gid_t rg, eg, sg;
  getresuid(&ru, &eu, &su);
  getresgid(&rg, &eg, &sg);
  out += "uids " + std::to_string(ru) + " " + std::to_string(eu) + " " + std::to_string(su) + "\n";
  out += "gids " + std::to_string(rg) + " " + std::to_string(eg) + " " + std::to_string(sg) + "\n";
  gid_t groups[64];
  // At most 64 groups are listed; a failing getgroups returns -1 and lists none.
  int ng = getgroups(64, groups);
  out += "groups";
  for (int i = 0; i < ng; ++i) out += " " + std::to_string(groups[i]);
  out += "\n";
  char cwd[PATH_MAX];
  out += std::string("cwd ") + (getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?") + "\n";
  for (int i = 1; i < argc; ++i) out += std::string("arg ") + argv[i] + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  // "--status N" as the first arguments makes the probe exit with N, otherwise with 0.
  return argc > 1 && std::string(argv[1]) == "--status" && argc > 2 ? std::atoi(argv[2]) : 0;
}
