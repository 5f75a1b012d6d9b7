#!/usr/bin/python3
"""Loopback RTSP server for the RTSP/RTP tests: GStreamer's RTSP server on 127.0.0.1.

Mounts /h264 and /jpeg over a live test pattern, binds an ephemeral port and prints
"PORT <n>" once it listens. It ends on SIGTERM or when its standard input closes, so a
test that dies never leaves it behind. A session ends --timeout seconds (and GStreamer's
5 s of grace) after the last RTSP request that named it: RTCP reports do not hold it.

With --auth the mounts need a login (GstRTSPAuth with Basic or Digest) of --user and
--password. With --log-requests the port printed is a relay in front of the server
that passes every byte on and prints "REQUEST <request line>" and "AUTH <scheme>" for
each request, so a test sees exactly what reached the server.

  rtsp_server.py [--pattern NAME] [--timeout SECONDS] [--width W --height H]
                 [--auth basic|digest --user U --password P] [--log-requests]
"""
import argparse
import os
import signal
import socket
import sys
import threading

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402

OUT_LOCK = threading.Lock()


def say(line):
    with OUT_LOCK:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def require_login(server, factories, method, user, password):
    """Only a client logged in as user may reach the mounts."""
    permissions = GstRtspServer.RTSPPermissions()
    permissions.add_permission_for_role("viewer", "media.factory.access", True)
    permissions.add_permission_for_role("viewer", "media.factory.construct", True)
    for factory in factories:
        factory.set_permissions(permissions)
    token = GstRtspServer.RTSPToken()
    token.set_string("media.factory.role", "viewer")
    auth = GstRtspServer.RTSPAuth()
    if method == "digest":
        auth.set_supported_methods(GstRtsp.RTSPAuthMethod.DIGEST)
        auth.add_digest(user, password, token)
    else:
        auth.set_supported_methods(GstRtsp.RTSPAuthMethod.BASIC)
        auth.add_basic(GstRtspServer.RTSPAuth.make_basic(user, password), token)
    server.set_auth(auth)


def rtsp_requests_alone_keep_the_session(_client, context):
    """As on many cameras, the client's RTCP reports do not keep its session: only its
    RTSP requests (the keep-alives) do."""
    media = context.sessmedia
    for index in range(media.get_media().n_streams()):
        transport = media.get_transport(index)
        if transport is not None:
            transport.set_keepalive(lambda *_: None)


def log_requests(data, pending):
    """Prints the request line and Authorization scheme of each complete request."""
    pending += data
    while b"\r\n\r\n" in pending:
        head, pending = pending.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        say("REQUEST " + lines[0])
        for line in lines[1:]:
            if line.lower().startswith("authorization:"):
                say("AUTH " + line.split(":", 1)[1].strip().split(" ", 1)[0])
    return pending


def pipe(source, target, log):
    pending = b""
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            if log:
                pending = log_requests(data, pending)
            target.sendall(data)
    except OSError:
        pass
    for s in (source, target):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def start_relay(server_port):
    """A loopback relay in front of the server; its port."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)

    def accept():
        while True:
            client, _ = listener.accept()
            upstream = socket.create_connection(("127.0.0.1", server_port))
            threading.Thread(target=pipe, args=(client, upstream, True), daemon=True).start()
            threading.Thread(target=pipe, args=(upstream, client, False), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    return listener.getsockname()[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pattern", default="smpte")
    parser.add_argument("--timeout", type=int, default=60)
    parser.add_argument("--width", type=int, default=640)
    parser.add_argument("--height", type=int, default=480)
    parser.add_argument("--auth", choices=["basic", "digest"])
    parser.add_argument("--user", default="viewer")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--log-requests", action="store_true")
    args = parser.parse_args()

    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service("0")
    source = ("videotestsrc is-live=true pattern={} ! video/x-raw,width={},height={},framerate=30/1"
              .format(args.pattern, args.width, args.height))
    pipelines = {
        "/h264": source + " ! x264enc tune=zerolatency key-int-max=30 ! rtph264pay name=pay0 pt=96",
        "/jpeg": source + " ! videoconvert ! video/x-raw,format=I420 ! jpegenc ! rtpjpegpay name=pay0 pt=26",
    }
    mounts = server.get_mount_points()
    factories = []
    for path, launch in pipelines.items():
        factory = GstRtspServer.RTSPMediaFactory()
        factory.set_launch("( " + launch + " )")
        factory.set_shared(False)
        mounts.add_factory(path, factory)
        factories.append(factory)
    if args.auth:
        require_login(server, factories, args.auth, args.user, args.password)

    def on_client(_server, client):
        # The session timeout the server announces and enforces.
        client.connect("new-session", lambda _c, session: session.set_timeout(args.timeout))
        client.connect("play-request", rtsp_requests_alone_keep_the_session)

    server.connect("client-connected", on_client)
    if server.attach(None) == 0:
        sys.exit("could not attach the server")
    port = server.get_bound_port()
    if args.log_requests:
        port = start_relay(port)
    say("PORT {}".format(port))

    # GStreamer's server drops an expired session only when asked to: asked every half
    # second, a session ends its timeout (and GStreamer's 5 s of grace) after the last
    # request that named it.
    pool = server.get_session_pool()
    GLib.timeout_add(500, lambda: (pool.cleanup(), True)[1])

    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP,
                      lambda *_: (loop.quit(), False)[1] if not os.read(sys.stdin.fileno(), 4096) else True)
    loop.run()


if __name__ == "__main__":
    main()
