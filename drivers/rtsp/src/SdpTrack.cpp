/*
 * Picks a video track out of a DESCRIBE reply by cutting the reply's own buffer into lines.
 * SdpSelectVideoTrack finds the body, counts its lines without writing, then goes over them again
 * to split each into a type and a value that point into the buffer. Each video section then
 * collects its attributes up to the next 'm' line, and the first usable one is copied out. The
 * line ends are overwritten on the way, so the same buffer cannot be parsed a second time.
 */
#include "SdpTrack.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "KFlat.h"
#include "RtspNet.h"
#include "RtspSession.h"
#include "RtspText.h"

char* SdpNextLine(char* p, char** pLine, char** pValue) {
  if (!p) return nullptr;
  char* lineFeed = strchr(p, '\n');
  if (!lineFeed) return nullptr;
  // With both pointers null the text stays untouched, which lets a caller count lines before
  // splitting them. A last line without a line feed is not returned in either mode.
  if (pLine || pValue) {
    char* end = lineFeed;
    *lineFeed = '\0';
    if (end > p && end[-1] == '\r') *--end = '\0';
    char* value = end;  // a line not of the form x=value has an empty value
    // "a=control:1" becomes the two strings "a" and "control:1".
    if (p[0] && p[1] == '=') {
      p[1] = '\0';
      value = p + 2;
    }
    if (pLine) *pLine = p;
    if (pValue) *pValue = value;
  }
  return lineFeed + 1;
}

KResult SdpCopyField(const char* text, int32_t startChar, int32_t stopChar, char* buffer, int32_t bufferLength) {
  if (!text || !buffer) return Kestrel::Flat::FailNull(text ? L"buffer" : L"text");
  if (bufferLength <= 0) return Kestrel::Flat::Fail(K_E_ARGUMENT, nullptr, L"bufferLength");
  // 255 means no start character: the copy begins at text itself. A field longer than the buffer
  // is cut and still returns K_OK.
  if (startChar != 255) {
    const char* at = strchr(text, (char)startChar);
    // strchr finds the terminator when asked for 0, and at + 1 would then lie past the string, so
    // 0 is refused.
    if (!at || startChar == 0) return Kestrel::Flat::Fail(K_E_FAILED, L"Malformed SDP parameter");
    text = at + 1;
  }
  int32_t n = 0;
  while (n < bufferLength - 1 && text[n] && text[n] != (char)stopChar) {
    buffer[n] = text[n];
    ++n;
  }
  buffer[n] = '\0';
  return K_OK;
}

