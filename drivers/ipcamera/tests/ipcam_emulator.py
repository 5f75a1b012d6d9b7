#!/usr/bin/python3
"""Loopback emulator of an IP camera for the driver tests.

HTTP (the login protocol of the camera with logins): System.xml login and logout,
StreamingSetting.xml and SRTPKeySetting.xml on 127.0.0.1, an ephemeral port; with
--https the same over TLS with a throw-away self-signed certificate.
RTSP: OPTIONS, DESCRIBE, SETUP, PLAY and TEARDOWN on 127.0.0.1:--rtsp-port (0: an
ephemeral one); at PLAY ffmpeg sends MJPEG over RTP to the client port, until
TEARDOWN or a "stop" line on standard input. Its RTP and RTCP go out through the
emulator, from the pair of server ports announced in SETUP, which the emulator binds
at SETUP and holds until the session ends.

With --no-server-port the SETUP reply names no server_port (the stream still comes
from the pair the emulator holds). With --stranger-first a stranger on another port
of 127.0.0.1 sends valid-looking RTP/JPEG packets (one SSRC, consecutive numbers,
junk payloads) to the client port every 10 ms from PLAY on, and the camera's own
stream starts 0.3 s after it. With --forger-first, just before each of the camera's
packets (the first included) a forger sends one of its own from the same server
port: one SSRC, consecutive numbers, junk payloads.

Prints "HTTP <port>" and "RTSP <port>", then one JSON line per request. Ends on
SIGTERM or when standard input closes.

  ipcam_emulator.py [--rtsp-port N] [--https] [--user U --password P]
                    [--session-id ID] [--no-content-base] [--timeout SECONDS]
                    [--login-redirect URL] [--login-padding BYTES] [--login-status N]
                    [--transport TEXT] [--trickle-after-play]

The HTTP files may stand under any path (a login URL with a path of its own).
--login-status answers the login with that HTTP status and an error page; --transport
replaces the SETUP reply's Transport value. With --trickle-after-play every RTSP reply
after PLAY goes out one byte each half second, as from a camera on a link that barely
moves.
"""
import argparse
import http.server
import json
import os
import signal
import random
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

ARGS = None
OUT_LOCK = threading.Lock()
SENDERS = []
STOPS = []  # the stop events of the emulator's own sending threads (strangers, relays)
SENDERS_LOCK = threading.Lock()


def emit(record):
    record["time"] = time.monotonic()
    with OUT_LOCK:
        sys.stdout.write(json.dumps(record) + "\n")
        sys.stdout.flush()


class Http(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *_):
        pass

    def reply(self, body, headers=()):
        data = body.encode()
        self.send_response(200)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        path = "/" + url.path.rsplit("/", 1)[-1]
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        emit({"kind": "http", "path": url.path, "raw": self.path,
              "query": {k: v[0] for k, v in query.items()},
              "agent": self.headers.get("User-Agent", "")})
        one = lambda key: query.get(key, [""])[0]
        if path == "/System.xml" and one("action") == "login" and ARGS.login_status:
            data = b"<html>error</html>"
            self.send_response(ARGS.login_status)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
        elif path == "/System.xml" and one("action") == "login" and ARGS.login_redirect:
            self.send_response(302)
            self.send_header("Location", ARGS.login_redirect)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif path == "/System.xml" and one("action") == "login" and ARGS.login_padding:
            self.reply("<Result>Success</Result>" + " " * ARGS.login_padding, [("sessionID", ARGS.session_id)])
        elif path == "/System.xml" and one("action") == "login":
            if one("userName") == ARGS.user and one("password") == ARGS.password:
                self.reply("<Result>Success</Result>", [("sessionID", ARGS.session_id)])
            else:
                self.reply("<Result>Failed</Result>")
        elif path in ("/System.xml", "/StreamingSetting.xml", "/SRTPKeySetting.xml"):
            self.reply("<Result>Success</Result>")
        else:
            self.send_error(404)


def held_port_pair():
    """Two UDP sockets of 127.0.0.1 on consecutive ports (RTP, then RTCP), kept bound:
    a port found free and let go again may be taken by another test before ffmpeg
    binds it, and the announced port would then send nothing."""
    while True:
        rtp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        rtp.bind(("127.0.0.1", 0))
        rtcp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            rtcp.bind(("127.0.0.1", rtp.getsockname()[1] + 1))
            return rtp, rtcp
        except OSError:
            rtp.close()
            rtcp.close()


