# Debian's news clients against a running dravd: suck, slrnpull and leafnode's fetchnews mirror
# every article of bases that hold messages without MSGID, with bad MSGIDs and empty subjects;
# slrn reads a group by XOVER (its commands recorded by a relay); nntplib posts in ISO-8859-15.
import nntplib
import os
import shutil
import socket
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drav_e2e as e2e  # noqa: E402
import test_reading as reading  # noqa: E402

GROUPS = {"RU.TEST": reading.RU_TEST, "RU.OLD": reading.RU_OLD, "EDGE.JAM": reading.EDGE,
          "EDGE.SQUISH": reading.EDGE}


def write_node(node):
    bases = node.path("bases")
    os.makedirs(bases)
    lines = ["DRAV news clients node ! Sysop"]
    for n, (group, messages) in enumerate(GROUPS.items()):
        kind = "jam" if n % 2 == 0 else "squish"
        base = os.path.join(bases, group.lower())
        node.tool("mkbase", kind, base, input=reading.message_text(messages))
        lines.append("%s%s %s" % ("!" if kind == "jam" else "$", base, group))
    with open(node.path("areas.bbs"), "w", encoding="ascii") as f:
        f.write("\r\n".join(lines) + "\r\n")
    os.makedirs(node.path("inbound"))
    return dict(AreasBbsPath=node.path("areas.bbs"), WorkPath=node.dir + "/",
                MailerInbound=node.path("inbound") + "/", UseFQDN=False, AllowAddrMask="*",
                PostAddrMask="127.0.0.1")


def served_ids(port):
    """Every Message-ID the groups serve, by group."""
    with nntplib.NNTP("127.0.0.1", port, timeout=e2e.DEADLINE) as s:
        ids = {}
        for group in GROUPS:
            _, _, first, last, _ = s.group(group)
            _, overviews = s.over((first, last))
            ids[group] = {fields["message-id"] for _, fields in overviews}
    return ids


def run(args, cwd, **kwargs):
    return subprocess.run(args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=e2e.DEADLINE * 4, **kwargs)


def header_of(path, name):
    with open(path, "rb") as f:
        for line in f.read().split(b"\n\n", 1)[0].split(b"\n"):
            if line.lower().startswith(name.lower().encode() + b":"):
                return line.split(b":", 1)[1].strip().decode("ascii", "replace")
    return None


def check_mirror(files, ids, tool):
    """The mirrored articles: each served Message-ID once, each with a Subject."""
    got = [header_of(path, "Message-ID") for path in files]
    wanted = set().union(*ids.values())
    assert set(got) == wanted, "%s mirrored %s, served %s" % (tool, sorted(got), sorted(wanted))
    assert all(header_of(path, "Subject") for path in files), tool + ": an article without Subject"


def test_suck_mirrors_every_article(node, server):
    ids = served_ids(server.port)
    work = node.path("suck")
    os.makedirs(os.path.join(work, "msgs"))
    with open(os.path.join(work, "sucknewsrc"), "w") as f:
        f.write("".join("%s 0\n" % group for group in GROUPS))
    done = run(["suck", "127.0.0.1", "-N", str(server.port), "-m", "-dm", "msgs", "-dt", ".", "-dd", ".", "-q"],
               work)
    assert done.returncode == 0, done.stdout
    msgs = os.path.join(work, "msgs")
    # suck takes a Message-ID once: the crossposted copies of a bad MSGID come down once.
    check_mirror([os.path.join(msgs, name) for name in os.listdir(msgs)], ids, "suck")


def test_slrnpull_mirrors_every_article(node, server):
    ids = served_ids(server.port)
    spool = node.path("slrnpull")
    os.makedirs(spool)
    with open(os.path.join(spool, "slrnpull.conf"), "w") as f:
        f.write("default 1000 0 0\n" + "".join(group + "\n" for group in GROUPS))
    done = run(["slrnpull", "-d", spool, "-h", "127.0.0.1:%d" % server.port], spool)
    assert done.returncode == 0, done.stdout
    for group, wanted in ids.items():
        directory = os.path.join(spool, "news", *group.split("."))
        files = [os.path.join(directory, name) for name in os.listdir(directory) if name.isdigit()]
        check_mirror(files, {group: wanted}, "slrnpull " + group)