namespace Kestrel {
namespace Rtsp {

char* SdpBody(char* reply) {
  char* crlf = strstr(reply, "\r\n\r\n");
  char* lf = strstr(reply, "\n\n");
  // The earlier empty line wins, so one further on in the body is not taken for the end of the
  // headers.
  if (crlf && (!lf || crlf + 2 <= lf)) return crlf + 4;
  return lf ? lf + 2 : nullptr;
}

namespace {

// "video <port> <proto> <fmt> ...": the first format as a payload type, or -1.
int32_t MediaPayloadType(const char* value) {
  const char* p = value;
  // Three hops over the blanks turn "video 0 RTP/AVP 96 97" into "96 97", from which 96 is read.
  for (int field = 0; field < 3; ++field) {
    p = strchr(p, ' ');
    if (!p) return -1;
    while (*p == ' ') ++p;
  }
  char number[64];
  if (SdpCopyField(p, 255, ' ', number, sizeof number) < 0) return -1;
  char* end = nullptr;
  long pt = strtol(number, &end, 10);
  if (end == number || *end || pt < 0 || pt > 127) return -1;
  return (int32_t)pt;
}

// Copies the attribute value after its first blank into a trimmed field.
void TakeAfterBlank(const char* value, char* field, int32_t size) {
  if (SdpCopyField(value, ' ', '\0', field, size) < 0) field[0] = '\0';
  TrimRight(field);
}

// The control attribute's value (after "control:"), trimmed, whole; false when it
// does not fit.
bool TakeControl(const char* value, char* control, size_t size) {
  size_t length = strlen(value);
  while (length > 0 && strchr(" \t\r\n", value[length - 1])) --length;
  // On false, control keeps its old content; for the caller's new track that is the empty string,
  // which Usable rejects.
  if (length >= size) return false;
  memcpy(control, value, length);
  control[length] = '\0';
  return true;
}

bool Usable(const SdpVideoTrack& t, bool haveFmtp) {
  // H264 needs its fmtp as well, JPEG does not. The control must be plain protocol text.
  bool h264 = strstr(t.RtpMap, "H264") != nullptr;
  bool jpeg = strstr(t.RtpMap, "JPEG") != nullptr;
  return t.Control[0] && (h264 || jpeg) && (haveFmtp || jpeg) && IsSafeProtocolText(t.Control);
}

}  // namespace

KResult SdpSelectVideoTrack(char* reply, SdpVideoTrack* track) {
  char* body = SdpBody(reply);
  int lines = 0;
  // A null body ends this loop at once, since SdpNextLine passes null through, and so counts as no
  // lines.
  for (char* p = body; (p = SdpNextLine(p, nullptr, nullptr)); ) ++lines;
  if (lines == 0) return Flat::Fail(K_E_FAILED, L"Could not parse SDP packet");

  struct Line { char* Type; char* Value; };
  Line* all = (Line*)calloc((size_t)lines, sizeof(Line));
  if (!all) return Flat::Fail(K_E_OUT_OF_MEMORY);
  char* p = body;
  for (int i = 0; i < lines; ++i) p = SdpNextLine(p, &all[i].Type, &all[i].Value);

  bool found = false, anyControlTooLong = false;
  for (int i = 0; i < lines; ++i) {
    if (all[i].Type[0] != 'm' || strncmp(all[i].Value, "video ", 6) != 0) continue;
    SdpVideoTrack t;
    t.PayloadType = MediaPayloadType(all[i].Value);
    if (t.PayloadType < 0) continue;
    char rtpmapKey[32], fmtpKey[32];
    // The blank after the number keeps payload type 9 from matching "rtpmap:96 ".
    snprintf(rtpmapKey, sizeof rtpmapKey, "rtpmap:%d ", t.PayloadType);
    snprintf(fmtpKey, sizeof fmtpKey, "fmtp:%d ", t.PayloadType);
    bool haveRtpMap = false, haveFmtp = false, controlTooLong = false;
    for (int j = i + 1; j < lines && all[j].Type[0] != 'm'; ++j) {
      if (all[j].Type[0] != 'a') continue;
      const char* v = all[j].Value;
      // The first control of a section decides: once one was too long, a later one is not taken in
      // its place.
      if (!t.Control[0] && !controlTooLong && strncmp(v, "control:", 8) == 0) {
        controlTooLong = !TakeControl(v + 8, t.Control, sizeof t.Control);
      } else if (!haveRtpMap && strncmp(v, rtpmapKey, strlen(rtpmapKey)) == 0) {
        TakeAfterBlank(v, t.RtpMap, sizeof t.RtpMap);
        haveRtpMap = true;
      } else if (!haveFmtp && strncmp(v, fmtpKey, strlen(fmtpKey)) == 0) {
        TakeAfterBlank(v, t.Fmtp, sizeof t.Fmtp);
        haveFmtp = true;
      }
    }
    // The static payload type of JPEG needs no rtpmap, and some senders write none.
    if (!haveRtpMap && t.PayloadType == 26) strcpy(t.RtpMap, "JPEG/90000");
    // *track is written only here, so a failed call leaves it as it was.
    if (Usable(t, haveFmtp)) {
      *track = t;
      found = true;
      break;
    }
    if (controlTooLong) anyControlTooLong = true;
  }
  free(all);
  if (found) return K_OK;
  if (anyControlTooLong)
    return FailUrlTooLong(L"The video track's control URL");
  return Flat::Fail(K_E_FAILED, L"Could not find sutable SDP track");
}

}  // namespace Rtsp
}  // namespace Kestrel
