// One RTSP request and its reply, with one deadline for the whole of the reply.
#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

#include <chrono>
#include <string>

#include "KFlat.h"
#include "RtspSession.h"
#include "RtspText.h"
#include "RtspTransaction.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kStatusOk[] = "RTSP/1.0 200 OK\r\n";

int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? (int)left : 0;
}

// Waits until the socket is ready for events or the deadline has passed.
bool WaitReady(int socket, short events, Clock::time_point deadline) {
  for (;;) {
    int left = MsLeft(deadline);
    if (left == 0) return false;
    pollfd p = {socket, events, 0};
    int n = poll(&p, 1, left);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 && (p.revents & (events | POLLHUP | POLLERR));
  }
}

bool SendAll(int socket, const char* data, size_t length, Clock::time_point deadline) {
  while (length > 0) {
    // MSG_NOSIGNAL: a camera that closed the connection fails the send instead of
    // killing the process with SIGPIPE.
    ssize_t n = send(socket, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitReady(socket, POLLOUT, deadline)) return false;
      continue;
    }
    if (n <= 0) return false;
    data += n;
    length -= (size_t)n;
  }
  return true;
}

// Receives what has come, up to 1024 bytes, and appends it up to the first NUL; false
// when the peer closed, the receive failed or nothing came before the deadline.
bool ReceiveSome(int socket, std::string* reply, Clock::time_point deadline) {
  char chunk[1025];
  for (;;) {
    if (!WaitReady(socket, POLLIN, deadline)) return false;
    ssize_t n = recv(socket, chunk, 1024, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return false;
    chunk[n] = '\0';
    reply->append(chunk, strnlen(chunk, (size_t)n));
    return true;
  }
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
bool ReadReply(int socket, std::string* reply, Clock::time_point deadline) {
  size_t headerEnd;
  while ((headerEnd = HeaderEnd(*reply)) == std::string::npos) {
    if (reply->size() > RTSP_MAX_REPLY_BYTES || !ReceiveSome(socket, reply, deadline)) return false;
  }
  long bodyLength = DeclaredBodyLength(reply->substr(0, headerEnd));
  if (bodyLength < 0 || headerEnd + (size_t)bodyLength > RTSP_MAX_REPLY_BYTES) return false;
  while (reply->size() < headerEnd + (size_t)bodyLength) {
    if (!ReceiveSome(socket, reply, deadline)) return false;
  }
  return true;
}

}  // namespace

namespace Kestrel {
namespace Rtsp {

Transaction TransactWithin(int socket, const std::string& request, int32_t timeoutMs, std::string* reply) {
  reply->clear();
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  Transaction result = Transaction::Complete;
  if (socket < 0 || !SendAll(socket, request.data(), request.size(), deadline)) result = Transaction::SendFailed;
  else if (!ReadReply(socket, reply, deadline)) result = Transaction::ReplyFailed;
  if (result != Transaction::Complete && socket >= 0) shutdown(socket, SHUT_RDWR);
  return result;
}

bool IsOkReply(const std::string& reply) { return reply.compare(0, sizeof kStatusOk - 1, kStatusOk) == 0; }

int ReplyStatus(const std::string& reply) {
  if (reply.compare(0, 9, "RTSP/1.0 ") != 0 || reply.size() < 13) return 0;
  int status = 0;
  for (size_t i = 9; i < 12; ++i) {
    if (reply[i] < '0' || reply[i] > '9') return 0;
    status = status * 10 + (reply[i] - '0');
  }
  return reply[12] == ' ' ? status : 0;
}

KResult HandOverReply(const std::string& reply, char** pReply) {
  if (!pReply) return K_OK;
  char* copy = (char*)malloc(reply.size() + 1);
  if (!copy) return Flat::Fail(K_E_OUT_OF_MEMORY);
  memcpy(copy, reply.c_str(), reply.size() + 1);
  *pReply = copy;
  return K_OK;
}

KResult ExchangeOk(int socket, const std::string& request, int32_t timeoutMs, bool* connectionLost, char** pReply) {
  if (pReply) *pReply = nullptr;
  std::string reply;
  Transaction t = TransactWithin(socket, request, timeoutMs, &reply);
  *connectionLost = t != Transaction::Complete;
  if (t == Transaction::SendFailed) return Flat::Fail(K_E_FAILED, L"Failed to send data");
  if (t != Transaction::Complete || !IsOkReply(reply)) return Flat::Fail(K_E_FAILED, L"Could not perform RTSP query");
  return HandOverReply(reply, pReply);
}

}  // namespace Rtsp
}  // namespace Kestrel

KResult RtspExchangeWithin(int socket, const char* request, int32_t timeoutMs, char** pReply) {
  if (pReply) *pReply = nullptr;
  if (!request) return Kestrel::Flat::FailNull(L"request");
  bool lost = false;
  return Kestrel::Rtsp::ExchangeOk(socket, request, timeoutMs, &lost, pReply);
}

KResult RtspExchange(int socket, const char* request, char** pReply) {
  return RtspExchangeWithin(socket, request, RTSP_DEFAULT_TIMEOUT_MS, pReply);
}
