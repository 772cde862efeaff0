#!/usr/bin/env python3
"""A recorder of the test's own that keeps or breaks one rule per camera.

Usage: recorder_cases.py LOG CASE=DEVICE_URL,RTSP_URL ...
Each case runs on its own camera, all at once, each in its own thread; the
script ends once camsim has written every line its cases wait for (bounded).
Standard library only; none of it shared with camsim or the console.
"""
import base64
import datetime
import hashlib
import os
import re
import socket
import sys
import threading
import time
import urllib.request
from urllib.parse import urlsplit

USER, PASSWORD = "root", "wren"
DEVICE_NS = "http://www.onvif.org/ver10/device/wsdl"
EVENTS_NS = "http://www.onvif.org/ver10/events/wsdl"
WAIT_SECONDS = 20
errors = []


def utc(offset_seconds=0.0):
    now = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(seconds=offset_seconds)
    return now.strftime("%Y-%m-%dT%H:%M:%SZ")


def token_header(password=PASSWORD, text=False):
    """A WS-Security UsernameToken: the password's digest, or (text) the password itself."""
    nonce = os.urandom(16)
    created = utc()
    digest = password if text else base64.b64encode(
        hashlib.sha1(nonce + created.encode() + password.encode()).digest()).decode()
    return ('<wsse:Security xmlns:wsse="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd"'
            ' xmlns:wsu="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd">'
            '<wsse:UsernameToken><wsse:Username>%s</wsse:Username>'
            '<wsse:Password Type="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0'
            '#Password%s">%s</wsse:Password><wsse:Nonce>%s</wsse:Nonce><wsu:Created>%s</wsu:Created>'
            '</wsse:UsernameToken></wsse:Security>' % (USER, "Text" if text else "Digest", digest,
                                                      base64.b64encode(nonce).decode(), created))


def soap(url, body, header="", basic=False, raw=None):
    """Posts a SOAP 1.2 request; returns (status, text)."""
    data = raw if raw is not None else (
        '<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"><s:Header>%s</s:Header>'
        '<s:Body>%s</s:Body></s:Envelope>' % (header, body))
    request = urllib.request.Request(url, data=data.encode(), method="POST",
                                     headers={"Content-Type": "application/soap+xml; charset=utf-8"})
    if basic:
        request.add_header("Authorization", "Basic " + base64.b64encode(b"%s:%s" % (USER.encode(), PASSWORD.encode())).decode())
    try:
        with urllib.request.urlopen(request, timeout=10) as reply:
            return reply.status, reply.read(1 << 20).decode(errors="replace")
    except urllib.error.HTTPError as error:
        return error.code, error.read(1 << 20).decode(errors="replace")


def device(url, operation, header=""):
    return soap(url, '<%s xmlns="%s"/>' % (operation, DEVICE_NS), header)


def clock(url):
    return device(url, "GetSystemDateAndTime")


def signed(url, operation="GetDeviceInformation", password=PASSWORD):
    return device(url, operation, token_header(password))


def events_url(device_url):
    parts = urlsplit(device_url)
    return "%s://%s/onvif/events_service" % (parts.scheme, parts.netloc)


def subscribe(device_url, termination):
    status, text = soap(events_url(device_url),
                        '<CreatePullPointSubscription xmlns="%s"><InitialTerminationTime>%s</InitialTerminationTime>'
                        '</CreatePullPointSubscription>' % (EVENTS_NS, termination), token_header())
    found = re.search(r"<wsa:Address>([^<]+)</wsa:Address>", text)
    if status != 200 or not found:
        raise RuntimeError("no subscription: %d %s" % (status, text[:300]))
    return found.group(1)


def digest_authorization(challenge, method, path):
    """HTTP Digest (SHA-256, qop auth) answering a challenge's fields."""
    fields = dict(re.findall(r'(\w+)="?([^",]*)"?', challenge))
    h = lambda text: hashlib.sha256(text.encode()).hexdigest()
    cnonce = os.urandom(8).hex()
    response = h("%s:%s:00000001:%s:auth:%s" % (h("%s:%s:%s" % (USER, fields["realm"], PASSWORD)), fields["nonce"],
                                                 cnonce, h("%s:%s" % (method, path))))
    return ('Digest username="%s", realm="%s", nonce="%s", uri="%s", algorithm=SHA-256, qop=auth, nc=00000001, '
            'cnonce="%s", response="%s"' % (USER, fields["realm"], fields["nonce"], path, cnonce, response))


