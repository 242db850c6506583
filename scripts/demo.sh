#!/usr/bin/env bash
# Installs what is missing, builds DRAV, writes the demo data set into demo/ and starts
# dravd on port 1119 with its settings in demo/config (Ctrl-C ends it).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh" build
demo="$top/demo"
"$top/build/tools/mkdemo" "$demo"
export XDG_CONFIG_HOME="$demo/config"
mkdir -p "$XDG_CONFIG_HOME/Holmvik" "$demo/inbound"
cat > "$XDG_CONFIG_HOME/Holmvik/NNTPserver.conf" <<CONF
[config]
AreasBbsPath=$demo/areas.bbs
WorkPath=$demo/
MailerInbound=$demo/inbound/
Port=1119
FidoAddress=2:5020/9999
CONF
cd "$demo"
cat <<TEXT
DRAV serves the demo areas on port 1119 (settings: $XDG_CONFIG_HOME/Holmvik/NNTPserver.conf).
Point a newsreader at the news server 127.0.0.1, port 1119, for example:
  tin -g 127.0.0.1 -p 1119
  python3 -c "import nntplib; s = nntplib.NNTP('127.0.0.1', 1119); print(s.list()[1])"
Ctrl-C ends the server.
TEXT
exec "$top/build/bin/dravd"
