/* RTSP/1.0 client side of the IP camera drivers: one TCP connection asks a camera for
 * one video stream described in SDP and delivered over RTP/UDP unicast. Failures are
 * recorded in the calling thread's last-error record and returned as negative codes. */
#ifndef RTSPSESSION_H
#define RTSPSESSION_H

#include <stdint.h>

#include "KTypes.h"

K_EXTERN_C_BEGIN

/* The port RTSP uses when the URL names none. */
#define RTSP_DEFAULT_PORT 554
/* The connect, and each exchange (the request and the whole of its reply), give up
 * after this long unless told otherwise. */
#define RTSP_DEFAULT_TIMEOUT_MS 5000
/* The most a reply (status line, headers and body) may hold. */
#define RTSP_MAX_REPLY_BYTES 65536
/* The longest URL a session takes whole, the camera list's line bound: the camera's
 * URL, the DESCRIBE reply's Content-Base and the video track's control URL (also once
 * resolved against its base). A longer one is refused with a message saying which,
 * never cut: a cut URL names another stream. */
#define RTSP_MAX_URL_CHARS 1023

struct RtspLogin;

typedef struct RtspSession {
  char Url[RTSP_MAX_URL_CHARS + 1]; /* request URL of OPTIONS, PLAY and TEARDOWN, without any user or password */
  char SessionId[128];   /* SETUP reply's Session header, cut at the first ';' */
  int32_t CSeq;          /* last sequence number used */
  int32_t ServerPort;    /* the RTSP port actually connected to */
  int32_t ClientPort;    /* local RTP port offered in SETUP */
  char Fmtp[2048];       /* video track's fmtp value after its payload type */
  char RtpMap[128];      /* video track's rtpmap value, e.g. "H264/90000" */
  char ControlUrl[RTSP_MAX_URL_CHARS + 1]; /* video track's control URL, resolved to an absolute one */
  int32_t PayloadType;   /* first payload type of the video media line */
  int32_t Socket;        /* the connected TCP socket, -1 when none */
  char ContentBase[RTSP_MAX_URL_CHARS + 1]; /* DESCRIBE reply's Content-Base, the base of relative controls */
  int32_t ServerRtpPort; /* first server_port of the SETUP reply's Transport, 0 when none */
  int32_t TimeoutMs;     /* bound of the connect and of each exchange */
  int64_t ProbeTicket;   /* the RTP port probe made for this session */
  int32_t SessionTimeoutS; /* the SETUP reply's "timeout=" of its Session header, 0 when none */
  struct RtspLogin* Login; /* the URL's user and password and the camera's challenge; NULL without a user */
  int32_t Connected;     /* 1 until an exchange fails part way and the connection is shut */
} RtspSession;

/* OPTIONS, DESCRIBE and SETUP on a new connection; serverPort serves when the URL names
 * no port (0: the default 554). A "user:password@" in the URL is never sent in a request
 * line: it answers a camera's 401 challenge (Basic or Digest) instead. 0 and the
 * session, or a negative code and no session. */
KResult RtspSessionOpen(const char* url, int32_t serverPort, RtspSession** ppSession);
KResult RtspSessionOpenWithTimeout(const char* url, int32_t serverPort, int32_t timeoutMs,
                                   RtspSession** ppSession);
/* Closes the connection, gives back an RTP port probed for it and not taken, frees. */
void RtspSessionFree(RtspSession* session);

KResult RtspPlay(RtspSession* session, char** pReply);
KResult RtspOptions(RtspSession* session, char** pReply);
KResult RtspTeardown(RtspSession* session, char** pReply);
/* TEARDOWN within timeoutMs (at most the session's own bound), for a stop that has
 * spent part of its time already. */
KResult RtspTeardownWithin(RtspSession* session, int32_t timeoutMs, char** pReply);

KResult RtspSessionGetClientPort(const RtspSession* session, int32_t* pValue);
KResult RtspSessionGetPayloadType(const RtspSession* session, int32_t* pValue);
KResult RtspSessionGetServerRtpPort(const RtspSession* session, int32_t* pValue);
/* With a buffer (at least the length + 1 bytes): copies the text and returns 0; with
 * NULL: returns the text's length. */
KResult RtspSessionGetRtpMap(const RtspSession* session, char* buffer);
KResult RtspSessionGetFmtp(const RtspSession* session, char* buffer);

/* Sends one request and reads its whole reply within timeoutMs (RtspExchange: within
 * RTSP_DEFAULT_TIMEOUT_MS). A reply that does not start with the 200 status line
 * fails; one cut short by the bound, the peer or its size shuts the connection, so
 * later requests on it fail at once. The reply is NUL-terminated and freed by the
 * caller with free(); NULL pReply discards it. */
KResult RtspExchangeWithin(int socket, const char* request, int32_t timeoutMs, char** pReply);
KResult RtspExchange(int socket, const char* request, char** pReply);

/* Case-insensitive search for name; copies what follows the first blank at or after
 * it, up to the line's end, at most bufferLength - 1 characters. Returns the count
 * copied, -1 when name does not occur, -100 for a NULL argument. */
int32_t RtspFindHeader(const char* text, const char* name, char* buffer, int32_t bufferLength);

/* Splits the SDP line at p in place ("x=value"): *pLine at the type letter, *pValue
 * after the '='. Returns the next line's start, or NULL when no complete line follows
 * p. Lines end with CR LF or LF; a last line without an end is not a line. */
char* SdpNextLine(char* p, char** pLine, char** pValue);
/* Copies the text after the first startChar (255: from the start) up to stopChar or
 * the end, at most bufferLength - 1 characters. Returns 0, or -1 without startChar. */
KResult SdpCopyField(const char* text, int32_t startChar, int32_t stopChar, char* buffer,
                     int32_t bufferLength);

K_EXTERN_C_END

#endif