def digest_request(url, method="GET", data=None, content_type=None):
    """Refused without a login, told the challenge, then sent again with HTTP Digest; the answer's status."""
    path = urlsplit(url).path + ("?" + urlsplit(url).query if urlsplit(url).query else "")
    headers = {"Content-Type": content_type} if content_type else {}
    try:
        urllib.request.urlopen(urllib.request.Request(url, data=data, method=method, headers=headers), timeout=10)
        raise RuntimeError("%s answered without a login" % path)
    except urllib.error.HTTPError as refused:
        challenge = next(value for value in refused.headers.get_all("WWW-Authenticate") if "SHA-256" in value)
    headers["Authorization"] = digest_authorization(challenge, method, path)
    try:
        with urllib.request.urlopen(urllib.request.Request(url, data=data, method=method, headers=headers),
                                    timeout=10) as reply:
            reply.read(8 << 20)
            return reply.status
    except urllib.error.HTTPError as refused:
        return refused.code


def snapshot(device_url):
    parts = urlsplit(device_url)
    status = digest_request("%s://%s/camsim/snapshot/main" % (parts.scheme, parts.netloc))
    if status != 200:
        raise RuntimeError("snapshot refused: %d" % status)


class Rtsp:
    """One RTSP session over TCP, Basic login, interleaved RTP."""

    def __init__(self, url):
        self.url = url
        parts = urlsplit(url)
        self.sock = socket.create_connection((parts.hostname, parts.port), timeout=10)
        self.cseq = 0
        self.session = None
        self.buffer = b""

    def request(self, method, url, extra=""):
        self.cseq += 1
        login = base64.b64encode(b"%s:%s" % (USER.encode(), PASSWORD.encode())).decode()
        head = "%s %s RTSP/1.0\r\nCSeq: %d\r\nAuthorization: Basic %s\r\n%s" % (method, url, self.cseq, login, extra)
        if self.session:
            head += "Session: %s\r\n" % self.session
        self.sock.sendall((head + "\r\n").encode())
        return self.answer()

    def answer(self):
        while True:
            # Interleaved RTP frames ahead of the answer are skipped.
            while self.buffer[:1] == b"$" and len(self.buffer) >= 4:
                size = int.from_bytes(self.buffer[2:4], "big")
                if len(self.buffer) < 4 + size:
                    break
                self.buffer = self.buffer[4 + size:]
            end = self.buffer.find(b"\r\n\r\n")
            if self.buffer[:4] == b"RTSP" and end >= 0:
                head = self.buffer[:end].decode(errors="replace")
                length = int(re.search(r"(?im)^content-length:\s*(\d+)", head).group(1)) if re.search(
                    r"(?im)^content-length:", head) else 0
                if len(self.buffer) >= end + 4 + length:
                    body = self.buffer[end + 4:end + 4 + length].decode(errors="replace")
                    self.buffer = self.buffer[end + 4 + length:]
                    if not head.startswith("RTSP/1.0 200"):
                        raise RuntimeError("RTSP refused: " + head.splitlines()[0])
                    return head, body
            chunk = self.sock.recv(65536)
            if not chunk or len(self.buffer) > (4 << 20):
                raise RuntimeError("RTSP connection ended")
            self.buffer += chunk

    def describe(self):
        """The address of the video track the stream's description names."""
        _, sdp = self.request("DESCRIBE", self.url, "Accept: application/sdp\r\n")
        control = re.search(r"(?m)^m=video.*?^a=control:(\S+)", sdp, re.S).group(1)
        return control if control.startswith("rtsp://") else self.url.rstrip("/") + "/" + control

    def play(self, track=None, transport="RTP/AVP/TCP;unicast;interleaved=0-1"):
        """DESCRIBE, SETUP and PLAY; given the track, SETUP without a DESCRIBE first."""
        track = track or self.describe()
        head, _ = self.request("SETUP", track, "Transport: %s\r\n" % transport)
        self.session = re.search(r"(?im)^session:\s*([^;\r\n]+)", head).group(1)
        self.request("PLAY", self.url, "Range: npt=0-\r\n")
        return self

    def teardown(self):
        self.request("TEARDOWN", self.url)
        self.close()

    def close(self):
        self.sock.close()


def wait_for_log(log, pattern, count=1):
    """Waits until camsim's log holds `count` lines matching `pattern`."""
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        with open(log, encoding="utf-8") as lines:
            if sum(1 for line in lines if re.search(pattern, line)) >= count:
                return
        time.sleep(0.05)
    raise RuntimeError("camsim never logged %d of %s" % (count, pattern))


