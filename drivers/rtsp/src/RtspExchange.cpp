// One RTSP request and its reply.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

#include <string>

#include "KFlat.h"
#include "RtspSession.h"
#include "RtspText.h"

namespace {

const char kStatusOk[] = "RTSP/1.0 200 OK\r\n";

bool SendAll(int socket, const char* data, size_t length) {
  while (length > 0) {
    // MSG_NOSIGNAL: a camera that closed the connection fails the send instead of
    // killing the process with SIGPIPE.
    ssize_t n = send(socket, data, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= (size_t)n;
  }
  return true;
}

// Receives up to 1024 bytes and appends them up to the first NUL; false when the peer
// closed, the receive failed or timed out.
bool ReceiveSome(int socket, std::string* reply) {
  char chunk[1025];
  ssize_t n;
  do n = recv(socket, chunk, 1024, 0); while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  chunk[n] = '\0';
  reply->append(chunk, strnlen(chunk, (size_t)n));
  return true;
}

// Where the headers end: after the first empty line (CR LF or bare LF endings).
size_t HeaderEnd(const std::string& reply) {
  size_t crlf = reply.find("\r\n\r\n");
  size_t lf = reply.find("\n\n");
  if (crlf == std::string::npos && lf == std::string::npos) return std::string::npos;
  if (lf == std::string::npos || (crlf != std::string::npos && crlf + 2 <= lf)) return crlf + 4;
  return lf + 2;
}

// The declared body length, 0 without the header, -1 when it is not a number within
// the reply bound.
long DeclaredBodyLength(const std::string& headers) {
  char value[32];
  if (RtspFindHeader(headers.c_str(), "Content-length:", value, sizeof value) < 0) return 0;
  char* end = nullptr;
  long length = strtol(value, &end, 10);
  if (end == value || length < 0 || length > RTSP_MAX_REPLY_BYTES) return -1;
  return length;
}

// Reads until the headers are complete and then until the whole declared body is in.
bool ReadReply(int socket, std::string* reply) {
  size_t headerEnd;
  while ((headerEnd = HeaderEnd(*reply)) == std::string::npos) {
    if (reply->size() > RTSP_MAX_REPLY_BYTES || !ReceiveSome(socket, reply)) return false;
  }
  long bodyLength = DeclaredBodyLength(reply->substr(0, headerEnd));
  if (bodyLength < 0 || headerEnd + (size_t)bodyLength > RTSP_MAX_REPLY_BYTES) return false;
  while (reply->size() < headerEnd + (size_t)bodyLength) {
    if (!ReceiveSome(socket, reply)) return false;
  }
  return true;
}

}  // namespace

KResult RtspExchange(int socket, const char* request, char** pReply) {
  if (pReply) *pReply = nullptr;
  if (!request) return Kestrel::Flat::FailNull(L"request");
  if (!SendAll(socket, request, strlen(request))) return Kestrel::Flat::Fail(K_E_FAILED, L"Failed to send data");
  std::string reply;
  bool complete = ReadReply(socket, &reply);
  if (!complete || reply.compare(0, sizeof kStatusOk - 1, kStatusOk) != 0)
    return Kestrel::Flat::Fail(K_E_FAILED, L"Could not perform RTSP query");
  if (pReply) {
    char* copy = (char*)malloc(reply.size() + 1);
    if (!copy) return Kestrel::Flat::Fail(K_E_OUT_OF_MEMORY);
    memcpy(copy, reply.c_str(), reply.size() + 1);
    *pReply = copy;
  }
  return K_OK;
}
