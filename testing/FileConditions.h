// File-system conditions that a test running as root makes for real, where the machine
// lets it (outside a confined container): a small disk of its own, a file bound
// read-only over itself, a folder every user reaches, and this thread's file access as
// another user. Each says whether it could be made; the test skips when not.
#pragma once

#include <errno.h>
#include <stdlib.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace KTest {

// Two users that hold no files of their own here: the owner of a file that is not the
// test's, and the user the test acts as (nobody).
constexpr uid_t kFileOwnerUid = 4321;
constexpr uid_t kActingUid = 65534;

// A tmpfs of `bytes` (whole pages) mounted on `dir`, which is made when missing.
class SmallDisk {
 public:
  SmallDisk(const std::string& dir, uintmax_t bytes) : dir_(dir) {
    std::filesystem::create_directories(dir);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

// An existing file bound read-only over itself: it reads as before, but it can be
// neither written nor renamed over (a mount point).
class ReadOnlyBinding {
 public:
  explicit ReadOnlyBinding(const std::string& file) : file_(file) {
    bound_ = mount(file.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (bound_ && mount(nullptr, file.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      umount2(file.c_str(), MNT_DETACH);
      bound_ = false;
    }
  }
  ~ReadOnlyBinding() {
    if (bound_) umount2(file_.c_str(), MNT_DETACH);
  }
  ReadOnlyBinding(const ReadOnlyBinding&) = delete;
  ReadOnlyBinding& operator=(const ReadOnlyBinding&) = delete;
  bool Bound() const { return bound_; }

 private:
  std::string file_;
  bool bound_ = false;
};

// A folder of `mode` (01777: a sticky folder open to all) under the system's temporary
// folder, which every user may search, removed with what it holds.
class PublicFolder {
 public:
  explicit PublicFolder(mode_t mode) {
    std::string name = (std::filesystem::temp_directory_path() / "kestrel-public-XXXXXX").string();
    if (mkdtemp(name.data()) && chmod(name.c_str(), mode) == 0) path_ = name;
  }
  ~PublicFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  PublicFolder(const PublicFolder&) = delete;
  PublicFolder& operator=(const PublicFolder&) = delete;
  // Empty when it could not be made.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// While it lives, the calling thread's file access is that of `uid` (its group of the
// same number), and so is that of the threads it starts meanwhile: the kernel judges
// files by the file-system ids, and a thread whose id is not root's loses the
// capabilities that pass over a file's permissions. Other threads, and the programs
// started, keep root's. Only for a caller that runs as root.
class FileAccessAs {
 public:
  explicit FileAccessAs(uid_t uid) {
    active_ = geteuid() == 0;
    if (!active_) return;
    setfsgid(static_cast<gid_t>(uid));
    setfsuid(uid);
    active_ = static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))) == uid;  // the call answers the id before it
    if (!active_) setfsgid(0);
  }
  ~FileAccessAs() { Restore(); }
  FileAccessAs(const FileAccessAs&) = delete;
  FileAccessAs& operator=(const FileAccessAs&) = delete;
  bool Active() const { return active_; }

 private:
  // Root's access again.
  void Restore() {
    if (!active_) return;
    active_ = false;
    setfsgid(0);
    setfsuid(0);
    // The threads started meanwhile took the ids along, without the capabilities that
    // pass over a file's permissions. The C library applies setresuid and setresgid to
    // every thread of the process; each sets a thread's file-system id to its effective
    // one, and the effective user id taken away from root and back gives each thread
    // the capabilities it is permitted again.
    setresgid(static_cast<gid_t>(-1), 0, static_cast<gid_t>(-1));
    if (setresuid(static_cast<uid_t>(-1), kActingUid, static_cast<uid_t>(-1)) == 0)
      setresuid(static_cast<uid_t>(-1), 0, static_cast<uid_t>(-1));
  }

  bool active_ = false;
};

}  // namespace KTest
