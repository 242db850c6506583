# A news server as the outgoing feed's peer in tests and benchmarks: it takes articles by
# streaming (MODE STREAM, CHECK, TAKETHIS) or, told so, by IHAVE alone, and records them.
"""A fake news-server peer on 127.0.0.1.

    peer = FakeNewsPeer(streaming=True)     # or streaming=False: MODE STREAM answers 500
    with peer:                               # listens on peer.port until the block ends
        ...
        peer.wait_for(lambda: len(peer.articles) == 10)

    FakeNewsPeer(port=0, streaming=True, user=None, password=None, have=(), defer=(), greeting=...,
                 keep_articles=True, on_take=None, take_none=False)
      user, password   the log-in it asks for (AUTHINFO USER and PASS) before it takes offers
      have             Message-IDs it holds already (438 to CHECK, 435 to IHAVE)
      defer            Message-IDs it asks to be offered later once (431 to CHECK, 436 to IHAVE)
      keep_articles    False: an article's lines are not kept (a benchmark's many articles)
      on_take          called with no argument each time an article came whole
      take_none        answers every TAKETHIS 431 (offer it later): the feed sends each article
                       again and again, for a benchmark that wants the feed busy throughout
    .articles          Message-ID -> the article's lines as sent (dot-stuffing undone), in order taken
                       (None for each when keep_articles is False)
    .taken_count()     how many articles it took
    .offers            Message-ID -> how many times it was offered (CHECK or IHAVE)
    .taken_twice       Message-IDs that were sent whole more than once
    .commands          every command line received, in order
    .connections       connections accepted so far
    .start(), .stop()  listen on .port (the same port again after a stop), and stop listening
"""
import socket
import threading
import time


class FakeNewsPeer:
    def __init__(self, port=0, streaming=True, user=None, password=None, have=(), defer=(),
                 greeting=b"200 fake news server ready", keep_articles=True, on_take=None, take_none=False):
        self.port = port
        self.streaming = streaming
        self.user = user
        self.password = password
        self.have = set(have)
        self.defer = set(defer)
        self.greeting = greeting
        self.keep_articles = keep_articles
        self.on_take = on_take
        self.take_none = take_none
        self.articles = {}
        self.offers = {}
        self.taken_twice = []
        self.commands = []
        self.connections = 0
        self.lock = threading.Lock()
        self._listener = None
        self._threads = []
        self._clients = []

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", self.port))
        listener.listen(16)
        self.port = listener.getsockname()[1]
        self._listener = listener
        thread = threading.Thread(target=self._accept, args=(listener,), daemon=True)
        thread.start()
        self._threads.append(thread)

    def stop(self):
        listener, self._listener = self._listener, None
        if listener is not None:
            # Shutting the listener down wakes the accept that waits on it; a close alone
            # would leave the port listening until that accept returned.
            try:
                listener.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            listener.close()
        with self.lock:
            clients, self._clients = self._clients, []
        for client in clients:
            try:
                client.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            client.close()

    def wait_for(self, condition, timeout=30.0, what="the peer's condition"):
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for " + what)
            time.sleep(0.02)

    def _accept(self, listener):
        while True:
            try:
                client, _ = listener.accept()
            except OSError:
                return
            with self.lock:
                self.connections += 1
                self._clients.append(client)
            threading.Thread(target=self._serve, args=(client,), daemon=True).start()

    def _serve(self, client):
        reader = client.makefile("rb")
        try:
            self._converse(client, reader)
        except (OSError, ValueError):
            pass
        finally:
            client.close()

    def _line(self, reader):
        line = reader.readline()
        if not line:
            raise ValueError("closed")
        return line.rstrip(b"\r\n")

    def taken_count(self):
        with self.lock:
            return len(self.articles)

    def _article(self, reader):
        lines = []
        while True:
            line = self._line(reader)
            if line == b".":
                return lines if self.keep_articles else None
            if self.keep_articles:
                lines.append(line[1:] if line.startswith(b"..") else line)

    def _take(self, message_id, lines):
        with self.lock:
            if message_id in self.articles:
                self.taken_twice.append(message_id)
            self.articles[message_id] = lines
        if self.on_take:
            self.on_take()

    def _offered(self, message_id):
        with self.lock:
            self.offers[message_id] = self.offers.get(message_id, 0) + 1
            if message_id in self.defer:
                self.defer.discard(message_id)
                return "defer"
            if message_id in self.have or message_id in self.articles:
                return "have"
        return "want"

    def _converse(self, client, reader):
        client.sendall(self.greeting + b"\r\n")
        logged_in = self.user is None
        named = None
        while True:
            line = self._line(reader)
            with self.lock:
                self.commands.append(line)
            words = line.split()
            verb = words[0].upper() if words else b""
            argument = words[1].decode() if len(words) > 1 else ""
            if verb == b"QUIT":
                client.sendall(b"205 bye\r\n")
                return
            if verb == b"AUTHINFO" and len(words) == 3 and words[1].upper() == b"USER":
                named = words[2].decode()
                client.sendall(b"381 password please\r\n")
                continue
            if verb == b"AUTHINFO" and len(words) == 3 and words[1].upper() == b"PASS":
                logged_in = named == self.user and words[2].decode() == self.password
                client.sendall(b"281 welcome\r\n" if logged_in else b"481 no\r\n")
                continue
            if not logged_in:
                client.sendall(b"480 log in first\r\n")
                continue
            if verb == b"MODE" and argument.upper() == "STREAM":
                client.sendall(b"203 streaming ok\r\n" if self.streaming else b"500 what?\r\n")
            elif verb == b"CHECK" and self.streaming:
                answer = {"defer": b"431 ", "have": b"438 ", "want": b"238 "}[self._offered(argument)]
                client.sendall(answer + argument.encode() + b"\r\n")
            elif verb == b"TAKETHIS" and self.streaming and self.take_none:
                self._article(reader)
                if self.on_take:
                    self.on_take()
                client.sendall(b"431 " + argument.encode() + b"\r\n")
            elif verb == b"TAKETHIS" and self.streaming:
                self._take(argument, self._article(reader))
                client.sendall(b"239 " + argument.encode() + b"\r\n")
            elif verb == b"IHAVE":
                wanted = self._offered(argument)
                if wanted != "want":
                    client.sendall(b"436 later\r\n" if wanted == "defer" else b"435 have it\r\n")
                    continue
                client.sendall(b"335 send it\r\n")
                self._take(argument, self._article(reader))
                client.sendall(b"235 thanks\r\n")
            else:
                client.sendall(b"500 what?\r\n")
