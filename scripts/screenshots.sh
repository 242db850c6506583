#!/usr/bin/env bash
# Writes screenshots of the desktop program's windows into docs/: builds DRAV, writes the
# demo data, starts the windows under Xvfb on it while a newsreader (python3's nntplib)
# reads a group through them, so the main window shows the connection's lamp and grid, and
# while the demo areas are fed to a fake news server, so the feeds window shows a peer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh" build

work=$(mktemp -d)
reader=""
peer=""
cleanup() {
  if [ -n "$reader" ]; then kill "$reader" 2>/dev/null || true; fi
  if [ -n "$peer" ]; then kill "$peer" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$top/build/tools/mkdemo" "$work/demo" >/dev/null
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
peer_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# The fake news server the demo areas are fed to, until the screenshots are taken.
python3 - "$top/tests/e2e" "$peer_port" "$work/done" <<'PY' &
import os, sys, time
sys.path.insert(0, sys.argv[1])
from fake_news_peer import FakeNewsPeer
with FakeNewsPeer(port=int(sys.argv[2])):
    deadline = time.time() + 60
    while not os.path.exists(sys.argv[3]) and time.time() < deadline:
        time.sleep(0.2)
PY
peer=$!
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/Holmvik" "$work/demo/inbound"
cat > "$XDG_CONFIG_HOME/Holmvik/NNTPserver.conf" <<CONF
[config]
AreasBbsPath=$work/demo/areas.bbs
WorkPath=$work/demo/
MailerInbound=$work/demo/inbound/
Port=$port
FeedTo=127.0.0.1:$peer_port
FeedScanSeconds=1
CONF

# The newsreader: connects once the windows listen, reads an article of RU.FIDO, and holds
# the connection while the screenshots are taken.
python3 -W ignore::DeprecationWarning - "$port" "$work/done" <<'PY' &
import nntplib, os, sys, time
port, done = int(sys.argv[1]), sys.argv[2]
deadline = time.time() + 60
while True:
    try:
        reader = nntplib.NNTP("127.0.0.1", port)
        break
    except OSError:
        if time.time() > deadline:
            sys.exit("screenshots: the windows never listened")
        time.sleep(0.2)
reader.group("RU.FIDO")
reader.article("1")
while not os.path.exists(done) and time.time() < deadline:
    time.sleep(0.2)
try:
    reader.quit()
except (EOFError, OSError):
    pass  # the windows have ended, and the connection with them
PY
reader=$!

mkdir -p "$top/docs"
(cd "$work/demo" && xvfb-run -a -s "-screen 0 1024x768x24" "$top/build/bin/dravshots" "$top/docs")
touch "$work/done"
wait "$reader"
reader=""
wait "$peer"
peer=""
echo "Screenshots written to $top/docs:"
ls "$top/docs"/*.png
