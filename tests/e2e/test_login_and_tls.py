# Log-in, TLS and the idle time-out over a real dravd: implicit TLS and STARTTLS through
# python3's ssl and openssl s_client with a certificate made here, TLS 1.2 and later only,
# AUTHINFO over TLS, commands pipelined after STARTTLS, a long reply to a half-closed TLS
# peer, quiet peers timed out, and the start refused with a certificate that cannot serve.
import os
import socket
import ssl
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import drav_e2e as e2e  # noqa: E402

GROUP = "TLS.TEST"
MESSAGES = 2500
PASSWORD = "secret word"


def run(*command, input=b""):
    done = subprocess.run(command, input=input, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=e2e.DEADLINE)
    return done.returncode, done.stdout, done.stderr


def make_certificate(node, name, common_name="localhost"):
    certificate, key = node.path(name + ".crt"), node.path(name + ".key")
    status, _, err = run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                         "-nodes", "-subj", "/CN=" + common_name, "-addext", "subjectAltName=DNS:" + common_name,
                         "-days", "2", "-keyout", key, "-out", certificate)
    assert status == 0, err
    return certificate, key


def make_node(node):
    base = node.path("bases", "tls")
    os.makedirs(os.path.dirname(base))
    node.tool("mkbase", "jam", base, "--generate", MESSAGES, "--seed", 11)
    inbound = node.path("inbound")
    os.makedirs(inbound)
    with open(node.path("areas.bbs"), "wb") as f:
        f.write(("2:5020/1042 TLS node\r\n!%s %s\r\n" % (base, GROUP)).encode())
    status, hashed, err = run("openssl", "passwd", "-6", "-stdin", input=PASSWORD.encode() + b"\n")
    assert status == 0, err
    users = node.path("users")
    with open(users, "wb") as f:
        f.write(b"olga:" + hashed)
    os.chmod(users, 0o600)
    certificate, key = make_certificate(node, "server")
    node.write_settings(AreasBbsPath=node.path("areas.bbs"), WorkPath=node.dir + "/", MailerInbound=inbound + "/",
                        FidoAddress="2:5020/1042", PktAddress="2:5020/1042.1", PostAddrMask="nobody",
                        UseFQDN=False, UsersFile=users, TlsCertificate=certificate, TlsKey=key)
    return certificate


def client_context(certificate, version=None):
    context = ssl.create_default_context(cafile=certificate)
    if version is not None:
        context.minimum_version = context.maximum_version = version
    return context


def log_in(reader):
    assert reader.ask("AUTHINFO USER olga")[:2] == (381, b"password required")
    assert reader.ask("AUTHINFO PASS " + PASSWORD)[:2] == (281, b"authentication accepted")


def test_implicit_tls_log_in_and_post(node, server, tls_port, certificate):
    article = ("From: Olga <olga@example.org>\r\nNewsgroups: %s\r\nSubject: over TLS\r\n\r\n"
               "Posted by a reader that logged in.\r\n.\r\n" % GROUP)
    with e2e.connect(tls_port, tls=client_context(certificate)) as reader:
        assert reader.greeting[0] == 201, reader.greeting
        assert reader.ask("POST")[0] == 440
        log_in(reader)
        assert reader.ask("POST")[0] == 340
        reader.send(article)
        assert reader.status()[0] == 240
        assert reader.ask("QUIT")[0] == 205
        assert reader.at_eof()
    assert len([name for name in os.listdir(node.path("inbound")) if name.endswith(".pkt")]) == 1
    lines = e2e.log_lines(server.stderr())
    assert any(line.startswith("dravd: connection accepted: ") and line.endswith("127.0.0.1), TLS")
               for line in lines), lines
    assert any(line.startswith("dravd: authenticated: slot ") and line.endswith(", user olga") for line in lines), lines
    assert PASSWORD not in server.stderr() and "$6$" not in server.stderr()


def test_only_tls_1_2_and_later(node, server, tls_port, certificate):
    for version, name in ((ssl.TLSVersion.TLSv1_2, "TLSv1.2"), (ssl.TLSVersion.TLSv1_3, "TLSv1.3")):
        with e2e.connect(tls_port, tls=client_context(certificate, version)) as reader:
            assert reader.sock.version() == name
    old = client_context(certificate, ssl.TLSVersion.TLSv1_1)
    old.set_ciphers("DEFAULT:@SECLEVEL=0")
    try:
        e2e.NewsReader(tls_port, tls=old).close()
    except ssl.SSLError as err:
        assert "PROTOCOL_VERSION" in str(err), err  # the server's alert, not the client's refusal
    else:
        raise AssertionError("a TLS 1.1 handshake succeeded")


def test_starttls_then_log_in(node, server, tls_port, certificate):
    with e2e.connect(server.port) as reader:
        # STARTTLS is offered before TLS and not after it; AUTHINFO USER from loopback both times.
        capabilities = reader.ask("CAPABILITIES", (101,))[2]
        assert b"STARTTLS" in capabilities and b"AUTHINFO USER" in capabilities, capabilities
        assert reader.ask("STARTTLS")[:2] == (382, b"continue with TLS negotiation")
        reader.start_tls(client_context(certificate))
        capabilities = reader.ask("CAPABILITIES", (101,))[2]
        assert b"STARTTLS" not in capabilities and b"AUTHINFO USER" in capabilities, capabilities
        assert reader.ask("STARTTLS")[0] == 502
        log_in(reader)
        assert reader.ask("GROUP " + GROUP)[0] == 211


