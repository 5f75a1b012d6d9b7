// The camera emulator (ipcam_emulator.py) as a test peer: started with its options,
// its ports read from its first lines, its request log read on demand, ended by pid.
#pragma once

#include <string>
#include <vector>

#include "PeerProcess.h"

namespace IpCameraTest {

class CameraEmulator {
 public:
  explicit CameraEmulator(const std::vector<std::string>& options) : process_(Command(options)) {
    if (!process_.Started()) return;
    for (int i = 0; i < 2; i++) {
      std::string line = process_.NextLine();
      if (line.rfind("HTTP ", 0) == 0) httpPort_ = atoi(line.c_str() + 5);
      if (line.rfind("RTSP ", 0) == 0) rtspPort_ = atoi(line.c_str() + 5);
    }
  }

  bool Running() const { return httpPort_ > 0 && rtspPort_ > 0; }
  int HttpPort() const { return httpPort_; }
  int RtspPort() const { return rtspPort_; }

  // Ends the RTP sender; the RTSP side goes on answering.
  void StopRtp() { process_.WriteLine("stop"); }

  // Every log line so far (waiting up to waitMs for the first new one).
  const std::vector<std::string>& Log(int waitMs = 200) {
    for (std::string line = process_.ReadLine(waitMs); !line.empty(); line = process_.ReadLine(50))
      log_.push_back(line);
    return log_;
  }

  // Log lines holding all of the given texts.
  std::vector<std::string> Find(const std::vector<std::string>& parts, int waitMs = 200) {
    std::vector<std::string> found;
    for (const std::string& line : Log(waitMs))
      if (Holds(line, parts)) found.push_back(line);
    return found;
  }

  // Log lines holding all of the given texts, waited for until there are count of
  // them for as long as the emulator runs: a request the driver sends on its own
  // schedule may come late on a busy machine, by no bound of time the test could
  // know. One that never comes is left to the runner's time limit; fewer come back
  // only when the emulator ended.
  std::vector<std::string> WaitFor(const std::vector<std::string>& parts, size_t count) {
    std::vector<std::string> found;
    for (const std::string& line : log_)
      if (Holds(line, parts)) found.push_back(line);
    while (found.size() < count) {
      std::string line = process_.NextLine();
      if (line.empty()) break;
      log_.push_back(line);
      if (Holds(line, parts)) found.push_back(line);
    }
    return found;
  }

 private:
  static bool Holds(const std::string& line, const std::vector<std::string>& parts) {
    for (const std::string& p : parts)
      if (line.find(p) == std::string::npos) return false;
    return true;
  }

  static std::vector<std::string> Command(const std::vector<std::string>& options) {
    std::vector<std::string> argv = {"/usr/bin/python3", IPCAM_EMULATOR};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
  }

  RtpTest::PeerProcess process_;
  int httpPort_ = 0, rtspPort_ = 0;
  std::vector<std::string> log_;
};

// The "time" field of a log line.
inline double LogTime(const std::string& line) {
  size_t at = line.find("\"time\": ");
  return at == std::string::npos ? -1 : atof(line.c_str() + at + 8);
}

}  // namespace IpCameraTest
