# An independent look into JAM and Squish bases for the reliability suite: the message count
# and, per article number, the stored subject and sender, read straight from the files.
import email.header
import os
import re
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


# The eight CP866 characters KOI8-R lacks, as the server writes them in KOI8-R: their
# look-alikes, "?" for the currency sign, which has none.
_KOI_LOOK_ALIKES = {"Є": "Е", "є": "е", "Ї": "I", "ї": "i", "Ў": "У", "ў": "у", "№": "N", "¤": "?"}


def _koi_read_table():
    """CP866 to KOI8-R as the server serves stored text: every character KOI8-R has to its
    code (the capital EN too), the others to their look-alikes."""
    table = bytearray(range(256))
    for b in range(0x80, 0x100):
        character = bytes([b]).decode("cp866")
        table[b] = _KOI_LOOK_ALIKES.get(character, character).encode("koi8_r")[0]
    return bytes(table)


KOI_READ = _koi_read_table()
# The CP866 bytes of those characters: a text that holds one is served in UTF-8 instead.
KOI_LACKS = re.compile(b"[" + b"".join(re.escape(c.encode("cp866")) for c in _KOI_LOOK_ALIKES) + b"]")


def served_text(raw, overview=False):
    """A stored CP866 header value as a newsreader reads it from the head, decoded: every
    character as stored (KOI8-R encoded words, or UTF-8 ones where KOI8-R lacks one); CR and
    LF (and in overview fields TAB) become blanks."""
    text = raw.replace(b"\r", b" ").replace(b"\n", b" ").decode("cp866")
    return text.replace("\t", " ") if overview else text


def served_subject(raw, overview=False):
    """A stored subject as served: its served text, "(no subject)" for one of blanks only."""
    text = served_text(raw, overview)
    return text if text.strip(" \t") else "(no subject)"


def header_text(value, overview=False):
    """A head or overview value as a newsreader decodes it: ASCII, its encoded words read (in
    overview fields TAB, raw or encoded, as a blank); None for a value that is not ASCII."""
    if not value.isascii():
        return None
    text = str(email.header.make_header(email.header.decode_header(value.decode("ascii"))))
    return text.replace("\t", " ") if overview else text


def text_lines(raw):
    """Stored message text as lines: LF dropped, CR ends a line, an unended tail dropped."""
    return raw.replace(b"\n", b"").split(b"\r")[:-1]


def article_body(kind, message):
    """The body lines ARTICLE serves for a stored message, undoubled: in KOI8-R, or in UTF-8
    when KOI8-R lacks a character of them."""
    lines = text_lines(message.text)
    if kind == "S":
        origins = [i for i, line in enumerate(lines) if b" * Origin:" in line]
        if origins:
            lines = lines[:origins[-1] + 1]
    def intro(raw):
        return raw.replace(b"\r", b" ").replace(b"\n", b" ")
    body = [intro(message.sender) + b" wrote to " + intro(message.receiver) + b":", b""] + lines
    if any(KOI_LACKS.search(line) for line in body):
        return [line.decode("cp866").encode("utf-8") for line in body]
    return [line.translate(KOI_READ) for line in body]


def base_exists(kind, base):
    return os.path.exists(base + (".jhr" if kind == "J" else ".sqd"))
