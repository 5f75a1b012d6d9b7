// The HTTP side of VcdCisco: GETs on one easy handle per capture, and the login and
// logout that open and close the camera's session.
#pragma once

#include <stdint.h>

#include <curl/curl.h>

#include "KTypes.h"

namespace Cisco {

// The most one response may hold; more fails the transfer.
constexpr size_t kMaxBodyBytes = 1024 * 1024;
constexpr long kConnectTimeoutS = 5;
constexpr long kTransferTimeoutS = 10;

// One GET of url on *pHandle (made when NULL and then kept for the caller): only http
// and https, no redirects, peers' certificates and host names checked, bounded in time
// and size. 0 with a NUL-terminated heap body (free()) and its length; -1 "Could not
// create HTTP object"; -21 "HTTP transfer failed".
KResult HttpGet(const char* url, char** pBody, int32_t* pLength, CURL** pHandle, bool withHeaders);

struct Login {
  const char* UserName;
  const char* Password;
};

// System.xml login, then StreamingSetting.xml and SRTPKeySetting.xml, on *pHandle.
// 0 with the session id (at most 127 characters), or -1 with "Invalid login", "A bug
// in processing SessionID responce", a transfer's failure, or "Login failed: " and the
// cause: "no user name is set (list line or IP_UserName)" (nothing is sent), "the
// camera answered it with a redirect (HTTP 302), which is not followed", "the camera
// answered it with HTTP status 500", "the camera refused the user name with an empty
// password" or "the camera refused the user name and password".
KResult CiscoLogin(const char* baseUrl, const Login& login, CURL** pHandle, char sessionId[128]);

// System.xml logout; then the handle is cleaned up and cleared. 0 or the transfer's failure.
KResult CiscoLogout(const char* baseUrl, const char* sessionId, CURL** pHandle);

// The percent-encoded form of a query value.
bool EscapeQueryValue(CURL* handle, const char* value, char* out, size_t outBytes);

}  // namespace Cisco
