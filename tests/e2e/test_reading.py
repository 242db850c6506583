# Reading news from a running dravd over 127.0.0.1 with python3's nntplib as the newsreader
# (drav_e2e.NewsReader where nntplib cannot express a case): listings, reading, limits, restarts.
import nntplib
import datetime
import os
import re
import signal
import socket
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drav_e2e as e2e  # noqa: E402

VERSION = e2e.VERSION_TEXT
BULK_AREAS = 3000
AREAS = BULK_AREAS + 6
HUGE_LINES = 100000
BIG_COUNT = 3000

# Article texts as a node stores them (CP866); the server serves them in KOI8-R, Windows-1251
# or UTF-8.
RU_TEST = [
    {"From": "Иван Петров", "To": "All", "Subject": "Привет всем", "FromAddr": "2:5020/12",
     "MsgId": "2:5020/12 0001abcd", "Date": "1703062800", "Origin": "Test node",
     "body": ["Привет, мир!", ".точка в начале строки", "Вторая строка"]},
    {"From": "John Smith", "To": "Иван Петров", "Subject": "Re: Привет всем", "FromAddr": "2:5020/13",
     "MsgId": "2:5020/13 0002abcd", "Reply": "2:5020/12 0001abcd", "ReplyTo": "1", "Date": "1703066400",
     "Origin": "Another node", "body": ["Hello from the second message."]},
    {"From": "Sysop", "To": "All", "Subject": "Третье письмо", "FromAddr": "2:5020/1",
     "MsgId": "2:5020/1 0003abcd", "Date": "1703070000", "Origin": "The hub", "body": ["Ещё текст."]},
]
RU_OLD = [
    {"From": "Old Timer", "To": "All", "Subject": "Squish %d" % n, "FromAddr": "2:5030/7",
     "MsgId": "2:5030/7 %08x" % n, "Date": str(1600000000 + 3600 * n), "Origin": "Old base",
     "body": ["Старая база, письмо %d." % n]}
    for n in (1, 2, 3)
]
# Messages as old software and damaged headers leave them: no MSGID, MSGIDs that make no
# Message-ID, empty and blank subjects, names no address can hold, a TZUTC kludge.
EDGE = [
    {"From": "A. B. Sidorov", "To": "All", "Subject": "", "FromAddr": "2:5020/21", "Date": "1703062800",
     "body": ["Без MSGID и темы."]},
    {"From": "Sidorov", "To": "All", "Subject": "", "FromAddr": "2:5020/21", "Date": "1703062801",
     "body": ["Другое письмо без MSGID."]},
    {"From": 'Ivan "The" Petrov', "To": "Всем", "Subject": "   ", "FromAddr": "garbage", "MsgId": "2:5020/22",
     "Date": "1703062802", "body": ["MSGID без номера."]},
    {"From": "(Sys) <op>", "To": "All", "Subject": "Кириллица", "FromAddr": "2:5020/23",
     "MsgId": "2:5020/23 <номер>", "Reply": "2:5020/22", "Kludge": "TZUTC: -0500", "Date": "1703062803",
     "body": ["Восьмибитный MSGID."]},
]
HUGE = [{"From": "Sysop", "To": "All", "Subject": "Huge", "FromAddr": "2:5020/1", "MsgId": "2:5020/1 0000ffff",
         "body": ["%06d %s" % (n, "x" * 90) for n in range(HUGE_LINES)]}]


def message_text(messages):
    out = []
    for m in messages:
        for name, value in m.items():
            if name != "body":
                out.append("%s: %s" % (name, value))
        out.append("")
        out += [("." + line) if line.startswith(".") else line for line in m["body"]]
        out.append(".")
    return "\n".join(out).encode("cp866") + b"\n"