def camera_of(rtsp_url):
    return int(re.search(r"/camera(\d+)/", rtsp_url).group(1))


# Each case: what the client does to one camera.
def pull(address, timeout="PT0S"):
    return soap(address, '<PullMessages xmlns="%s"><Timeout>%s</Timeout><MessageLimit>10</MessageLimit>'
                         '</PullMessages>' % (EVENTS_NS, timeout), token_header())


def keep_subscription(log, url, rtsp):
    clock(url)
    address = subscribe(url, "PT30S")
    pull(address)  # the states at once
    pull(address)  # nothing new: answered at its timeout
    soap(address, '<Renew xmlns="http://docs.oasis-open.org/wsn/b-2"><TerminationTime>PT30S</TerminationTime></Renew>',
         token_header())
    soap(address, '<Unsubscribe xmlns="http://docs.oasis-open.org/wsn/b-2"/>', token_header())


def break_pulls(log, url, rtsp):
    clock(url)
    address = subscribe(url, "PT30S")
    pull(address)  # the states at once
    pulls = r'"camera":%d,"onvif":"events","operation":"PullMessages"' % camera_of(rtsp)
    waiting = threading.Thread(target=pull, args=(address, "PT20S"))
    waiting.start()
    wait_for_log(log, pulls, 2)  # the second pull waits at the camera
    pull(address)                # and a third comes before its answer
    waiting.join()
    soap(address, '<Unsubscribe xmlns="http://docs.oasis-open.org/wsn/b-2"/>', token_header())


def break_subscription(log, url, rtsp):
    clock(url)
    subscribe(url, "PT1S")
    wait_for_log(log, r'"camera":%d,"subscription":\d+,"change":"ended"' % camera_of(rtsp))


def rtsp_lines(log, rtsp, count):
    wait_for_log(log, r'"rtsp":"%s"' % re.escape(urlsplit(rtsp).path), count)


def keep_teardown(log, url, rtsp):
    Rtsp(rtsp).play().teardown()
    rtsp_lines(log, rtsp, 1)


def break_teardown(log, url, rtsp):
    Rtsp(rtsp).play().close()
    rtsp_lines(log, rtsp, 1)


def break_describe(log, url, rtsp):
    # The track's address from a description read on another connection.
    asked = Rtsp(rtsp)
    track = asked.describe()
    asked.close()
    Rtsp(rtsp).play(track).teardown()
    rtsp_lines(log, rtsp, 1)


RTSP_TIMEOUT = 2  # the session timeout the test's camsim is given


def udp_session(rtsp):
    """A session over UDP: RTP and RTCP come to sockets of its own, which send nothing back."""
    sockets = [socket.socket(socket.AF_INET, socket.SOCK_DGRAM) for _ in range(2)]
    for each in sockets:
        each.bind(("127.0.0.1", 0))
    ports = "%d-%d" % tuple(each.getsockname()[1] for each in sockets)
    return Rtsp(rtsp).play(transport="RTP/AVP;unicast;client_port=" + ports), sockets


def keep_keepalive(log, url, rtsp):
    session, sockets = udp_session(rtsp)
    until = time.monotonic() + RTSP_TIMEOUT + 1.5  # outlives its timeout
    while time.monotonic() < until:
        time.sleep(0.5)
        session.request("GET_PARAMETER", session.url)
    session.teardown()
    for each in sockets:
        each.close()
    rtsp_lines(log, rtsp, 1)


def break_keepalive(log, url, rtsp):
    session, sockets = udp_session(rtsp)
    time.sleep(RTSP_TIMEOUT + 2.5)  # silent past its timeout
    session.close()
    for each in sockets:
        each.close()
    rtsp_lines(log, rtsp, 1)


def break_profile(log, url, rtsp):
    # Told to record the main profile, it plays the sub one.
    sub = rtsp[:rtsp.rindex("/")] + "/sub"
    Rtsp(sub).play().teardown()
    rtsp_lines(log, sub, 1)


def break_sessions(log, url, rtsp):
    first, second = Rtsp(rtsp).play(), Rtsp(rtsp).play()
    time.sleep(0.5)  # both watched a while, longer than the log's tenth of a second
    first.teardown()
    second.teardown()
    rtsp_lines(log, rtsp, 2)


