// One request and its whole reply on the RTSP connection, bounded as a whole.
#pragma once

#include <stdint.h>

#include <string>

#include "KTypes.h"

namespace Kestrel {
namespace Rtsp {

// Sends request and reads one complete reply, whatever its status, within timeoutMs
// for the send, every receive and the waits between them together: a peer that
// trickles its reply cannot stretch the bound. The reply ends after its headers and
// the body its Content-Length declares, within RTSP_MAX_REPLY_BYTES. It fails when the
// send failed, the peer closed, the time ran out or the reply broke its bounds. After a
// failure the connection is shut both ways, since the rest of a reply cut short would
// be read as the next one: every later request on it fails at once.
enum class Transaction { Complete, SendFailed, ReplyFailed };
Transaction TransactWithin(int socket, const std::string& request, int32_t timeoutMs, std::string* reply);

// Whether the reply begins with exactly "RTSP/1.0 200 OK" and its line end.
bool IsOkReply(const std::string& reply);

// The status code of a reply's "RTSP/1.0 nnn " line, 0 when it has none.
int ReplyStatus(const std::string& reply);

// A heap copy of reply for the caller (freed with free()); nothing with NULL pReply.
KResult HandOverReply(const std::string& reply, char** pReply);

// TransactWithin for callers that want the 200 reply only: 0 and the reply, -1
// "Failed to send data" or "Could not perform RTSP query". *connectionLost tells
// whether the connection was shut.
KResult ExchangeOk(int socket, const std::string& request, int32_t timeoutMs, bool* connectionLost, char** pReply);

}  // namespace Rtsp
}  // namespace Kestrel
