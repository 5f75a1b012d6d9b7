/*
 * Builds the Transport line of a SETUP request and reads the transport and session out of the
 * reply. TakeSetupReply hands the same reply text to both readers, the transport first; neither
 * changes it, since RtspFindHeader copies the header's value into a local buffer that is then
 * trimmed and cut. The client port given to the check only goes into its error text: a client_port
 * in the reply is not compared.
 */
#include "RtspSetupReply.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "KFlat.h"
#include "RtspSession.h"
#include "RtspNet.h"
#include "RtspText.h"

namespace Kestrel {
namespace Rtsp {

namespace {

// "a-b" or "a": the first port, 0 when it is not one.
int32_t FirstPort(const std::string& range) {
  // strtol stops at the '-', so "6970-6971" gives 6970, while "-5", "70000" and text without a
  // leading number give 0.
  char* end = nullptr;
  long value = strtol(range.c_str(), &end, 10);
  if (end == range.c_str() || value <= 0 || value > 65535) return 0;
  return (int32_t)value;
}

struct Parameters {
  std::string Spec;  // "RTP/AVP", "RTP/AVP/UDP", "RTP/AVP/TCP"...
  bool Interleaved = false, Multicast = false;
  int32_t ServerPort = 0;
};

// The first transport of the value (a server should name one; a list is separated by
// commas): its protocol spec, then its ';'-separated parameters.
Parameters Parse(const std::string& value) {
  Parameters p;
  std::string first = value.substr(0, value.find(','));
  size_t start = 0;
  // With <=, an empty value still gets one pass, and the last item moves start past size(), which
  // ends the loop. "RTP/AVP;unicast;server_port=6970-6971" gives Spec "RTP/AVP", passes over
  // unicast and sets ServerPort to 6970.
  for (int index = 0; start <= first.size(); ++index) {
    size_t end = first.find(';', start);
    if (end == std::string::npos) end = first.size();
    std::string item = first.substr(start, end - start);
    while (!item.empty() && (item[0] == ' ' || item[0] == '\t')) item.erase(0, 1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.pop_back();
    std::string name = item.substr(0, item.find('='));
    std::string argument = item.find('=') == std::string::npos ? "" : item.substr(item.find('=') + 1);
    if (index == 0) p.Spec = item;
    else if (strcasecmp(name.c_str(), "interleaved") == 0) p.Interleaved = true;
    else if (strcasecmp(name.c_str(), "multicast") == 0) p.Multicast = true;
    else if (strcasecmp(name.c_str(), "server_port") == 0) p.ServerPort = FirstPort(argument);
    start = end + 1;
  }
  return p;
}

// RTP/AVP's lower transport is UDP unless it names another.
bool AsAsked(const Parameters& p) {
  // The whole Spec must match, so "RTP/AVP/TCP" and an empty one are refused; a missing "unicast"
  // is not.
  bool udp = strcasecmp(p.Spec.c_str(), "RTP/AVP") == 0 || strcasecmp(p.Spec.c_str(), "RTP/AVP/UDP") == 0;
  return udp && !p.Interleaved && !p.Multicast;
}

}  // namespace

void SetupTransportRequest(int32_t clientPort, char* header, size_t headerBytes) {
  // snprintf cuts a line that does not fit without telling the caller, so header needs room for
  // the closing CRLF too.
  snprintf(header, headerBytes, "Transport: RTP/AVP;unicast;client_port=%d-%d\r\n", clientPort, clientPort + 1);
}

KResult TakeSetupTransport(const char* reply, int32_t clientPort, int32_t* pServerRtpPort) {
  *pServerRtpPort = 0;
  char value[2048];
  if (RtspFindHeader(reply, "Transport:", value, sizeof value) < 0) return K_OK;
  TrimRight(value);
  Parameters p = Parse(value);
  if (!AsAsked(p)) {
    std::wstring text = L"The camera answered SETUP with the transport \"" + WidenBytes(value) +
                        L"\", not the RTP over UDP unicast to port " + std::to_wstring(clientPort) +
                        L" that was asked for";
    return Flat::Fail(K_E_FAILED, text.c_str());
  }
  *pServerRtpPort = p.ServerPort;
  return K_OK;
}

KResult TakeSetupSession(const char* reply, char* id, size_t idBytes, int32_t* pTimeoutS) {
  *pTimeoutS = 0;
  // Cleared before the checks so that a failure leaves an empty id; idBytes must therefore be at
  // least 1.
  id[0] = '\0';
  char value[512];
  if (RtspFindHeader(reply, "Session:", value, sizeof value) < 0)
    return Flat::Fail(K_E_FAILED, L"No Session in the SETUP reply");
  char* semicolon = strchr(value, ';');
  if (semicolon) {
    // "id;timeout=60" or "id; timeout=60": how long the server keeps an idle session.
    const char* timeout = strstr(semicolon + 1, "timeout=");
    // 8 is the length of "timeout=". A missing, non-numeric or negative value, or one of 86400 and
    // up, leaves *pTimeoutS at 0.
    long seconds = timeout ? strtol(timeout + 8, nullptr, 10) : 0;
    if (seconds > 0 && seconds < 86400) *pTimeoutS = (int32_t)seconds;
    *semicolon = '\0';
  }
  // Trimmed after the cut, so "1234 ;timeout=60" gives "1234".
  TrimRight(value);
  if (!value[0] || !IsSafeProtocolText(value))
    return Flat::Fail(K_E_FAILED, L"The SETUP reply's Session holds no usable session id");
  // Refused rather than cut, since a shortened id would not name the server's session. An equal
  // length fails too: the terminator needs a byte.
  if (strlen(value) >= idBytes) {
    std::wstring text = L"The SETUP reply's session id is longer than " + std::to_wstring(idBytes - 1) + L" characters";
    return Flat::Fail(K_E_FAILED, text.c_str());
  }
  strcpy(id, value);
  return K_OK;
}

KResult TakeSetupReply(const char* reply, int32_t clientPort, int32_t* pServerRtpPort, char* sessionId,
                       size_t sessionIdBytes, int32_t* pTimeoutS) {
  K_TRY(TakeSetupTransport(reply, clientPort, pServerRtpPort));
  return TakeSetupSession(reply, sessionId, sessionIdBytes, pTimeoutS);
}

}  // namespace Rtsp
}  // namespace Kestrel
