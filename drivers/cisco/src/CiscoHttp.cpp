/*
 * Runs the HTTP GETs that log in to the camera, request two of its settings pages and log out.
 * HttpGet does the transfers: Append collects the response in a bounded string, and a heap copy
 * goes to the caller. CiscoLogin builds the login URL from percent-encoded values, reads the
 * session id out of the response and puts that id into the two settings requests. They share one
 * curl handle, passed by address; it is created on first use, survives a failed request and is
 * destroyed by CiscoLogout.
 */
#include "CiscoHttp.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "KFlat.h"

using Kestrel::Flat::Fail;

namespace Cisco {

namespace {

struct Body {
  std::string Data;
  bool Overflow = false;
};

// curl treats a return value other than the byte count as a write error and aborts. The sum is
// tested before appending, so exactly 1048576 bytes pass and one more does not. Headers count too
// when they are requested.
size_t Append(char* data, size_t size, size_t count, void* user) {
  Body* body = static_cast<Body*>(user);
  size_t n = size * count;
  if (body->Data.size() + n > kMaxBodyBytes) {
    body->Overflow = true;
    return 0;  // ends the transfer
  }
  body->Data.append(data, n);
  return n;
}

// A URL that held a password goes from memory once it has been used.
void Wipe(std::string* text) {
  if (!text->empty()) explicit_bzero(&(*text)[0], text->size());
  text->clear();
}

}  // namespace

KResult HttpGet(const char* url, char** pBody, int32_t* pLength, CURL** pHandle, bool withHeaders) {
  if (!url || !pBody || !pLength || !pHandle) return Kestrel::Flat::FailNull(L"url");
  *pBody = nullptr;
  *pLength = 0;
  if (!*pHandle) {
    *pHandle = curl_easy_init();
    if (!*pHandle) return Fail(K_E_FAILED, L"Could not create HTTP object");
  }
  CURL* h = *pHandle;
  // Each request starts from the same settings, whatever the last one left behind.
  curl_easy_reset(h);
  Body body;
  curl_easy_setopt(h, CURLOPT_USERAGENT, "CameraMan-agent/1.0");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Append);
  // This points at a local, so the handle must not perform again outside HttpGet, whose next call
  // replaces the pointer.
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, kTransferTimeoutS);
  // This limit works on a size the server announces; Append enforces the same one while the bytes
  // arrive.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)kMaxBodyBytes);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_HEADER, withHeaders ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_URL, url);
  CURLcode code = curl_easy_perform(h);
  // The handle keeps no copy of a URL that may hold a password.
  curl_easy_setopt(h, CURLOPT_URL, "");
  // An HTTP error status such as 404 is still CURLE_OK here; a caller that cares reads the
  // response code.
  if (code != CURLE_OK || body.Overflow) {
    Wipe(&body.Data);
    return Fail(-21, L"HTTP transfer failed");
  }
  char* out = static_cast<char*>(malloc(body.Data.size() + 1));
  if (!out) {
    Wipe(&body.Data);
    return Fail(K_E_OUT_OF_MEMORY);
  }
  memcpy(out, body.Data.data(), body.Data.size());
  out[body.Data.size()] = '\0';
  *pBody = out;
  *pLength = (int32_t)body.Data.size();
  return K_OK;
}

bool EscapeQueryValue(CURL* handle, const char* value, char* out, size_t outBytes) {
  char* escaped = curl_easy_escape(handle, value, 0);
  if (!escaped) return false;
  size_t n = strlen(escaped);
  // Strictly less, to leave room for the terminator. Each byte becomes at most three, so a
  // 127-character value needs 381 and fits the callers' 385-byte buffers.
  bool fits = n < outBytes;
  if (fits) memcpy(out, escaped, n + 1);
  explicit_bzero(escaped, n);
  curl_free(escaped);
  return fits;
}

