/*
 * Gets a test folder on a different device from inside. As root it mounts a fresh tmpfs in a new
 * folder under inside; otherwise it makes a new folder under /dev/shm when st_dev shows that is
 * another device. path_ is set only on success and why_not_ only when both ways fail. mounted_
 * tells the destructor whether to unmount or to delete the tree.
 */
#include "tests/support/other_file_system.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tests/support/temp_dir.h"

namespace vexl_test {

other_file_system::other_file_system(const std::string& inside, const std::string& size) {
  std::string mount_error;
  if (geteuid() == 0) {
    std::string point = inside + "/other-fs-XXXXXX";
    if (mkdtemp(&point[0]) != nullptr) {
      if (mount("tmpfs", point.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, ("size=" + size).c_str()) == 0) {
        chmod(point.c_str(), 0777);  // tests run parts as another user
        path_ = point;
        mounted_ = true;
        return;
      }
      mount_error = std::strerror(errno);
      rmdir(point.c_str());
    }
  }
  struct stat here, shm;
  // Equal st_dev values mean the same file system, so /dev/shm is used only when it differs from
  // inside.
  if (stat(inside.c_str(), &here) == 0 && stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev) {
    char folder[] = "/dev/shm/vexl-other-fs-XXXXXX";
    if (mkdtemp(folder) != nullptr) {
      chmod(folder, 0777);
      path_ = folder;
      return;
    }
  }
  why_not_ = geteuid() != 0 ? "not root, so no tmpfs can be mounted"
                            : "no tmpfs could be mounted (" + mount_error + ")";
  why_not_ += ", and /dev/shm is no other file system that can be used";
}

other_file_system::~other_file_system() {
  if (path_.empty()) return;
  if (mounted_) {
    // Lazily, so that a file still open somewhere cannot keep it.
    umount2(path_.c_str(), MNT_DETACH);
    rmdir(path_.c_str());
  } else {
    // An unmounted folder may still hold test files, so the whole tree goes.
    run_shell("rm -rf " + shell_quote(path_));
  }
}

}  // namespace vexl_test
