#!/usr/bin/python3
"""Loopback RTSP server for the RTSP/RTP tests: GStreamer's RTSP server on 127.0.0.1.

Mounts /h264 and /jpeg over a live test pattern, binds an ephemeral port and prints
"PORT <n>" once it listens. It ends on SIGTERM or when its standard input closes, so a
test that dies never leaves it behind.

  rtsp_server.py [--pattern NAME] [--timeout SECONDS] [--width W --height H]
"""
import argparse
import os
import signal
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pattern", default="smpte")
    parser.add_argument("--timeout", type=int, default=60)
    parser.add_argument("--width", type=int, default=640)
    parser.add_argument("--height", type=int, default=480)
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
    for path, launch in pipelines.items():
        factory = GstRtspServer.RTSPMediaFactory()
        factory.set_launch("( " + launch + " )")
        factory.set_shared(False)
        mounts.add_factory(path, factory)

    def on_client(_server, client):
        # The session timeout the server announces and enforces.
        client.connect("new-session", lambda _c, session: session.set_timeout(args.timeout))

    server.connect("client-connected", on_client)
    if server.attach(None) == 0:
        sys.exit("could not attach the server")
    port = server.get_bound_port()
    print("PORT {}".format(port), flush=True)

    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP,
                      lambda *_: (loop.quit(), False)[1] if not os.read(sys.stdin.fileno(), 4096) else True)
    loop.run()


if __name__ == "__main__":
    main()
