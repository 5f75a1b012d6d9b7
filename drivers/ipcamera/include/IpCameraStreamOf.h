// What a set-up RTSP session tells the capture side, for either driver's session type
// (both carry the same fields under the same names).
#pragma once

#include "IpCamera.h"

template <class Session>
IpCameraStream IpCameraStreamOf(Session* s, const char* peerUrl, IpCameraKeepAliveProc keepAlive) {
  IpCameraStream stream = {};
  stream.Url = peerUrl;
  stream.ClientPort = s->ClientPort;
  stream.PayloadType = s->PayloadType;
  stream.ServerRtpPort = s->ServerRtpPort;
  stream.RtpMap = s->RtpMap;
  stream.Fmtp = s->Fmtp;
  stream.SessionTimeoutS = s->SessionTimeoutS;
  stream.KeepAlive = keepAlive;
  stream.KeepAliveContext = s;
  return stream;
}
