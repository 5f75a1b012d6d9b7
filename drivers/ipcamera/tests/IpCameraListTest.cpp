// The camera list: which file is read, which lines give cameras, and what is shown.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "IpCameraList.h"
#include "KError.h"
#include "TestData.h"

namespace {

std::string LastMessage() {
  char text[512] = "";
  KErrorGetMessageA(KErrorGetLast(), text);
  return text;
}

std::string Write(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path) << text;
  chmod(path.c_str(), mode);
  return path;
}

// Every line read from a list of the given text, as URL plus fields, or the refusal.
std::vector<std::string> ReadAll(const std::string& text, const char* required, size_t urlBytes = 1024) {
  std::string path = Write(KTest::TempDir() + "/list.ini", text);
  FILE* file = fopen(path.c_str(), "r");
  std::vector<std::string> out;
  IpCameraListLine line;
  for (KResult r; (r = IpCameraListReadLine(file, required, urlBytes, &line)) != 0;) {
    if (r < 0) {
      out.push_back("refused " + std::to_string(r) + " " + LastMessage());
      continue;
    }
    std::string item = line.Url;
    for (const auto& field : line.Fields)
      if (field[0]) item += std::string("|") + field;
    out.push_back(item);
  }
  fclose(file);
  return out;
}

TEST(IpCameraList, LinesGiveUrlsAndFields) {
  const std::string refused = "refused -10 Config file contains invalid URL";
  std::vector<std::string> got = ReadAll(
      "rtsp://10.0.0.1/live/\r\n"
      "not a camera\n"
      "\n"
      "rtsp://10.0.0.2/h264 extra words\n"
      "rtsp://10.0.0.3/a//\n"
      "http://cam/x\tuser  pass\t1 front door\n",
      "rtsp");
  std::vector<std::string> want = {"rtsp://10.0.0.1/live", refused, refused, "rtsp://10.0.0.2/h264|extra|words",
                                   "rtsp://10.0.0.3/a/", refused};
  EXPECT_EQ(got, want);

  got = ReadAll("http://cam/x\tuser  pass\t1 front door\nhttps://c user\nfile:///etc/http\n", "http");
  want = {"http://cam/x|user|pass|1|front", "https://c|user", "file:///etc/http"};
  EXPECT_EQ(got, want);
}

// Lines up to the bound are read whole, whatever their line end; a longer line, URL or
// field is refused with its cause, never cut.
TEST(IpCameraList, OverlongLinesAndUrlsAreRefusedNotCut) {
  const std::string lineTooLong = "refused -8 The line is longer than 1023 characters";
  std::string urlOf1023 = "rtsp://10.0.0.1/" + std::string(1023 - 16, 'a');
  std::string withFields = "rtsp://10.0.0.1/" + std::string(1023 - 16 - 6, 'f');  // + " u pw" + 1
  std::vector<std::string> got =
      ReadAll(urlOf1023 + "\n" + urlOf1023 + "\r\n" + urlOf1023 + "a\n" + urlOf1023 + std::string(2000, 'a') + "\n" +
                  withFields + " u pw1\n" + withFields + " u pw12\nrtsp://after",
              "rtsp");
  std::vector<std::string> want = {urlOf1023, urlOf1023, lineTooLong, lineTooLong, withFields + "|u|pw1", lineTooLong,
                                   "rtsp://after"};
  EXPECT_EQ(got, want);

  // A driver whose URLs have a smaller bound refuses a longer one by its own.
  std::string urlOf127 = "rtsp://10.0.0.1/" + std::string(127 - 16, 'b');
  got = ReadAll(urlOf127 + "\n" + urlOf127 + "c\n", "rtsp", 128);
  want = {urlOf127, "refused -8 The URL is longer than 127 characters"};
  EXPECT_EQ(got, want);
  // A field that would not fit is not cut either.
  got = ReadAll("http://c u " + std::string(127, 'p') + "\nhttp://c u " + std::string(128, 'p') + "\n", "http");
  want = {"http://c|u|" + std::string(127, 'p'), "refused -8 A field after the URL is longer than 127 characters"};
  EXPECT_EQ(got, want);
}

