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

  bool Started() const { return pid_ > 0; }

  // Whether it holds a UDP socket bound to the port: one of its descriptors is a
  // socket the system lists for the port. A port that cannot be bound may be
  // another program's.
  bool HoldsUdpPort(int port) const {
    if (pid_ <= 0) return false;
    std::set<std::string> sockets;
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
      std::ifstream in(table);
      std::string line;
      std::getline(in, line);  // the heading
      while (std::getline(in, line)) {
        char local[64];
        unsigned long inode = 0;
        // sl, local address:port, remote, st, queues, timer, retransmits, uid, timeout, inode
        if (sscanf(line.c_str(), "%*s %63s %*s %*s %*s %*s %*s %*s %*s %lu", local, &inode) != 2) continue;
        const char* colon = strrchr(local, ':');
        if (colon && strtol(colon + 1, nullptr, 16) == port) sockets.insert("socket:[" + std::to_string(inode) + "]");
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

  // The next line of its output, waiting at most timeoutMs; empty when none came.
  std::string ReadLine(int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (buffered_.find('\n') == std::string::npos) {
      int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      pollfd p = {stdout_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, left) <= 0) return "";
      char chunk[256];
      ssize_t n = read(stdout_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffered_.append(chunk, (size_t)n);
    }
    size_t nl = buffered_.find('\n');
    std::string line = buffered_.substr(0, nl);
    buffered_.erase(0, nl + 1);
    return line;
  }

  // Sends one line to its standard input; false when it cannot take it.
  bool WriteLine(const std::string& line) {
    std::string text = line + "\n";
    return stdin_ >= 0 && write(stdin_, text.data(), text.size()) == (ssize_t)text.size();
  }

  // Waits at most timeoutMs for the peer to end by itself; its exit status, or -1.
  int Wait(int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (pid_ > 0) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (std::chrono::steady_clock::now() > end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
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
  pid_t pid_ = -1;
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
