#!/usr/bin/env python3
"""Writes the hand-made seed inputs of icmp_parse_fuzz into fuzz/corpus (see the
input layout at the top of IcmpParseFuzz.cpp). Run it again after a layout change."""
import os
import socket
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
CLIENT, TARGET, ROUTER, OTHER = "198.18.1.2", "198.18.4.2", "198.18.2.2", "198.18.4.3"
ID, SEQ = 0x1234, 0x0102
PAYLOAD = b"abcdefghijklmnopqrstuvwabcdefghi"

RAW, DATAGRAM, QUEUED, V6 = 0, 1, 2, 3
CLIENT6, TARGET6, ROUTER6 = "2001:db8:1::2", "2001:db8:4::2", "2001:db8:2::2"
FIX, OWN_ID, OWN_SEQ, OWN_DEST, ORIGINAL, TO_ANY = 0x04, 0x08, 0x10, 0x20, 0x40, 0x80


def ip(text):
    return socket.inet_aton(text)


def checksum(b):
    if len(b) % 2:
        b += b"\0"
    s = sum(struct.unpack("!%dH" % (len(b) // 2), b))
    while s >> 16:
        s = (s & 0xFFFF) + (s >> 16)
    return ~s & 0xFFFF


def icmp(type_, code, ident, seq, body):
    m = struct.pack("!BBHHH", type_, code, 0, ident, seq) + body
    return m[:2] + struct.pack("!H", checksum(m)) + m[4:]


def ipv4(src, dst, ttl, body):
    return struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(body), 0, 0, ttl, 1, 0, ip(src), ip(dst)) + body


def request(dst=TARGET):
    return ipv4(CLIENT, dst, 64, icmp(8, 0, ID, SEQ, PAYLOAD))


def error(type_, code, original):
    return icmp(type_, code, 0, 0, original[:28])


def head(flags, other=OTHER, ident=ID, seq=SEQ):
    return bytes([flags]) + ip(other) + struct.pack("!HH", ident, seq)


def ip6(text):
    return socket.inet_pton(socket.AF_INET6, text)


def icmp6(type_, code, ident, seq, body):
    return struct.pack("!BBHHH", type_, code, 0, ident, seq) + body


def ipv6(src, dst, hops, body):
    return struct.pack("!IHBB16s16s", 0x60000000, len(body), 58, hops, ip6(src), ip6(dst)) + body


def request6(dst=TARGET6):
    return ipv6(CLIENT6, dst, 64, icmp6(128, 0, ID, SEQ, PAYLOAD))


def recverr6(type_, code, offender):
    # struct sock_extended_err, then the offender's sockaddr_in6, in one IPV6_RECVERR message.
    ee = struct.pack("=IBBBBII", 113, 3, type_, code, 0, 0, 0)
    off = struct.pack("=HHI16sI", socket.AF_INET6, 0, 0, ip6(offender), 0)
    data = ee + off
    return struct.pack("=Qii", 16 + len(data), 41, 25) + data


def recverr(type_, code, offender):
    # struct sock_extended_err, then the offender's sockaddr_in, in one IP_RECVERR message.
    ee = struct.pack("=IBBBBII", 113, 2, type_, code, 0, 0, 0)
    off = struct.pack("=H2s4s8x", socket.AF_INET, b"\0\0", ip(offender))
    data = ee + off
    return struct.pack("=Qii", 16 + len(data), 0, 11) + data


SEEDS = {
    "raw-echo-reply": head(RAW | OWN_ID | OWN_SEQ | OWN_DEST) + ipv4(TARGET, CLIENT, 61, icmp(0, 0, ID, SEQ, PAYLOAD)),
    "raw-time-exceeded": head(RAW | OWN_ID | OWN_SEQ | OWN_DEST) + ipv4(ROUTER, CLIENT, 63, error(11, 0, request())),
    "raw-unreachable-other-destination": head(RAW | OWN_ID | OWN_SEQ)
    + ipv4(ROUTER, CLIENT, 62, error(3, 1, request())),
    "raw-reply-to-any-from-loopback": head(RAW | OWN_ID | OWN_SEQ | TO_ANY)
    + ipv4("127.0.0.1", "127.0.0.1", 64, icmp(0, 0, ID, SEQ, PAYLOAD)),
    "datagram-reply": head(DATAGRAM | OWN_SEQ | OWN_DEST) + ip(TARGET) + icmp(0, 0, 0x4321, SEQ, PAYLOAD[:8]),
    "datagram-reply-to-any": head(DATAGRAM | OWN_SEQ | TO_ANY) + ip("127.0.0.1") + icmp(0, 0, 0x4321, SEQ, b""),
    "queued-time-exceeded": head(QUEUED | OWN_SEQ | OWN_DEST | ORIGINAL)
    + ip(TARGET) + bytes([48]) + recverr(11, 0, ROUTER) + icmp(8, 0, 0x4321, SEQ, PAYLOAD[:8]),
    "v6-raw-echo-reply": head(V6 | OWN_ID | OWN_SEQ | OWN_DEST) + ip6(TARGET6) + bytes([61])
    + icmp6(129, 0, ID, SEQ, PAYLOAD),
    "v6-raw-time-exceeded": head(V6 | OWN_ID | OWN_SEQ | OWN_DEST) + ip6(ROUTER6) + bytes([63])
    + icmp6(3, 0, 0, 0, request6()),
    "v6-datagram-reply": head(V6 | FIX | OWN_SEQ | OWN_DEST) + ip6(TARGET6) + bytes([61])
    + icmp6(129, 0, 0x4321, SEQ, PAYLOAD[:8]),
    "v6-queued-unreachable": head(V6 | ORIGINAL | OWN_ID | OWN_SEQ | OWN_DEST) + ip6(TARGET6)
    + bytes([len(recverr6(1, 3, ROUTER6))]) + recverr6(1, 3, ROUTER6) + icmp6(128, 0, 0x4321, SEQ, PAYLOAD[:8]),
}



# helper_request_fuzz: the helper's request frames (see HelperProtocol.h).
def frame(addr="127.0.0.1", ttl=64, timeout=2700, payload=PAYLOAD, family=4, version=2, reserved=0, scope=0,
          declared=None, tag=1):
    if family == 6:
        a = socket.inet_pton(socket.AF_INET6, addr)
    else:
        a = ip(addr) + bytes(12)
    length = len(payload) if declared is None else declared
    return struct.pack("!BBBBHH", version, family, ttl, reserved, timeout, length) + a + struct.pack("!II", scope, tag) + payload


HELPER_SEEDS = {
    "loopback": frame(),
    "loopback-largest": frame(payload=b"x" * 128, ttl=255, timeout=10000),
    "ipv6-documentation": frame("2001:db8::2", family=6),
    "ttl-zero": frame(ttl=0),
    "payload-129": frame(payload=b"x" * 129),
    "timeout-zero": frame(timeout=0),
    "timeout-10001": frame(timeout=10001),
    "broadcast": frame("255.255.255.255"),
    "multicast": frame("224.0.0.1"),
    "all-zero-address": frame("0.0.0.0"),
    "family-5": frame(family=5),
    "ipv4-with-scope": frame(scope=1),
    "version-1": frame(version=1),
    "largest-tag": frame(tag=0xFFFFFFFF),
    "reserved-set": frame(reserved=1),
    "oversized": frame(declared=0xFFFF),
    "truncated": frame()[:30],
    "rejected-then-loopback": frame(ttl=0) + frame(),
}

# helper_answer_fuzz: the helper's answer frames (see HelperProtocol.h).
def answer(kind=0, family=4, ttl=61, status=0, rtt=3, reason=0, addr="198.18.4.2", scope=0, tag=1, micros=None,
           data=PAYLOAD, version=2):
    if micros is None:  # the round trip that agrees with the milliseconds
        micros = rtt * 1000 + 456 if rtt else 0
    if family == 6:
        a = socket.inet_pton(socket.AF_INET6, addr)
    elif family == 4:
        a = ip(addr) + bytes(12)
    else:
        a = bytes(16)
    return struct.pack("!BBBBIIHH", version, kind, family, ttl, status, rtt, len(data), reason) + a \
        + struct.pack("!III", scope, tag, micros) + data


ANSWER_SEEDS = {
    "reply": answer(),
    "reply-v6": answer(family=6, addr="2001:db8:4::2", scope=0),
    "time-exceeded": answer(status=11013, data=b"", addr="198.18.2.1"),
    "no-answer": answer(kind=1, family=0, ttl=0, rtt=0, addr=None, data=b""),
    "rejected": answer(kind=2, family=0, ttl=0, rtt=0, reason=2, addr=None, data=b""),
    "failed": answer(kind=3, family=0, ttl=0, rtt=0, reason=7, addr=None, data=b""),
    "reason-257": answer(kind=2, family=1, ttl=0, rtt=0, reason=257, data=b"x" * 257),
    "half": answer()[:40],
    "reply-loopback": answer(addr="127.0.0.1", ttl=64, rtt=0, micros=17),
    "round-trips-disagree": answer(micros=4000),
}

if __name__ == "__main__":
    os.makedirs(HERE, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)
    helper = os.path.join(HERE, "helper_request_fuzz")
    os.makedirs(helper, exist_ok=True)
    for name, data in HELPER_SEEDS.items():
        with open(os.path.join(helper, name), "wb") as f:
            f.write(data)
    answers = os.path.join(HERE, "helper_answer_fuzz")
    os.makedirs(answers, exist_ok=True)
    for name, data in ANSWER_SEEDS.items():
        with open(os.path.join(answers, name), "wb") as f:
            f.write(data)
