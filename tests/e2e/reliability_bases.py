# An independent look into JAM and Squish bases for the reliability suite: the message count
# and, per article number, the stored subject and sender, read straight from the files.
import os
import struct

NO_MESSAGE = 0xFFFFFFFF


def _read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


def _cstr(raw):
    return raw.split(b"\0", 1)[0]


class StoredMessage:
    def __init__(self, subject, sender):
        self.subject = subject
        self.sender = sender


def jam_messages(base, trust_header=True):
    """Article number -> StoredMessage (None where the index holds no header). The count is
    the header's, cut to the index; without trust_header (a base crashmail wrote, whose
    header count is garbage) it is the index's alone."""
    jhr, jdx = _read(base + ".jhr"), _read(base + ".jdx")
    if len(jhr) < 1024 or jhr[:4] != b"JAM\0":
        return {}
    active = struct.unpack_from("<I", jhr, 12)[0]
    count = min(active, len(jdx) // 8) if trust_header else len(jdx) // 8
    result = {}
    for n in range(1, count + 1):
        offset = struct.unpack_from("<I", jdx, (n - 1) * 8 + 4)[0]
        if offset == NO_MESSAGE or offset + 76 > len(jhr) or jhr[offset:offset + 4] != b"JAM\0":
            result[n] = None
            continue
        sublen = struct.unpack_from("<I", jhr, offset + 8)[0]
        pos, end = offset + 76, min(offset + 76 + sublen, len(jhr))
        fields = {}
        while pos + 8 <= end:
            loid, _hiid, datlen = struct.unpack_from("<HHI", jhr, pos)
            fields.setdefault(loid, jhr[pos + 8:min(pos + 8 + datlen, end)])
            pos += 8 + datlen
        result[n] = StoredMessage(fields.get(6, b""), fields.get(2, b""))
    return result


def squish_messages(base):
    """Article number -> StoredMessage for a Squish base."""
    sqd, sqi = _read(base + ".sqd"), _read(base + ".sqi")
    if len(sqd) < 256:
        return {}
    num = struct.unpack_from("<I", sqd, 4)[0]
    count = min(num, len(sqi) // 12)
    result = {}
    for n in range(1, count + 1):
        frame = struct.unpack_from("<I", sqi, (n - 1) * 12)[0]
        xmsg = frame + 28
        if frame == 0 or xmsg + 238 > len(sqd):
            result[n] = None
            continue
        result[n] = StoredMessage(_cstr(sqd[xmsg + 76:xmsg + 148]), _cstr(sqd[xmsg + 4:xmsg + 40]))
    return result


def stored_messages(kind, base):
    return jam_messages(base) if kind == "J" else squish_messages(base)


def served_text(raw, overview=False):
    """A stored CP866 header value as the server shows it in KOI8-R: CR and LF (and in
    overview fields TAB) become blanks."""
    text = raw.decode("cp866", "replace").encode("koi8_r", "replace")
    text = text.replace(b"\r", b" ").replace(b"\n", b" ")
    return text.replace(b"\t", b" ") if overview else text


def base_exists(kind, base):
    return os.path.exists(base + (".jhr" if kind == "J" else ".sqd"))