def test_fetchnews_fills_a_clean_spool(node, server):
    """leafnode keeps its settings and spool at fixed paths: as root, a mount namespace of the
    test's own lays fresh ones over them, so the machine's are never touched."""
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        print("skip fetchnews: needs root and unshare for a spool of its own")
        return
    ids = served_ids(server.port)
    etc, spool = node.path("leafnode"), node.path("spool")
    for sub in ("failed.postings", "interesting.groups", "leaf.node", "message.id", "out.going", "temp.files"):
        os.makedirs(os.path.join(spool, sub))
    os.makedirs(etc)
    with open(os.path.join(etc, "config"), "w") as f:
        # leafnode wants a name of its own; the bases' messages are years old.
        f.write("server = 127.0.0.1\nport = %d\nhostname = news.drav-e2e.net\n"
                "expire = 100000\nmaxage = 100000\n" % server.port)
    for group in GROUPS:
        open(os.path.join(spool, "interesting.groups", group.lower()), "w").close()
    run(["chown", "-R", "news:news", spool], node.dir)
    done = run(["unshare", "-m", "sh", "-c", 'mount --bind "$1" /etc/news/leafnode && '
                'mount --bind "$2" /var/spool/news && fetchnews -vv', "fetchnews", etc, spool], node.dir)
    assert done.returncode == 0, done.stdout
    files = []
    for group in GROUPS:
        directory = os.path.join(spool, *group.lower().split("."))
        files += [os.path.join(directory, name) for name in os.listdir(directory) if name.isdigit()]
    # An article crossposted to two groups is fetched once and linked into both.
    wanted = set().union(*ids.values())
    got = {header_of(path, "Message-ID") for path in files}
    assert got == wanted, "fetchnews stored %s, served %s:\n%s" % (sorted(got), sorted(wanted),
                                                                    done.stdout.decode(errors="replace"))
    assert all(header_of(path, "Subject") for path in files), "an article without Subject"


class Relay:
    """Relays one port to dravd's and records what the client sends."""

    def __init__(self, port):
        self.target = port
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.sent = b""
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            client, _ = self.listener.accept()
            upstream = socket.create_connection(("127.0.0.1", self.target))
            threading.Thread(target=self.pump, args=(client, upstream, True), daemon=True).start()
            threading.Thread(target=self.pump, args=(upstream, client, False), daemon=True).start()

    def pump(self, source, sink, record):
        while True:
            try:
                data = source.recv(65536)
            except OSError:
                return
            if not data:
                sink.close()
                return
            if record:
                self.sent += data
            sink.sendall(data)

    def commands(self):
        return [line.strip().decode("latin-1") for line in self.sent.split(b"\n") if line.strip()]


def test_slrn_reads_a_group_by_xover(node, server):
    relay = Relay(server.port)
    home = node.path("slrnhome")
    os.makedirs(home)
    with open(os.path.join(home, ".jnewsrc"), "w") as f:
        f.write("EDGE.JAM:\n")
    with open(os.path.join(home, ".slrnrc"), "w") as f:
        f.write('set hostname "news.example.org"\nset username "olga"\n')
    # A tmux server of the test's own, so that the terminal runs slrn with this environment.
    tmux = ["tmux", "-L", "drav-slrn-%d" % os.getpid()]
    env = dict(os.environ, HOME=home, TERM="xterm")
    subprocess.run(tmux + ["new-session", "-d", "-x", "150", "-y", "40",
                           "slrn --nntp -h 127.0.0.1 -p %d -n -f %s/.jnewsrc" % (relay.port, home)],
                   env=env, check=True)
    try:
        def screen():
            return subprocess.run(tmux + ["capture-pane", "-p"], stdout=subprocess.PIPE, text=True).stdout

        def showing(text):
            return lambda: text in screen()
        e2e.wait_until(showing("EDGE.JAM"), what="slrn's group list")
        subprocess.run(tmux + ["send-keys", "Space"], check=True)
        e2e.wait_until(showing("(no subject)"), what="slrn's article list:\n" + screen())
        commands = relay.commands()
        assert "LIST OVERVIEW.FMT" in commands, commands
        assert any(c.startswith("XOVER ") for c in commands), commands
        assert not any(c.startswith("HEAD") for c in commands), commands
    finally:
        subprocess.run(tmux + ["kill-server"])


def test_a_post_in_iso_8859_15_is_taken(node, server):
    article = ("From: Olga <olga@example.org>\r\nNewsgroups: RU.TEST\r\n"
               "Subject: =?ISO-8859-15?Q?Gr=FC=DFe_=A4?=\r\nMIME-Version: 1.0\r\n"
               "Content-Type: text/plain; charset=ISO-8859-15\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
               ).encode("ascii") + "Grüße aus Köln, ça va? 5 €\r\n".encode("iso-8859-15")
    with nntplib.NNTP("127.0.0.1", server.port, timeout=e2e.DEADLINE) as s:
        reply = s.post(article)
    assert reply.startswith("240"), reply
    packets = [name for name in os.listdir(node.path("inbound")) if name.endswith(".pkt")]
    assert len(packets) == 1, packets
    with open(node.path("inbound", packets[0]), "rb") as f:
        packet = f.read()
    assert b"Grusse aus Koln, ca va? 5 EUR" in packet, packet
    assert b"Grusse EUR\x00" in packet, packet  # the subject field


def main():
    results = e2e.Results()
    missing = [tool for tool in ("suck", "slrnpull", "slrn", "tmux", "fetchnews") if shutil.which(tool) is None]
    if missing:
        print("missing news clients: " + ", ".join(missing))
        return 1
    with e2e.Node() as node:
        with e2e.Dravd(node, **write_node(node)) as server:
            results.run([test_suck_mirrors_every_article, test_slrnpull_mirrors_every_article,
                         test_fetchnews_fills_a_clean_spool,
                         test_slrn_reads_a_group_by_xover, test_a_post_in_iso_8859_15_is_taken], node, server)
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
