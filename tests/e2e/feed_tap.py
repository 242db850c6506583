# A transparent relay on loopback between a feeding server and the server it feeds, which
# records every article the feeder offers (IHAVE, CHECK, TAKETHIS) and what it was answered.
"""Feed tap.

    tap = FeedTap(upstream_port)     # listens on tap.port, relays to 127.0.0.1:upstream_port
    tap.start()
    ...                              # the feeder is told tap.port as its peer
    tap.offers()                     # [(command, message_id, reply code), ...] in order
    tap.stop()                       # closes the listener and every relayed connection

Each connection of the feeder is relayed byte for byte to a new connection to the upstream
port; a feeder that connects while the upstream does not answer is closed at once. A stopped
tap listens no more, as a server that is down; start() listens on the same port again.
"""
import re
import socket
import threading

import drav_e2e as e2e

OFFER = re.compile(rb"^(IHAVE|CHECK|TAKETHIS) (<[^>]*>)", re.IGNORECASE)
STREAM_REPLY = re.compile(rb"^(2[34][89]|43[189]) (<[^>]*>)")


class FeedTap:
    def __init__(self, upstream_port):
        self.upstream_port = upstream_port
        self.port = e2e.free_port()
        self.listener = None
        self.lock = threading.Lock()
        self.records = []       # [command, message_id, code or None]
        self.sockets = []

    def start(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", self.port))
        self.listener.listen(8)
        threading.Thread(target=self._accept, args=(self.listener,), daemon=True).start()

    def stop(self):
        if self.listener is not None:
            self.listener.close()
            self.listener = None
        with self.lock:
            for s in self.sockets:
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                s.close()
            self.sockets = []

    def offers(self):
        with self.lock:
            return [tuple(record) for record in self.records]

    def _accept(self, listener):
        while True:
            try:
                feeder, _ = listener.accept()
            except OSError:
                return
            try:
                server = socket.create_connection(("127.0.0.1", self.upstream_port), timeout=5)
            except OSError:
                feeder.close()
                continue
            server.settimeout(None)
            with self.lock:
                self.sockets += [feeder, server]
            connection = {"pending_ihave": [], "article_follows": False}
            threading.Thread(target=self._pump, args=(feeder, server, self._feeder_line, connection),
                             daemon=True).start()
            threading.Thread(target=self._pump, args=(server, feeder, self._server_line, connection),
                             daemon=True).start()

    def _pump(self, source, sink, inspect, connection):
        """Relays source to sink, each complete line inspected before it is passed on."""
        pending = b""
        try:
            while True:
                data = source.recv(1 << 16)
                if not data:
                    break
                pending += data
                lines = pending.split(b"\r\n")
                pending = lines.pop()
                for line in lines:
                    inspect(line, connection)
                sink.sendall(data)
        except OSError:
            pass
        for s in (source, sink):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def _feeder_line(self, line, connection):
        with self.lock:
            if connection["article_follows"]:
                if line == b".":
                    connection["article_follows"] = False
                return
            match = OFFER.match(line)
            if not match:
                return
            command = match.group(1).upper().decode()
            self.records.append([command, match.group(2).decode(), None])
            if command == "IHAVE":
                connection["pending_ihave"].append(len(self.records) - 1)
            elif command == "TAKETHIS":
                connection["article_follows"] = True

    def _server_line(self, line, connection):
        with self.lock:
            match = STREAM_REPLY.match(line)
            if match:
                message_id = match.group(2).decode()
                for record in reversed(self.records):
                    if record[1] == message_id and record[2] is None:
                        record[2] = int(match.group(1))
                        return
                return
            if connection["pending_ihave"] and line[:3].isdigit():
                code = int(line[:3])
                record = self.records[connection["pending_ihave"][0]]
                if record[2] is None:
                    record[2] = code
                    if code == 335:
                        connection["article_follows"] = True
                        return
                else:
                    record[2] = code
                connection["pending_ihave"].pop(0)