def write_node(node):
    bases = node.path("bases")
    os.makedirs(bases)
    node.tool("mkbase", "jam", os.path.join(bases, "rutest"), input=message_text(RU_TEST))
    node.tool("mkbase", "squish", os.path.join(bases, "ruold"), input=message_text(RU_OLD))
    node.tool("mkbase", "jam", os.path.join(bases, "huge"), input=message_text(HUGE))
    node.tool("mkbase", "jam", os.path.join(bases, "edgejam"), input=message_text(EDGE))
    node.tool("mkbase", "squish", os.path.join(bases, "edgesquish"), input=message_text(EDGE))
    node.tool("mkbase", "squish", os.path.join(bases, "big"), "--generate", BIG_COUNT)
    lines = ["DRAV e2e node ! Sysop",
             "!%s RU.TEST" % os.path.join(bases, "rutest"),
             "$%s RU.OLD" % os.path.join(bases, "ruold"),
             "!%s HUGE.AREA" % os.path.join(bases, "huge"),
             "$%s BIG.AREA" % os.path.join(bases, "big"),
             "!%s EDGE.JAM" % os.path.join(bases, "edgejam"),
             "$%s EDGE.SQUISH" % os.path.join(bases, "edgesquish")]
    lines += ["!%s BULK.%04d" % (os.path.join(bases, "rutest"), n) for n in range(1, BULK_AREAS + 1)]
    with open(node.path("areas.bbs"), "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode("ascii"))
    os.makedirs(node.path("inbound"))
    return dict(AreasBbsPath=node.path("areas.bbs"), WorkPath=node.dir + "/",
                MailerInbound=node.path("inbound") + "/")


def served(text, codec="koi8_r"):
    return text.encode(codec)


def raw(text):
    """A text nntplib decoded as UTF-8 with surrogate escapes, as the bytes on the wire."""
    return text.encode("utf-8", "surrogateescape")


def reader(server, **options):
    return nntplib.NNTP("127.0.0.1", server.port, timeout=e2e.DEADLINE, **options)


def greeting(slot, post=True):
    if post:
        return "200 DRAV news server %s ready - posting allowed %d/8" % (VERSION, slot)
    return "201 DRAV news server %s ready - no posting allowed %d/8" % (VERSION, slot)


def article_head_and_body(lines):
    split = lines.index(b"")
    return lines[:split], lines[split + 1:]


# Tests against the one running server; each leaves every connection closed.

def test_greeting_and_mode_reader(node, server):
    with reader(server, readermode=False) as s:
        assert s.getwelcome() == greeting(1), s.getwelcome()
    # READER is among the capabilities, so nntplib sends no MODE READER of its own.
    with reader(server, readermode=True) as s:
        assert s.getwelcome() == greeting(1), s.getwelcome()
        assert "READER" in s.getcapabilities()
    with e2e.connect(server.port) as c:
        assert c.ask_line("MODE READER") == b"200 Ok"


def test_mode_reader_answers_in_turn_with_what_follows(node, server):
    with e2e.connect(server.port) as c:
        c.send("MODE READER\r\nLIST EXTENSIONS\r\nMODE READER\r\n")
        assert [c.raw_line() for _ in range(3)] == [b"200 Ok", b"501 syntax error", b"200 Ok"]


def test_list_and_list_newsgroups(node, server):
    with reader(server) as s:
        _, groups = s.list()
        by_name = {g.group: g for g in groups}
        assert len(groups) == AREAS
        assert tuple(by_name["RU.TEST"]) == ("RU.TEST", "3", "1", "y")
        assert tuple(by_name["RU.OLD"]) == ("RU.OLD", "3", "1", "y")
        assert tuple(by_name["BULK.0007"]) == ("BULK.0007", "3", "1", "y")
        _, descriptions = s.descriptions("*")
        assert descriptions["RU.TEST"] == "ru.test"
        assert descriptions["HUGE.AREA"] == "huge.area"
        assert len(descriptions) == AREAS


def unfolded_head(head):
    """Head lines with their continuation lines joined to them, as a newsreader reads them."""
    lines = []
    for line in head:
        if line[:1] in (b" ", b"\t") and lines:
            lines[-1] += line
        else:
            lines.append(line)
    return lines


def check_article_one(lines, codec, charset):
    """Article 1 of RU.TEST served in a charset: a head of ASCII lines with the name and the
    subject as encoded words that decode to the stored text, and the body in that charset."""
    head, body = article_head_and_body(lines)
    assert all(line.isascii() for line in head), head
    head = unfolded_head(head)
    name = "Иван Петров"
    assert [line.split(b":")[0] for line in head] == [
        b"Path", b"From", b"X-Comment-To", b"Subject", b"Newsgroups", b"Message-ID", b"Date", b"MIME-Version",
        b"Content-Type", b"Content-Transfer-Encoding", b"Lines"], head
    display, _, address = head[1][len(b"From: "):].decode().partition(" <")
    assert nntplib.decode_header(display) == name, head[1]
    assert address == "Ivan.Petrov@p0.f12.n5020.z2.fidonet.org>", head[1]
    assert head[2] == b"X-Comment-To: All", head[2]
    del head[2]
    assert nntplib.decode_header(head[2][len(b"Subject: "):].decode()) == "Привет всем", head[2]
    assert head[3:5] == [b"Newsgroups: RU.TEST", b"Message-ID: <0001abcd@p0.f12.n5020.z2.fidonet.org>"], head
    assert head[6:] == [b"MIME-Version: 1.0", b"Content-Type: text/plain; charset=" + charset,
                        b"Content-Transfer-Encoding: 8bit", b"Lines: %d" % len(body)], head
    assert head[0].startswith(b"Path: ") and head[0].endswith(b".fidonet.org!not-for-mail"), head[0]
    assert head[5].startswith(b"Date: ") and b" Dec 2023 " in head[5], head[5]
    assert body[:5] == [served(name, codec) + b" wrote to All:", b"", served("Привет, мир!", codec),
                        served(".точка в начале строки", codec), served("Вторая строка", codec)], body
    assert any(line.startswith(b" * Origin: Test node") for line in body), body


def test_group_next_and_article_in_koi8r(node, server):
    with reader(server) as s:
        resp, count, first, last, name = s.group("ru.test")
        assert resp == "211 3 1 3 RU.TEST", resp
        assert (count, first, last, name) == (3, 1, 3, "ru.test")  # nntplib lower-cases the name
        # GROUP makes the first article current.
        resp, info = s.article()
        assert resp == "220 1 <0001abcd@p0.f12.n5020.z2.fidonet.org> article retrieved - head and body follow"
        resp, info = s.article(1)
        assert resp == "220 1 <0001abcd@p0.f12.n5020.z2.fidonet.org> article retrieved - head and body follow"
        check_article_one(info.lines, "koi8_r", b"koi8-r")
        resp, number, message_id = s.next()
        assert (number, message_id) == (2, "<0002abcd@p0.f13.n5020.z2.fidonet.org>"), resp
        assert resp == "223 2 <0002abcd@p0.f13.n5020.z2.fidonet.org> article retrieved - request text separately"
        _, info = s.article()
        assert info.number == 2
        assert b"Hello from the second message." in info.lines
        s.next()
        try:
            s.next()
            raise AssertionError("NEXT after the last article must answer 421")
        except nntplib.NNTPTemporaryError as error:
            assert str(error) == "421 no next article in this group"

        s.group("RU.OLD")
        _, info = s.article(2)
        _, body = article_head_and_body(info.lines)
        assert served("Старая база, письмо 2.") in body, body
        try:
            s.article(4)
            raise AssertionError("ARTICLE past the last article must answer 423")
        except nntplib.NNTPTemporaryError as error:
            assert str(error) == "423 no such article number in this group"


def test_article_dot_doubling_on_the_wire(node, server):
    with e2e.connect(server.port) as c:
        assert c.ask_line("GROUP RU.TEST") == b"211 3 1 3 RU.TEST"
        assert c.ask_line("ARTICLE 1").startswith(b"220 1 ")
        lines = []
        while True:
            line = c.raw_line()
            if line == b".":
                break
            lines.append(line)
        assert b"." + served(".точка в начале строки") in lines, lines


def test_xover_and_xhdr(node, server):
    with reader(server) as s:
        s.group("RU.TEST")
        _, overviews = s.xover(1, 5)
        assert [number for number, _ in overviews] == [1, 2, 3]
        number, fields = overviews[1]
        assert fields["subject"].isascii() and nntplib.decode_header(fields["subject"]) == "Re: Привет всем"
        assert raw(fields["from"]) == b'"John Smith" <John.Smith@p0.f13.n5020.z2.fidonet.org>'
        assert fields["message-id"] == "<0002abcd@p0.f13.n5020.z2.fidonet.org>"
        assert fields["references"] == "<0001abcd@p0.f12.n5020.z2.fidonet.org>"  # the message replied to
        _, article = s.article("2")
        assert fields[":bytes"] == str(sum(len(line) + 2 for line in article.lines))
        assert fields[":lines"] == str(len(article_head_and_body(article.lines)[1]))
        _, subjects = s.xhdr("subject", "1-3")
        assert [(number, nntplib.decode_header(value)) for number, value in subjects] == [
            ("1", "Привет всем"), ("2", "Re: Привет всем"), ("3", "Третье письмо")]
        assert [value for _, value in subjects] == [overview["subject"] for _, overview in overviews]
        _, ids = s.xhdr("MESSAGE-ID", "3")
        assert ids == [("3", "<0003abcd@p0.f1.n5020.z2.fidonet.org>")]
    with e2e.connect(server.port) as c:
        c.ask_line("GROUP RU.OLD")
        assert c.ask_line("XOVER 1-3") == b"224 data follows"
        lines = c.block()
        assert len(lines) == 3
        for number, line in enumerate(lines, 1):
            fields = line.split(b"\t")
            assert len(fields) == 8 and fields[0] == b"%d" % number and fields[7].isdigit(), line
            assert fields[1] == b"Squish %d" % number


DOT_ATOM = rb"[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
MESSAGE_ID = re.compile(rb"<" + DOT_ATOM + rb"@" + DOT_ATOM + rb">")
REQUIRED = {
    b"Path": re.compile(rb"[A-Za-z0-9._-]+(?:![A-Za-z0-9._-]+)*"),
    b"From": re.compile(rb'(?:"(?:[^"\\\x00-\x08\x0a-\x1f\x7f]|\\[ -~\t])*"|=\?[^? ]+\?[BQ]\?[^? ]*\?='
                        rb"(?: =\?[^? ]+\?[BQ]\?[^? ]*\?=)*) <" + DOT_ATOM + rb"@" + DOT_ATOM + rb">"),
    b"Newsgroups": re.compile(rb"[A-Za-z0-9+_-]+(?:\.[A-Za-z0-9+_-]+)*"),
    b"Subject": re.compile(rb".*[^ \t].*"),
    b"Date": re.compile(rb"[1-9][0-9]? (?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} "
                        rb"[0-2][0-9]:[0-5][0-9]:[0-5][0-9] [+-][0-9]{4}"),
    b"Message-ID": MESSAGE_ID,
}


def test_every_article_carries_valid_required_headers(node, server):
    """Every article of the node's bases has the headers RFC 5536 requires, each once and
    valid, as a news server downstream checks them; the Message-IDs of the bases differ."""
    seen = {}
    with e2e.connect(server.port) as c:
        for group in ("RU.TEST", "RU.OLD", "HUGE.AREA", "BIG.AREA", "EDGE.JAM", "EDGE.SQUISH"):
            count = int(c.ask_line("GROUP " + group).split()[1])
            for number in range(1, count + 1):
                status = c.ask_line("HEAD %d" % number)
                assert status.startswith(b"221 "), (group, number, status)
                head = unfolded_head(c.block())
                fields = {}
                for line in head:
                    assert line.isascii(), line
                    name, _, value = line.partition(b": ")
                    fields.setdefault(name, []).append(value)
                for name, form in REQUIRED.items():
                    assert len(fields.get(name, [])) == 1, (group, number, name, head)
                    assert form.fullmatch(fields[name][0]), (group, number, name, fields[name][0])
                for reference in b" ".join(fields.get(b"References", [])).split():
                    assert MESSAGE_ID.fullmatch(reference), (group, number, reference)
                message_id = fields[b"Message-ID"][0]
                # The same MSGID tossed to two areas names one message there; a Message-ID made
                # of content is its area's own, and none stands twice in a group.
                places = seen.setdefault(message_id, [])
                assert all(place[0] != group for place in places), (message_id, places)
                assert not places or b"nomsgid" not in message_id, (message_id, places)
                places.append((group, number))
                # ARTICLE by the Message-ID finds the same article.
                assert c.ask_line("STAT " + message_id.decode()) == b"223 %d " % number + message_id + \
                    b" article retrieved - request text separately", message_id
    with reader(server) as s:
        s.group("EDGE.JAM")
        _, overviews = s.over((1, 4))
        assert [overview["subject"] for _, overview in overviews][:3] == ["(no subject)"] * 3
        _, head = s.head(4)
        date = [line for line in head.lines if line.startswith(b"Date: ")]
        assert date == [b"Date: 20 Dec 2023 09:00:03 -0500"], date
        assert head.lines[2] == b"X-Comment-To: All", head.lines
        _, head = s.head(3)
        assert head.lines[2].startswith(b"X-Comment-To: =?koi8-r?B?"), head.lines
        # A NEWNEWS mirror sees every one of them, those without MSGID included.
        _, ids = s.newnews("EDGE.JAM", datetime.datetime(2000, 1, 1))
        assert len(set(ids)) == 4, ids


def test_reader_commands_through_nntplib(node, server):
    """nntplib's head, body, stat, last, over, xhdr and article by Message-ID, and the thread
    its References make."""
    parent_id = "<0001abcd@p0.f12.n5020.z2.fidonet.org>"
    with reader(server) as s:
        caps = s.getcapabilities()
        assert "READER" in caps and "OVER" in caps and "HDR" in caps, caps
        s.group("RU.TEST")
        _, whole = s.article("2")
        _, head = s.head("2")
        _, body = s.body("2")
        head_lines, body_lines = article_head_and_body(whole.lines)
        assert head.lines == head_lines and body.lines == body_lines
        assert b"References: " + parent_id.encode() in head.lines, head.lines
        assert any(line.startswith(b"Path: ") for line in head.lines), head.lines
        # By Message-ID, from another group too: the number is 0 outside the selected group.
        _, number, message_id = s.stat(parent_id)
        assert (number, message_id) == (1, parent_id)
        _, by_id = s.article(parent_id)
        assert by_id.number == 1 and by_id.message_id == parent_id
        s.group("RU.OLD")
        _, elsewhere = s.head(parent_id)
        assert elsewhere.number == 0 and elsewhere.message_id == parent_id
        try:
            s.stat("<no-such@example.org>")
            raise AssertionError("an unknown Message-ID was found")
        except nntplib.NNTPTemporaryError as err:
            assert str(err).startswith("430"), err
        # LAST and NEXT move the current article; STAT without a number shows it.
        s.group("RU.TEST")
        s.stat("3")
        assert s.last()[1] == 2
        assert s.stat()[1] == 2
        # OVER and XHDR agree with the article.
        _, overviews = s.over((1, None))
        by_number = dict(overviews)
        assert by_number[2]["references"] == parent_id
        assert by_number[2][":bytes"] == str(sum(len(line) + 2 for line in whole.lines))
        assert by_number[2][":lines"] == str(len(body_lines))
        _, ids = s.xhdr("message-id", parent_id)
        assert ids == [("0", parent_id)], ids


def test_quit(node, server):
    s = reader(server)
    assert s.quit() == "205 bored. bye!"
    with e2e.connect(server.port) as c:
        assert c.ask_line("QUIT") == b"205 bored. bye!"
        assert c.at_eof()


def test_eight_connections_and_a_ninth(node, server):
    clients = []
    try:
        for slot in range(1, 9):
            clients.append(e2e.NewsReader(server.port))
            welcome = clients[-1].raw_line()
            assert welcome == greeting(slot).encode(), welcome
        with e2e.NewsReader(server.port) as ninth:
            assert ninth.raw_line() == b"400 too many connections, try again later"
            assert ninth.at_eof()
        clients[2].close()

        # Once the server has seen the third connection end, its slot serves the next one.
        def third_slot_free():
            with e2e.NewsReader(server.port) as c:
                welcome = c.raw_line()
                if welcome.startswith(b"400 "):
                    return False
                assert welcome == greeting(3).encode(), welcome
                return True
        e2e.wait_until(third_slot_free, what="slot 3 to be free again")
    finally:
        for c in clients:
            c.close()


def test_peer_leaving_in_the_middle_of_long_replies(node, server):
    replies = [
        ["LIST"],
        ["LIST NEWSGROUPS"],
        ["GROUP BIG.AREA", "XOVER 1-%d" % BIG_COUNT],
        ["GROUP BIG.AREA", "XHDR SUBJECT 1-%d" % BIG_COUNT],
        ["GROUP HUGE.AREA", "ARTICLE 1"],
    ]
    for commands in replies:
        for _ in range(2):
            c = e2e.connect(server.port)
            for command in commands:
                c.ask_line(command)
            c.reset()
    assert server.alive()
    with e2e.NewsReader(server.port) as c:
        assert c.raw_line() == greeting(1).encode()
        assert c.ask_line("LIST") == b"215 list of newsgroups follows"
        assert len(c.block()) == AREAS
        c.ask_line("GROUP BIG.AREA")
        assert c.ask_line("XOVER 1-%d" % BIG_COUNT) == b"224 data follows"
        assert len(c.block()) == BIG_COUNT


def test_sighup_restarts_with_reloaded_settings(node, server):
    idle = e2e.connect(server.port)
    cut = e2e.NewsReader(server.port, rcvbuf=4096)
    # A huge article whose reader stops reading once it is well into the body: the server is
    # still sending it when the restart closes the listener.
    cut.send(b"GROUP HUGE.AREA\r\nARTICLE 1\r\n")
    received = 0
    while received < 200000:
        chunk = cut.sock.recv(65536)
        assert chunk, "the server closed the huge article's connection"
        received += len(chunk)
    node.write_settings(Encoding="WIN")
    server.signal(signal.SIGHUP)
    assert idle.at_eof()
    idle.close()
    server.wait_serving(2)
    with reader(server) as s:
        assert s.getwelcome() == greeting(1)
        s.group("RU.TEST")
        _, info = s.article(1)
        check_article_one(info.lines, "cp1251", b"Windows-1251")
    # The restart cut the huge article short.
    while True:
        chunk = cut.sock.recv(1 << 20)
        if not chunk:
            break
        received += len(chunk)
    cut.close()
    assert received < HUGE_LINES * 90, "the whole huge article went out (%d bytes)" % received
    node.write_settings(Encoding="UTF8")
    server.signal(signal.SIGHUP)
    server.wait_serving(3)
    with reader(server) as s:
        s.group("RU.TEST")
        _, info = s.article(1)
        check_article_one(info.lines, "utf-8", b"utf-8")
    node.write_settings(Encoding="KOI")
    server.signal(signal.SIGHUP)
    server.wait_serving(4)


# Tests that need a server of their own.

def test_refused_peer(node):
    with e2e.Dravd(node, AllowAddrMask="10.*") as refusing:
        with e2e.NewsReader(refusing.port) as c:
            welcome = c.raw_line()
            assert welcome == greeting(1, post=False).encode(), welcome
            assert c.raw_line() == b"550 You are not allowed to use this server. Bye!"
            assert c.at_eof()
        refusing.signal(signal.SIGINT)
        assert refusing.wait_exit() == 0
    node.write_settings(AllowAddrMask="*")


def test_busy_port_ends_with_the_reason(node):
    with socket.socket(socket.AF_INET6 if socket.has_ipv6 else socket.AF_INET, socket.SOCK_STREAM) as holder:
        holder.bind(("::" if socket.has_ipv6 else "0.0.0.0", 0))
        holder.listen(1)
        port = holder.getsockname()[1]
        busy = e2e.start_dravd(node, port)
        status = busy.wait_exit()
        assert status != 0, status
        assert str(port) in busy.stderr() and "in use" in busy.stderr(), busy.stderr()


def main():
    results = e2e.Results()
    with e2e.Node() as node:
        settings = write_node(node)
        # The eight connections of one test all come from 127.0.0.1.
        with e2e.Dravd(node, ConnectionsPerAddress=0, **settings) as server:
            results.run([
                test_greeting_and_mode_reader,
                test_mode_reader_answers_in_turn_with_what_follows,
                test_list_and_list_newsgroups,
                test_group_next_and_article_in_koi8r,
                test_article_dot_doubling_on_the_wire,
                test_xover_and_xhdr,
                test_every_article_carries_valid_required_headers,
                test_reader_commands_through_nntplib,
                test_quit,
                test_eight_connections_and_a_ninth,
                test_peer_leaving_in_the_middle_of_long_replies,
                test_sighup_restarts_with_reloaded_settings,
            ], node, server)
            status = server.stop()
            results.record("dravd_ends_cleanly_on_sigterm", status == 0,
                           "exit status %s: %s" % (status, server.stderr()))
        results.run([test_refused_peer, test_busy_port_ends_with_the_reason], node)
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
