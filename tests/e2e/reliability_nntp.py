# A strict newsreader for the reliability suite: raw sockets on loopback, every reply line
# checked for its framing (code, CR LF, the final ".", dot-doubling) as it is read.
import re
import socket
import struct
import time

STATUS_LINE = re.compile(rb"^[1-5][0-9][0-9] [^\r\n]*$")


class FramingError(AssertionError):
    """A reply that breaks the NNTP wire form."""


class Closed(ConnectionError):
    """The server closed the connection (or it broke) before a reply was complete."""


class Client:
    """One connection with a receive buffer and a deadline on every read."""

    def __init__(self, port, timeout=30.0, host="127.0.0.1", rcvbuf=None):
        self.timeout = timeout
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if rcvbuf is not None:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
        self.sock.settimeout(timeout)
        self.sock.connect((host, port))
        self.buffer = bytearray()
        self.eof = False
        self.greeting = None

    # Raw bytes.
    def send(self, data):
        if isinstance(data, str):
            data = data.encode("latin-1")
        self.sock.sendall(data)

    def command(self, line):
        self.send(line + "\r\n")

    def _fill(self, deadline):
        if self.eof:
            raise Closed("connection closed by the server")
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise TimeoutError("no complete reply within %.0f s" % self.timeout)
        self.sock.settimeout(remaining)
        try:
            chunk = self.sock.recv(1 << 16)
        except socket.timeout as err:
            raise TimeoutError("no complete reply within %.0f s" % self.timeout) from err
        except (ConnectionResetError, BrokenPipeError) as err:
            self.eof = True
            raise Closed(str(err)) from err
        if not chunk:
            self.eof = True
            raise Closed("connection closed by the server")
        self.buffer += chunk

    def raw_line(self, deadline=None):
        """The next line without its CR LF; any bare CR or LF is a framing fault."""
        deadline = deadline or time.monotonic() + self.timeout
        start = 0
        while True:
            end = self.buffer.find(b"\n", start)
            if end >= 0:
                break
            start = len(self.buffer)
            self._fill(deadline)
        line = bytes(self.buffer[:end + 1])
        del self.buffer[:end + 1]
        if not line.endswith(b"\r\n"):
            raise FramingError("line not ended by CR LF: %r" % line[-80:])
        body = line[:-2]
        if b"\r" in body:
            raise FramingError("bare CR inside a line: %r" % body[:120])
        return body

    def status(self, deadline=None):
        line = self.raw_line(deadline)
        if not STATUS_LINE.match(line):
            raise FramingError("not a reply line: %r" % line[:120])
        return int(line[:3]), line[4:]

    def block(self, deadline=None):
        """The lines of a multi-line reply up to its final ".", dot-doubling undone."""
        deadline = deadline or time.monotonic() + self.timeout
        lines = []
        while True:
            line = self.raw_line(deadline)
            if line == b".":
                return lines
            if line.startswith(b"."):
                if not line.startswith(b".."):
                    raise FramingError("leading dot not doubled: %r" % line[:80])
                line = line[1:]
            lines.append(line)

    def greet(self):
        self.greeting = self.status()
        return self.greeting

    def ask(self, line, multi_codes=()):
        """Sends a command; gives (code, text, lines) with lines for a multi-line reply."""
        self.command(line)
        code, text = self.status()
        lines = self.block() if code in multi_codes else None
        return code, text, lines

    def at_eof(self, deadline):
        """True once the server has closed the connection (bytes still arriving are read)."""
        try:
            while True:
                self._fill(deadline)
        except Closed:
            return True
        except TimeoutError:
            return False

    def reset(self):
        """Ends the connection with a reset (SO_LINGER 0) instead of an orderly close."""
        try:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        finally:
            self.sock.close()

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def connect(port, timeout=30.0, **kwargs):
    """A connection that has read its greeting."""
    client = Client(port, timeout=timeout, **kwargs)
    client.greet()
    return client


def check_overview(line, first, last):
    """Splits one XOVER line and checks its form; gives its fields."""
    fields = line.split(b"\t")
    if len(fields) != 8 or fields[7] != b"":
        raise FramingError("overview line without 8 tab-separated fields: %r" % line[:120])
    number = int(fields[0])
    if not first <= number <= last:
        raise FramingError("overview line %d outside %d-%d" % (number, first, last))
    for field in (fields[5], fields[6]):
        if not field.isdigit():
            raise FramingError("numeric overview field is %r" % field)
    return fields


def split_article(lines):
    """Head (name -> value) and body lines of an ARTICLE reply."""
    try:
        blank = lines.index(b"")
    except ValueError as err:
        raise FramingError("article without an empty line after its head") from err
    head = {}
    for line in lines[:blank]:
        name, sep, value = line.partition(b": ")
        if not sep:
            raise FramingError("head line without a name: %r" % line[:120])
        head[name.decode("latin-1")] = value
    return head, lines[blank + 1:]
