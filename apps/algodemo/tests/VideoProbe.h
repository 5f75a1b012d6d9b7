// A video file as ffprobe reads it: an independent judge of what the toolkit writes
// and counts.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace AlgoTest {

struct ProbedVideo {
  int width = -1, height = -1, frames = -1;
};

inline bool HaveFfprobe() { return std::system("command -v ffprobe >/dev/null") == 0; }

inline ProbedVideo ProbeVideo(const std::string& path) {
  ProbedVideo video;
  std::string command = "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                        "stream=width,height,nb_read_frames -of csv=p=0 '" + path + "' 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof(buffer), pipe)) out += buffer;
    pclose(pipe);
  }
  // One line: width,height,frames.
  std::istringstream line(out);
  char comma = 0;
  line >> video.width >> comma >> video.height >> comma >> video.frames;
  return video;
}

}  // namespace AlgoTest