def stop_senders():
    with SENDERS_LOCK:
        for stop in STOPS:
            stop.set()
        STOPS.clear()
        for p in SENDERS:
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(3)
                except subprocess.TimeoutExpired:
                    p.kill()
        SENDERS.clear()


def start_camera(client_port, held, forge=False, unless=None):
    """Starts the camera's stream to client_port, unless the event unless was set (the
    stream stopped). ffmpeg writes its RTP and RTCP to one port of a relay, which sends
    them on from the held server ports (a forged packet before each of the camera's
    with forge): ffmpeg's own rtp:// output would look for a pair of local ports, and
    it crashes where it finds none free."""
    with SENDERS_LOCK:
        if unless is not None and unless.is_set():
            return
        command = ["ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
                   "testsrc=size=640x480:rate=30", "-c:v", "mjpeg", "-huffman", "0", "-pix_fmt", "yuvj420p",
                   "-q:v", "5", "-f", "rtp", "udp://127.0.0.1:{}".format(start_relay(client_port, held, forge))]
        SENDERS.append(subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))


def start_stranger(client_port):
    stop = threading.Event()

    def send():
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.bind(("127.0.0.1", 0))
            sequence = 20000
            while not stop.wait(0.01):
                marker = 0x80 if sequence % 4 == 3 else 0
                header = struct.pack("!BBHII", 0x80, marker | 26, sequence & 0xFFFF,
                                     (sequence // 4 * 3000) & 0xFFFFFFFF, 0x0BADCAFE)
                s.sendto(header + os.urandom(random.randint(20, 1000)), ("127.0.0.1", client_port))
                sequence += 1

    with SENDERS_LOCK:
        STOPS.append(stop)
    threading.Thread(target=send, daemon=True).start()
    return stop


def start_relay(client_port, held, forge):
    """Relays what ffmpeg writes to the client's pair of ports from the held server
    pair, RTCP (packet types 200-204) to the second; returns the port ffmpeg is to
    write to. With forge a forger sends one packet of its own just before each of the
    camera's RTP packets: one SSRC, consecutive numbers, junk payloads. Called with
    SENDERS_LOCK held."""
    stop = threading.Event()
    inbound = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    inbound.bind(("127.0.0.1", 0))
    inbound.settimeout(0.1)

    def relay():
        sequence = 1000
        with inbound:
            while not stop.is_set():
                try:
                    datagram = inbound.recv(65536)
                except socket.timeout:
                    continue
                rtcp = len(datagram) > 1 and 200 <= datagram[1] <= 204
                out, port = (held[1], client_port + 1) if rtcp else (held[0], client_port)
                try:
                    if forge and not rtcp:
                        header = struct.pack("!BBHII", 0x80, 0x80 | 26, sequence & 0xFFFF,
                                             (123456 + sequence * 3000) & 0xFFFFFFFF, 0x5EEDF00D)
                        out.sendto(header + os.urandom(random.randint(20, 1000)), ("127.0.0.1", port))
                        sequence += 1
                    out.sendto(datagram, ("127.0.0.1", port))
                except OSError:
                    if out.fileno() < 0:
                        return  # the session ended and its ports were let go

    STOPS.append(stop)
    threading.Thread(target=relay, daemon=True).start()
    return inbound.getsockname()[1]


SDP = ("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=Emulated camera\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
       "m=video 0 RTP/AVP 26\r\na=rtpmap:26 JPEG/90000\r\na=control:track1\r\n")


def trickle(conn, data):
    for i in range(len(data)):
        time.sleep(0.5)
        conn.sendall(data[i:i + 1])


def serve_rtsp_client(conn):
    held = []  # the server ports of this session's SETUP, bound until it ends
    try:
        serve_rtsp_session(conn, held)
    finally:
        for s in held:
            s.close()


def serve_rtsp_session(conn, held):
    buffered = b""
    client_port = 0
    playing = False
    with conn:
        while True:
            while b"\r\n\r\n" not in buffered:
                chunk = conn.recv(4096)
                if not chunk:
                    return
                buffered += chunk
                if len(buffered) > 65536:
                    return
            text, buffered = buffered.split(b"\r\n\r\n", 1)
            text = text.decode("latin-1") + "\r\n\r\n"
            method = text.split(" ", 1)[0]
            emit({"kind": "rtsp", "method": method, "text": text})
            cseq = ""
            for line in text.split("\r\n"):
                if line.lower().startswith("cseq:"):
                    cseq = line.split(":", 1)[1].strip()
            head = "RTSP/1.0 200 OK\r\nCSeq: {}\r\n".format(cseq)
            url = text.split(" ")[1] if " " in text else ""
            if method == "OPTIONS":
                reply = head + "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN\r\n\r\n"
            elif method == "DESCRIBE":
                base = "" if ARGS.no_content_base else "Content-Base: {}/\r\n".format(url)
                reply = (head + base + "Content-Type: application/sdp\r\nContent-Length: {}\r\n\r\n{}"
                         .format(len(SDP), SDP))
            elif method == "SETUP":
                for part in text.replace("\r\n", ";").split(";"):
                    if part.startswith("client_port="):
                        client_port = int(part.split("=")[1].split("-")[0])
                for s in held:
                    s.close()
                held[:] = held_port_pair()
                server_port = held[0].getsockname()[1]
                named = "" if ARGS.no_server_port else ";server_port={}-{}".format(server_port, server_port + 1)
                transport = ARGS.transport or "RTP/AVP;unicast;client_port={0}-{1}{2}".format(
                    client_port, client_port + 1, named)
                reply = (head + "Transport: {0}\r\nSession: {1};timeout={2}\r\n\r\n"
                         .format(transport, ARGS.rtsp_session, ARGS.timeout))
            elif method == "PLAY":
                reply = head + "Session: {}\r\n\r\n".format(ARGS.rtsp_session)
                if ARGS.stranger_first:
                    stop = start_stranger(client_port)
                    threading.Timer(0.3, start_camera, (client_port, tuple(held), False, stop)).start()
                else:
                    start_camera(client_port, tuple(held), ARGS.forger_first)
            elif method == "TEARDOWN":
                stop_senders()
                reply = head + "\r\n"
            else:
                reply = "RTSP/1.0 501 Not Implemented\r\nCSeq: {}\r\n\r\n".format(cseq)
            if playing and ARGS.trickle_after_play:
                try:
                    trickle(conn, reply.encode("latin-1"))
                except OSError:
                    return
            else:
                conn.sendall(reply.encode("latin-1"))
            playing = playing or method == "PLAY"


def serve_rtsp(listener):
    while True:
        try:
            conn, _ = listener.accept()
        except OSError:
            return
        threading.Thread(target=serve_rtsp_client, args=(conn,), daemon=True).start()


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--rtsp-port", type=int, default=0)
    parser.add_argument("--https", action="store_true")
    parser.add_argument("--user", default="admin")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--session-id", default="S3ss10n")
    parser.add_argument("--rtsp-session", default="7788")
    parser.add_argument("--no-content-base", action="store_true")
    parser.add_argument("--timeout", type=int, default=60)
    parser.add_argument("--login-redirect", default="")
    parser.add_argument("--login-padding", type=int, default=0)
    parser.add_argument("--login-status", type=int, default=0)
    parser.add_argument("--transport", default="")
    parser.add_argument("--trickle-after-play", action="store_true")
    parser.add_argument("--no-server-port", action="store_true")
    parser.add_argument("--stranger-first", action="store_true")
    parser.add_argument("--forger-first", action="store_true")
    ARGS = parser.parse_args()

    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Http)
    httpd.daemon_threads = True
    if ARGS.https:
        folder = tempfile.mkdtemp()
        key, cert = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                        "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", cert],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        httpd.socket = context.wrap_socket(httpd.socket, server_side=True)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", ARGS.rtsp_port))
    listener.listen(4)
    threading.Thread(target=serve_rtsp, args=(listener,), daemon=True).start()

    print("HTTP {}".format(httpd.server_address[1]), flush=True)
    print("RTSP {}".format(listener.getsockname()[1]), flush=True)

    signal.signal(signal.SIGTERM, lambda *_: (stop_senders(), os._exit(0)))
    for line in sys.stdin:
        if line.strip() == "stop":
            stop_senders()
            emit({"kind": "control", "event": "stopped"})
    stop_senders()
    os._exit(0)


if __name__ == "__main__":
    main()
