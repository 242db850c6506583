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
    def __init__(self, subject, sender, receiver, text):
        self.subject, self.sender, self.receiver, self.text = subject, sender, receiver, text


def jam_messages(base, trust_header=True):
    """Article number -> StoredMessage (None where the index holds no header). The count is
    the header's, cut to the index; without trust_header (a base crashmail wrote, whose
    header count is garbage) it is the index's alone."""
    jhr, jdx, jdt = _read(base + ".jhr"), _read(base + ".jdx"), _read(base + ".jdt")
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
        txt_offset, txt_len = struct.unpack_from("<II", jhr, offset + 60)
        result[n] = StoredMessage(fields.get(6, b""), fields.get(2, b""), fields.get(3, b""),
                                  jdt[txt_offset:txt_offset + txt_len])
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
        msg_length, clen = struct.unpack_from("<II", sqd, frame + 16)
        text = sqd[xmsg + 238 + clen:xmsg + msg_length] if 238 + clen <= msg_length else b""
        result[n] = StoredMessage(_cstr(sqd[xmsg + 76:xmsg + 148]), _cstr(sqd[xmsg + 4:xmsg + 40]),
                                  _cstr(sqd[xmsg + 40:xmsg + 76]), text)
    return result


def stored_messages(kind, base):
    return jam_messages(base) if kind == "J" else squish_messages(base)


def _koi_read_table():
    """CP866 to KOI8-R as the server reads bases: the shared characters to their KOI8-R
    codes, the eight CP866 characters KOI8-R lacks to its eight free codes, 0x8D to "H"."""
    table = bytearray(range(256))
    for b in range(0x80, 0x100):
        try:
            table[b] = bytes([b]).decode("cp866").encode("koi8_r")[0]
        except UnicodeEncodeError:
            pass
    for cp866, koi in ((0xF2, 0x99), (0xF3, 0x98), (0xF4, 0x93), (0xF5, 0x9B), (0xF6, 0x9F),
                       (0xF7, 0x97), (0xFC, 0xBF), (0xFD, 0x9D), (0x8D, 0x48)):
        table[cp866] = koi
    return bytes(table)


KOI_READ = _koi_read_table()


def served_text(raw, overview=False):
    """A stored CP866 header value as the server shows it in KOI8-R: CR and LF (and in
    overview fields TAB) become blanks."""
    text = raw.translate(KOI_READ).replace(b"\r", b" ").replace(b"\n", b" ")
    return text.replace(b"\t", b" ") if overview else text


def text_lines(raw):
    """Stored message text as lines: LF dropped, CR ends a line, an unended tail dropped."""
    lines = raw.replace(b"\n", b"").split(b"\r")[:-1]
    return [line.translate(KOI_READ) for line in lines]


def article_body(kind, message):
    """The body lines ARTICLE serves for a stored message, undoubled."""
    lines = text_lines(message.text)
    if kind == "S":
        origins = [i for i, line in enumerate(lines) if b" * Origin:" in line]
        if origins:
            lines = lines[:origins[-1] + 1]
    return [served_text(message.sender) + b" wrote to " + served_text(message.receiver) + b":", b""] + lines


def base_exists(kind, base):
    return os.path.exists(base + (".jhr" if kind == "J" else ".sqd"))