def bad_request(url):
    """A signed request the camera refuses: a stream of a profile it lacks."""
    parts = urlsplit(url)
    soap("%s://%s/onvif/media_service" % (parts.scheme, parts.netloc),
         '<GetStreamUri xmlns="http://www.onvif.org/ver10/media/wsdl"><ProfileToken>none</ProfileToken>'
         '</GetStreamUri>', token_header())


def break_backoff(log, url, rtsp):
    clock(url)
    for _ in range(30):
        bad_request(url)


def break_waits(log, url, rtsp):
    clock(url)
    for wait in (0.9, 0.3, 0):  # slow enough, but each wait shorter than the last
        bad_request(url)
        time.sleep(wait)


def keep_backoff(log, url, rtsp):
    clock(url)
    wait = 0.2
    for _ in range(3):
        bad_request(url)
        time.sleep(wait)  # the client's own back-off: each wait longer
        wait *= 2


def start_fault(device_url, kind, seconds):
    """Starts a fault at the camera through camsim's fault request."""
    parts = urlsplit(device_url)
    status = digest_request("%s://%s/camsim/fault?kind=%s&seconds=%d" % (parts.scheme, parts.netloc, kind, seconds),
                            "POST", b"")
    if status != 200:
        raise RuntimeError("fault refused: %d" % status)


def digest_try(device_url):
    """GetDeviceInformation with HTTP Digest; True once accepted."""
    envelope = ('<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"><s:Body>'
                '<GetDeviceInformation xmlns="%s"/></s:Body></s:Envelope>' % DEVICE_NS)
    return digest_request(device_url, "POST", envelope.encode(), "application/soap+xml; charset=utf-8") == 200


def break_fault_backoff(log, url, rtsp):
    # The password changes for 3 s; the client retries its old one at once, again and again.
    start_fault(url, "password-change", 3)
    for _ in range(12):
        digest_try(url)


def keep_fault_backoff(log, url, rtsp):
    # The same fault; the client waits twice as long after each refusal, until it is let in.
    start_fault(url, "password-change", 2)
    wait = 0.2
    deadline = time.monotonic() + WAIT_SECONDS
    while not digest_try(url):
        if time.monotonic() > deadline:
            raise RuntimeError("never let in again")
        time.sleep(wait)
        wait *= 2


def keep_subscription_dropped(log, url, rtsp):
    # The camera ends every subscription at a fault: not the client's doing.
    clock(url)
    subscribe(url, "PT30S")
    start_fault(url, "drop-subscriptions", 1)
    wait_for_log(log, r'"camera":%d,"subscription":\d+,"change":"ended"' % camera_of(rtsp))


def keep_teardown_cut(log, url, rtsp):
    # The camera's network is cut while it plays: the client gives the session up, no TEARDOWN can reach.
    session = Rtsp(rtsp).play()
    start_fault(url, "network-cut", 2)
    session.close()
    rtsp_lines(log, rtsp, 1)


def keep_clock(log, url, rtsp):
    clock(url)
    signed(url)


def break_clock(log, url, rtsp):
    signed(url)


def break_token(log, url, rtsp):
    clock(url)
    signed(url, password="wrong")
    signed(url, password="wrong")


def keep_token(log, url, rtsp):
    clock(url)
    signed(url, password="wrong")
    signed(url)


def break_operations(log, url, rtsp):
    clock(url)
    signed(url, "GetTeleportSettings")


def break_basic(log, url, rtsp):
    soap(url, '<GetSystemDateAndTime xmlns="%s"/>' % DEVICE_NS, basic=True)


def break_password_text(log, url, rtsp):
    clock(url)
    device(url, "GetDeviceInformation", token_header(text=True))


def break_snapshots(log, url, rtsp):
    snapshot(url)
    snapshot(url)


def keep_snapshots(log, url, rtsp):
    snapshot(url)
    time.sleep(2.2)  # the rate the test's verdict asks: one each 2 s
    snapshot(url)


def only_clock(log, url, rtsp):
    clock(url)


CASES = {name: function for name, function in globals().items()
         if callable(function) and name.split("_")[0] in ("keep", "break", "only")}


def run(name, log, url, rtsp):
    try:
        CASES[name](log, url, rtsp)
    except Exception as error:  # reported, and the script fails
        errors.append("%s: %r" % (name, error))


def main():
    log = sys.argv[1]
    threads = []
    for argument in sys.argv[2:]:
        name, addresses = argument.split("=", 1)
        url, rtsp = addresses.split(",", 1)
        threads.append(threading.Thread(target=run, args=(name, log, url, rtsp)))
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for error in errors:
        print(error, file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