namespace {

// Why a login the camera answered did not succeed, "Login failed" and the cause: the
// status when the camera did not answer it as a login, else a refusal of the values.
KResult FailLogin(long status, const Login& login) {
  std::wstring cause;
  // The status decides first: 302 is reported as a redirect, 500 by its number. With 200 the page
  // lacked the success mark, so the values were refused, and an empty password is named as such.
  if (status >= 300 && status < 400)
    cause = L"the camera answered it with a redirect (HTTP " + std::to_wstring(status) + L"), which is not followed";
  else if (status != 200)
    cause = L"the camera answered it with HTTP status " + std::to_wstring(status);
  else if (!login.Password[0])
    cause = L"the camera refused the user name with an empty password";
  else
    cause = L"the camera refused the user name and password";
  return Fail(K_E_FAILED, (L"Login failed: " + cause).c_str());
}

// The session id after "sessionID: ", up to the line's end, within 128 characters of it.
KResult TakeSessionId(const char* response, long status, const Login& login, char sessionId[128]) {
  if (status != 200 || !strstr(response, ">Success<")) return FailLogin(status, login);
  const char* start = strstr(response, "sessionID: ");
  if (!start) return Fail(K_E_FAILED, L"Invalid login");
  const char* blank = static_cast<const char*>(memchr(start, ' ', strnlen(start, 128)));
  if (!blank) return Fail(K_E_FAILED, L"A bug in processing SessionID responce");
  // The label takes 11 characters, so of the 128 counted from its start at most 117 remain for the
  // id, and the terminator fits. A line "sessionID: abc" gives "abc".
  const char* id = blank + 1;
  size_t n = 0;
  while (id + n < start + 128 && id[n] && id[n] != '\r' && id[n] != '\n') n++;
  memcpy(sessionId, id, n);
  sessionId[n] = '\0';
  return K_OK;
}

KResult GetAndDiscard(const std::string& url, CURL** pHandle, bool withHeaders) {
  char* body = nullptr;
  int32_t length = 0;
  KResult r = HttpGet(url.c_str(), &body, &length, pHandle, withHeaders);
  free(body);
  return r;
}

}  // namespace

KResult CiscoLogin(const char* baseUrl, const Login& login, CURL** pHandle, char sessionId[128]) {
  // Emptied first because the stop entry logs out when this is not empty. It is filled before the
  // settings requests, so a failure there still leaves an id to log out with.
  sessionId[0] = '\0';
  // No camera takes a login without a user, and the password would go out for nothing.
  if (!login.UserName[0]) return Fail(K_E_FAILED, L"Login failed: no user name is set (list line or IP_UserName)");
  if (!*pHandle) {
    *pHandle = curl_easy_init();
    if (!*pHandle) return Fail(K_E_FAILED, L"Could not create HTTP object");
  }
  char user[3 * 128 + 1], password[3 * 128 + 1];
  if (!EscapeQueryValue(*pHandle, login.UserName, user, sizeof user) ||
      !EscapeQueryValue(*pHandle, login.Password, password, sizeof password))
    return Fail(K_E_FAILED, L"Login failed");
  std::string url = std::string(baseUrl) + "/System.xml?version=1.0&action=login&userName=" + user + "&password=" + password;
  explicit_bzero(password, sizeof password);
  char* body = nullptr;
  int32_t length = 0;
  KResult r = HttpGet(url.c_str(), &body, &length, pHandle, true);
  // Wiped before the result is looked at, so a failed transfer does not skip it.
  Wipe(&url);
  if (r < 0) return r;
  // Has to be read before the next HttpGet, whose transfer replaces it.
  long status = 0;
  curl_easy_getinfo(*pHandle, CURLINFO_RESPONSE_CODE, &status);
  r = TakeSessionId(body, status, login, sessionId);
  explicit_bzero(body, (size_t)length);
  free(body);
  if (r < 0) return r;
  char escapedId[3 * 128 + 1];
  if (!EscapeQueryValue(*pHandle, sessionId, escapedId, sizeof escapedId)) return Fail(K_E_FAILED, L"Invalid login");
  K_TRY(GetAndDiscard(std::string(baseUrl) + "/StreamingSetting.xml?version=1.0&action=getStreamingSetting&sessionID=" +
                          escapedId, pHandle, true));
  return GetAndDiscard(std::string(baseUrl) + "/SRTPKeySetting.xml?version=1.0&action=get&sessionID=" + escapedId,
                       pHandle, true);
}

KResult CiscoLogout(const char* baseUrl, const char* sessionId, CURL** pHandle) {
  KResult r = K_OK;
  char escapedId[3 * 128 + 1];
  if (*pHandle && EscapeQueryValue(*pHandle, sessionId, escapedId, sizeof escapedId))
    r = GetAndDiscard(std::string(baseUrl) + "/System.xml?version=1.0&action=logout&sessionID=" + escapedId, pHandle,
                      false);
  // The handle goes even when the logout request failed; r still reports that failure.
  if (*pHandle) curl_easy_cleanup(*pHandle);
  *pHandle = nullptr;
  return r;
}

}  // namespace Cisco