TEST(IpCameraList, SearchTakesTheFirstTrustedList) {
  std::string dir = KTest::TempDir();
  std::string missing = dir + "/missing.ini";
  std::string open = Write(dir + "/writable.ini", "rtsp://writable\n", 0666);
  std::string groupOpen = Write(dir + "/group.ini", "rtsp://group\n", 0664);
  std::string good = Write(dir + "/good.ini", "rtsp://good\n", 0644);
  struct Case {
    std::vector<std::string> paths;
    std::string firstUrl;  // "" when no list is found
  };
  const Case cases[] = {
      {{missing, good}, "rtsp://good"},
      {{open, groupOpen, good}, "rtsp://good"},
      {{open}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    std::vector<const char*> paths;
    for (const auto& p : c.paths) paths.push_back(p.c_str());
    IpCameraListSetSearchPaths(paths.data(), (int32_t)paths.size());
    FILE* file = nullptr;
    KResult r = IpCameraListOpen("x.ini", "x", &file);
    if (c.firstUrl.empty()) {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(LastMessage(), "No camera list found");
      EXPECT_EQ(file, nullptr);
      continue;
    }
    ASSERT_EQ(r, 0);
    IpCameraListLine line;
    EXPECT_EQ(IpCameraListReadLine(file, "rtsp", 1024, &line), 1);
    EXPECT_EQ(std::string(line.Url), c.firstUrl);
    fclose(file);
  }
  IpCameraListSetSearchPaths(nullptr, 0);
}

// The first URL of the list the search opens, "" when none is found.
std::string FirstUrlOfList(const char* fileName, const char* folder) {
  FILE* file = nullptr;
  if (IpCameraListOpen(fileName, folder, &file) != 0) return "";
  IpCameraListLine line;
  IpCameraListReadLine(file, "rtsp", 1024, &line);
  fclose(file);
  return line.Url;
}

// Opens the list of the given search paths on another thread; the first URL, "" when
// none was found, or "blocked" when the open did not come back within two seconds (it
// is then released by writing to the FIFO).
std::string FirstUrlWithin2s(const std::vector<std::string>& paths, const std::string& fifo) {
  std::vector<const char*> list;
  for (const auto& p : paths) list.push_back(p.c_str());
  IpCameraListSetSearchPaths(list.data(), (int32_t)list.size());
  auto opened = std::async(std::launch::async, [] { return FirstUrlOfList("x.ini", "x"); });
  std::string result;
  if (opened.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
    int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
    opened.wait();
    result = "blocked";
  } else {
    result = opened.get();
  }
  IpCameraListSetSearchPaths(nullptr, 0);
  return result;
}

// A FIFO would hold the open until someone writes to it, and a link can point
// anywhere: both are passed over at once, on the descriptor's own type.
TEST(IpCameraList, FifoAndLinkedListsArePassedOverAtOnce) {
  std::string dir = KTest::TempDir();
  std::string fifo = dir + "/fifo.ini";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string good = Write(dir + "/good.ini", "rtsp://good\n", 0600);
  std::string link = dir + "/link.ini";
  ASSERT_EQ(symlink(good.c_str(), link.c_str()), 0);
  struct Case {
    std::vector<std::string> paths;
    std::string firstUrl;
  };
  const Case cases[] = {
      {{fifo, good}, "rtsp://good"},
      {{fifo}, ""},
      {{link}, ""},
      {{link, fifo, good}, "rtsp://good"},
  };
  for (const Case& c : cases) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FirstUrlWithin2s(c.paths, fifo), c.firstUrl) << c.paths[0];
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  }
}

TEST(IpCameraList, HomeListIsUnderHomeAfterTheWorkingDirectory) {
  std::string work = KTest::TempDir(), home = KTest::TempDir();
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  const char* oldHome = getenv("HOME");
  std::string savedHome = oldHome ? oldHome : "";
  ASSERT_EQ(chdir(work.c_str()), 0);
  setenv("HOME", home.c_str(), 1);
  mkdir((home + "/.VcdX").c_str(), 0755);
  Write(home + "/.VcdX/VcdXList.ini", "rtsp://home\n");
  // The literal "~" folder in the working directory is not the home one.
  mkdir((work + "/~").c_str(), 0755);
  mkdir((work + "/~/.VcdX").c_str(), 0755);
  Write(work + "/~/.VcdX/VcdXList.ini", "rtsp://tilde\n");

  auto firstUrl = [] { return FirstUrlOfList("VcdXList.ini", "VcdX"); };
  EXPECT_EQ(firstUrl(), "rtsp://home");
  Write(work + "/VcdXList.ini", "rtsp://work\n");
  EXPECT_EQ(firstUrl(), "rtsp://work");

  ASSERT_EQ(chdir(old), 0);
  if (oldHome) setenv("HOME", savedHome.c_str(), 1);
  else unsetenv("HOME");
}

TEST(IpCameraList, DisplayedUrlHasNoLogin) {
  struct Case { const char* url; const char* shown; };
  const Case cases[] = {
      {"rtsp://admin:secret@10.0.0.1/live", "rtsp://10.0.0.1/live"},
      {"rtsp://admin@10.0.0.1:8554", "rtsp://10.0.0.1:8554"},
      {"rtsp://10.0.0.1/a@b", "rtsp://10.0.0.1/a@b"},
      {"http://u:p:q@cam", "http://cam"},
      {"cam/x", "cam/x"},
  };
  for (const Case& c : cases) {
    char shown[256];
    IpCameraUrlForDisplay(c.url, shown, sizeof shown);
    EXPECT_STREQ(shown, c.shown) << c.url;
  }
}

}  // namespace
