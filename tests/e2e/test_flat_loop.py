# The flat event loop over a real dravd: peers that half-close still get every reply in
# order and then the close, and a peer that stops reading holds up only itself.
import os
import socket
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import drav_e2e as e2e  # noqa: E402

GROUP = "FLAT.TEST"
MESSAGES = 2500


def make_node(node):
    base = node.path("bases", "flat")
    os.makedirs(os.path.dirname(base))
    node.tool("mkbase", "jam", base, "--generate", MESSAGES, "--seed", 7)
    inbound = node.path("inbound")
    os.makedirs(inbound)
    with open(node.path("areas.bbs"), "wb") as f:
        f.write(("2:5020/1042 Flat loop node\r\n!%s %s\r\n" % (base, GROUP)).encode())
    node.write_settings(AreasBbsPath=node.path("areas.bbs"), WorkPath=node.dir + "/", MailerInbound=inbound + "/",
                        FidoAddress="2:5020/1042", PktAddress="2:5020/1042.1", AllowAddrMask="*",
                        DenyAddrMask="", PostAddrMask="127.0.0.1", UseFQDN=False, PostFlag="")


def replies(reader, commands, multi=(215, 220, 221, 224)):
    """The reply codes of the commands, in order, each multi-line reply read to its end."""
    codes = []
    for command in commands:
        code, _ = reader.status()
        if code in multi:
            reader.block()
        codes.append((command.split()[0], code))
    return codes


def half_closed(port, data, before_greeting):
    """Sends the commands and shuts the sending side, before or after reading the greeting."""
    reader = e2e.NewsReader(port)
    if not before_greeting:
        reader.greet()
    reader.send(data)
    reader.sock.shutdown(socket.SHUT_WR)
    if before_greeting:
        reader.greet()
    return reader


def test_half_close_gets_every_reply_then_the_close(node, server):
    commands = ["GROUP " + GROUP, "XOVER 1-200", "QUIT"]
    data = "".join(c + "\r\n" for c in commands)
    for before in (True, False):
        for _ in range(20):
            with half_closed(server.port, data, before) as reader:
                assert replies(reader, commands) == [("GROUP", 211), ("XOVER", 224), ("QUIT", 205)]
                assert reader.at_eof()
    # Without QUIT: the commands are answered, then the server closes.
    with half_closed(server.port, "GROUP %s\r\nHELLO\r\nLIST\r\n" % GROUP, False) as reader:
        assert [c for _, c in replies(reader, ["GROUP", "HELLO", "LIST"])] == [211, 500, 215]
        assert reader.at_eof()


def test_pipelined_articles_then_half_close(node, server):
    commands = ["GROUP " + GROUP] + ["ARTICLE %d" % n for n in range(1, 301)]
    with half_closed(server.port, "".join(c + "\r\n" for c in commands), False) as reader:
        codes = replies(reader, commands)
        assert codes == [("GROUP", 211)] + [("ARTICLE", 220)] * 300
        assert reader.at_eof()


def test_posted_article_then_half_close(node, server):
    article = ("From: Olga <olga@example.org>\r\nNewsgroups: %s\r\nSubject: half-close\r\n\r\n"
               "Posted, then the sending side shut.\r\n.\r\n" % GROUP)
    inbound = node.path("inbound")
    before = set(os.listdir(inbound))
    with half_closed(server.port, "POST\r\n" + article, False) as reader:
        assert reader.status()[0] == 340
        reply = reader.status()
        assert reply == (240, b"article successfully received"), reply
        assert reader.at_eof()
    assert len([n for n in os.listdir(inbound) if n not in before and n.endswith(".pkt")]) == 1


def test_a_peer_that_stops_reading_holds_up_only_itself(node, server):
    stalled = e2e.NewsReader(server.port, rcvbuf=4096)
    stalled.greet()
    stalled.command("GROUP " + GROUP)
    assert stalled.status()[0] == 211
    stalled.send("XOVER 1-2000\r\n" * 20)
    # The stalled peer's output fills; meanwhile another reader's 300 pipelined XOVERs all come.
    with e2e.connect(server.port) as other:
        assert other.ask("GROUP " + GROUP)[0] == 211
        other.send("XOVER 1-2000\r\n" * 300)
        for _ in range(300):
            code, _ = other.status()
            assert code == 224
            assert len(other.block()) == 2000
    # It was held, not dropped: once it reads, all of its replies arrive whole.
    for _ in range(20):
        assert stalled.status()[0] == 224
        assert len(stalled.block()) == 2000
    stalled.close()


def main():
    results = e2e.Results()
    with e2e.Node() as node:
        make_node(node)
        with e2e.Dravd(node) as server:
            results.run([test_half_close_gets_every_reply_then_the_close, test_pipelined_articles_then_half_close,
                         test_posted_article_then_half_close, test_a_peer_that_stops_reading_holds_up_only_itself],
                        node, server)
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