def test_commands_pipelined_after_starttls_never_run(node, server, tls_port, certificate):
    with e2e.connect(server.port) as reader:
        reader.send("STARTTLS\r\nAUTHINFO USER olga\r\nQUIT\r\n")
        assert reader.status()[0] == 382
        reader.start_tls(client_context(certificate))
        # Neither the USER nor the QUIT sent with STARTTLS was taken.
        assert reader.ask("AUTHINFO PASS " + PASSWORD)[0] == 482
        assert reader.ask("QUIT")[0] == 205


def test_openssl_s_client_on_both_ports(node, server, tls_port, certificate):
    for port, options in ((tls_port, []), (server.port, ["-starttls", "nntp"])):
        status, out, err = run("openssl", "s_client", "-connect", "127.0.0.1:%d" % port, "-CAfile", certificate,
                               "-verify_return_error", "-verify_hostname", "localhost", "-quiet", *options,
                               input=b"GROUP %s\r\nQUIT\r\n" % GROUP.encode())
        assert status == 0, (options, out, err)
        assert b"211 %d 1 %d %s\r\n205 " % (MESSAGES, MESSAGES, GROUP.encode()) in out, (options, out)
        assert out.endswith(b"205 bored. bye!\r\n"), (options, out)


def test_long_reply_to_a_half_closed_tls_peer(node, server, tls_port, certificate):
    xover = "XOVER 1-%d\r\n" % MESSAGES
    with e2e.connect(server.port) as plain:
        plain.send("GROUP %s\r\n%s" % (GROUP, xover))
        assert plain.status()[0] == 211
        expected = (plain.status(), plain.block())
    # Far more than the output bounds, to a reader whose receive buffer is small.
    with e2e.connect(tls_port, tls=client_context(certificate), rcvbuf=4096) as reader:
        reader.send("GROUP %s\r\n%s" % (GROUP, xover * 8))
        # The end of input without a close alert, as a peer that shuts its sending side.
        socket.socket.shutdown(reader.sock, socket.SHUT_WR)
        assert reader.status()[0] == 211
        for _ in range(8):
            assert (reader.status(), reader.block()) == expected
        assert reader.at_eof()


def test_quiet_peers_are_timed_out():
    with e2e.Node() as node:
        make_node(node)
        tls_port = e2e.free_port()
        with e2e.Dravd(node, TlsPort=tls_port, IdleTimeout=1, PostAddrMask="127.0.0.1") as server:
            with e2e.connect(server.port) as quiet, e2e.NewsReader(tls_port) as no_handshake:
                assert quiet.status() == (400, b"idle timeout")
                assert quiet.at_eof()
                assert no_handshake.at_eof()
            # An article after POST must end within the time-out of its POST.
            with e2e.connect(server.port) as poster:
                assert poster.ask("POST")[0] == 340
                poster.send("Newsgroups: %s\r\nSubject: never ends\r\n\r\n" % GROUP)
                assert poster.status() == (400, b"idle timeout")
                assert poster.at_eof()
            assert server.stop() == 0
            lines = e2e.log_lines(server.stderr())
        assert os.listdir(node.path("inbound")) == [] and not os.path.exists(node.path("post.msg"))
    assert len([line for line in lines if line.startswith("dravd: connection closed: slot ")
                and line.endswith(": idle timeout")]) == 3, lines
    assert len([line for line in lines if line.startswith("dravd: post refused: slot ")
                and line.endswith(": idle timeout")]) == 1, lines


def test_a_certificate_that_cannot_serve_stops_dravd():
    with e2e.Node() as node:
        make_node(node)
        wrong = node.path("wrong.pem")
        with open(wrong, "w") as f:
            f.write("no PEM here\n")
        server = e2e.start_dravd(node, e2e.free_port(), TlsPort=e2e.free_port(), TlsCertificate=wrong)
        assert server.wait_exit() == 1
        assert ("dravd: cannot load TLS certificate %s: no start line" % wrong) in server.stderr(), server.stderr()
        assert "serving" not in server.stdout()


def main():
    results = e2e.Results()
    with e2e.Node() as node:
        certificate = make_node(node)
        tls_port = e2e.free_port()
        with e2e.Dravd(node, TlsPort=tls_port) as server:
            results.run([test_implicit_tls_log_in_and_post, test_only_tls_1_2_and_later, test_starttls_then_log_in,
                         test_commands_pipelined_after_starttls_never_run, test_openssl_s_client_on_both_ports,
                         test_long_reply_to_a_half_closed_tls_peer], node, server, tls_port, certificate)
    results.run([test_quiet_peers_are_timed_out, test_a_certificate_that_cannot_serve_stops_dravd])
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
