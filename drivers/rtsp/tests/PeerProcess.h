// A peer program the tests start (a server or a sender) and stop again by its process
// id: SIGTERM, a bounded wait, then SIGKILL. Its standard input is a pipe that closes
// with the test, so a peer that watches it ends even when the test dies.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace RtpTest {

class PeerProcess {
 public:
  // Its standard error goes to errorLog, or nowhere when that is empty.
  explicit PeerProcess(const std::vector<std::string>& argv, const std::string& errorLog = "") {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    // Everything the child needs is made before fork: after it, in a process with
    // threads, only async-signal-safe calls are sound.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int errors = errorLog.empty() ? open("/dev/null", O_WRONLY | O_CLOEXEC)
                                   : open(errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      if (errors >= 0) dup2(errors, 2);
      execvp(args[0], args.data());
      _exit(127);
    }
    if (errors >= 0) close(errors);
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~PeerProcess() { Stop(); }

  // Whether it was started and has not yet been seen to end.
  bool Started() const { return pid_ > 0; }

  // Whether it holds a UDP socket bound to the port: one of its descriptors is a
  // socket the system lists for the port. A port that cannot be bound may be
  // another program's.
  bool HoldsUdpPort(int port) const { return HeldUdpSocket(port, false); }
  // Whether a UDP socket of its bound to the port holds datagrams it has not read yet.
  bool HoldsUnreadDatagrams(int port) const { return HeldUdpSocket(port, true); }

  // The next line of its output, waiting at most timeoutMs; empty when none came.
  std::string ReadLine(int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string line;
    while (!TakeLine(&line)) {
      int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      if (left <= 0 || ReadSome(left) <= 0) return "";
    }
    return line;
  }

  // The next line of its output, waited for as long as it runs: on a busy machine a
  // peer may take many seconds to start. Empty when it ended without writing one.
  std::string NextLine() {
    std::string line;
    while (!TakeLine(&line)) {
      // Asked before the read, so what it wrote just before it ended is still read.
      bool running = Running();
      int got = ReadSome(100);
      if (got < 0 || (got == 0 && !running)) return "";
    }
    return line;
  }

  // Waits for ready() to hold, asking again every 20 ms for as long as the peer runs
  // and once more after it ended (it may have got ready and then ended): no fixed
  // time, since a loaded machine can hold a starting peer back for seconds. Whether
  // ready() held.
  template <class Ready>
  bool WaitUntil(Ready ready) {
    while (Running()) {
      if (ready()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ready();
  }

  // Waits for it to end by itself, for as long as it runs; its exit status, as Wait's.
  int WaitForEnd() {
    while (Running()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return exitStatus_;
  }

  // Sends one line to its standard input; false when it cannot take it.
  bool WriteLine(const std::string& line) {
    std::string text = line + "\n";
    return stdin_ >= 0 && write(stdin_, text.data(), text.size()) == (ssize_t)text.size();
  }

  // Whether it still runs; once it has ended, its exit status is kept for Wait.
  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    pid_ = -1;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }

  // Waits at most timeoutMs for the peer to end by itself; its exit status, or -1
  // (also for one ended by a signal).
  int Wait(int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Running()) {
      if (std::chrono::steady_clock::now() > end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return exitStatus_;
  }

  void Stop() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      if (Wait(3000) < 0 && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
      }
    }
    if (stdout_ >= 0) close(stdout_);
    stdout_ = -1;
  }

 private:
  // Whether one of its descriptors is a UDP socket the system lists for the port,
  // with datagrams queued when unreadOnly.
  bool HeldUdpSocket(int port, bool unreadOnly) const {
    if (pid_ <= 0) return false;
    std::set<std::string> sockets;
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
      std::ifstream in(table);
      std::string line;
      std::getline(in, line);  // the heading
      while (std::getline(in, line)) {
        char local[64];
        unsigned long queued = 0, inode = 0;
        // sl, local address:port, remote, st, tx_queue:rx_queue, timer, retransmits, uid, timeout, inode
        if (sscanf(line.c_str(), "%*s %63s %*s %*s %*x:%lx %*s %*s %*s %*s %lu", local, &queued, &inode) != 3)
          continue;
        const char* colon = strrchr(local, ':');
        if (colon && strtol(colon + 1, nullptr, 16) == port && (!unreadOnly || queued > 0))
          sockets.insert("socket:[" + std::to_string(inode) + "]");
      }
    }
    if (sockets.empty()) return false;
    std::string fds = "/proc/" + std::to_string(pid_) + "/fd";
    DIR* dir = opendir(fds.c_str());
    if (!dir) return false;
    bool holds = false;
    while (dirent* e = readdir(dir)) {
      char target[128];
      ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      target[n] = 0;
      if (sockets.count(target)) holds = true;
    }
    closedir(dir);
    return holds;
  }

  // Moves the first whole line buffered into *line; false when there is none yet.
  bool TakeLine(std::string* line) {
    size_t nl = buffered_.find('\n');
    if (nl == std::string::npos) return false;
    *line = buffered_.substr(0, nl);
    buffered_.erase(0, nl + 1);
    return true;
  }

  // Reads what its output holds, waiting at most waitMs: 1 when something came, 0
  // when nothing did (or a signal cut the wait short), -1 when the output is closed.
  int ReadSome(int waitMs) {
    pollfd p = {stdout_, POLLIN, 0};
    int ready = poll(&p, 1, waitMs);
    if (ready == 0 || (ready < 0 && errno == EINTR)) return 0;
    char chunk[256];
    ssize_t n = ready > 0 ? read(stdout_, chunk, sizeof chunk) : -1;
    if (n <= 0) return -1;
    buffered_.append(chunk, (size_t)n);
    return 1;
  }

  pid_t pid_ = -1;
  int exitStatus_ = -1;
  int stdin_ = -1, stdout_ = -1;
  std::string buffered_;
};

// Runs a command line through the shell to its end; its exit status.
inline int RunCommand(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace RtpTest
