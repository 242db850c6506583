// Fuzz target for the service core: arbitrary byte streams, split at arbitrary points and mixed
// with closes, half-closes, stalled and partial sends and timers, fed into the service core over fixture bases.
// Every reply stream must keep its framing; POST and fed articles are written into a real
// inbound (and the work file and the feed history into WorkPath, as the service does).
//
// Input: one byte of options, then records of a control byte, a 16-bit little-endian length
// (cut to 4096) and that many bytes (fewer at the end of the input).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/area_list.h"
#include "nntp/slots.h"
#include "nntp/connection_events.h"
#include "nntp/session.h"
#include "tools/fixtures/MemoryTransport.h"
#include "tools/fixtures/AreasBbsWriter.h"
#include "tools/fixtures/FixtureFiles.h"
#include "tools/fixtures/FixtureMessage.h"
#include "tools/fixtures/JamWriter.h"
#include "tools/fixtures/SquishWriter.h"
#include "core/settings.h"

namespace {

using drav::SlotTable;
using drav::SocketId;
using drav::fixtures::FixtureMessage;
using drav::fixtures::MemoryTransport;

// Messages whose stored texts try to break the framing of the replies that carry them.
std::vector<FixtureMessage> HostileMessages() {
  std::vector<FixtureMessage> messages(4);
  messages[0].Subject = "cr\rlf\ntab\there";
  messages[0].From = "Name\twith\r\nbreaks";
  messages[0].Body = {".", "..", ". x", "\t.", "line\nwith lf"};
  messages[1].Subject = ".";
  messages[1].Body = {".\r.", "211 0 0 0 FAKE"};
  messages[2].Subject = std::string(3000, 'x');
  messages[2].Body = {std::string(5000, 'y')};
  messages[3].Subject = "";
  messages[3].MsgId = "2:5020/1 0badf00d";
  messages[3].Body = {"."};
  for (FixtureMessage& m : messages) m.Origin = "hostile (2:5020/1)";
  return messages;
}

struct Node {
  drav::fixtures::TempDir dir;
  std::string inbound;
  std::string missingInbound;

  Node() {
    const std::string bases = dir.File("bases");
    drav::fixtures::MakeDirectories(bases);
    inbound = dir.File("inbound") + "/";
    missingInbound = dir.File("no-inbound") + "/";
    drav::fixtures::MakeDirectories(inbound);
    const auto generated = drav::fixtures::GenerateMessages(16, 6);
    drav::fixtures::WriteJamBase(bases + "/Jam", generated);
    drav::fixtures::WriteSquishBase(bases + "/Squish", generated);
    drav::fixtures::WriteJamBase(bases + "/HostileJam", HostileMessages());
    drav::fixtures::WriteSquishBase(bases + "/HostileSquish", HostileMessages());
    drav::fixtures::WriteJamBase(bases + "/Empty", {});
    drav::fixtures::WriteAreasBbs(dir.File("areas.bbs"),
                                  {{'!', bases + "/Jam", "FUZZ.JAM", ""},
                                   {'$', bases + "/Squish", "FUZZ.SQUISH", ""},
                                   {'!', bases + "/HostileJam", "HOSTILE.JAM", ""},
                                   {'$', bases + "/HostileSquish", "HOSTILE.SQUISH", ""},
                                   {'!', bases + "/Empty", "FUZZ.EMPTY", ""}});
  }

  // The service state an input's first byte chooses: settings and the node's areas.
  drav::ServiceState Configure(std::uint8_t options) const {
    drav::ServiceState state;
    drav::SettingsRecord& settings = state.settings;
    settings.AreasBbsPath = dir.File("areas.bbs");
    settings.WorkPath = dir.Path() + "/";
    settings.MailerInbound = (options & 8) ? missingInbound : inbound;
    settings.Encoding = (options & 1) ? drav::ArticleEncoding::Win1251 : drav::ArticleEncoding::Koi8R;
    settings.PostAddrMask = (options & 2) ? "*" : "nobody";
    settings.UseFQDN = (options & 4) != 0;
    settings.DenyAddrMask = (options & 16) ? "127.*" : "";
    settings.PostFlag = (options & 32) ? dir.File("flag.txt") : "";
    // Where posting is open, so is feeding, with the gate's address for the packets.
    if (options & 2) {
      settings.FeedPeers = "*";
      settings.FidoAddress = settings.PktAddress = "2:5020/1";
    }
    // Every connection comes from one address: all eight slots are for it, then the refusal.
    settings.ConnectionsPerAddress = 0;
    state.areas = std::make_shared<const drav::AreaList>(drav::LoadAreaList(settings.AreasBbsPath));
    return state;
  }

  void EmptyInbound() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(inbound, error)) {
      std::filesystem::remove(entry.path(), error);
    }
  }
};

// The replies on one connection as the peer reads them: reply lines, and after the codes of
// multi-line replies lines up to "." with every leading dot doubled. A stream cut off by a
// close may end in the middle of a line or of a multi-line reply.
bool FramingHolds(std::string_view out) {
  bool inBlock = false;
  while (!out.empty()) {
    const std::size_t end = out.find("\r\n");
    if (end == std::string_view::npos) return out.find('\n') == std::string_view::npos;
    const std::string_view line = out.substr(0, end);
    out.remove_prefix(end + 2);
    if (line.find('\r') != std::string_view::npos || line.find('\n') != std::string_view::npos) return false;
    if (inBlock) {
      if (line == ".") inBlock = false;
      else if (!line.empty() && line[0] == '.' && (line.size() < 2 || line[1] != '.')) return false;
      continue;
    }
    if (line.size() < 4 || line[0] < '1' || line[0] > '5' || line[1] < '0' || line[1] > '9' ||
        line[2] < '0' || line[2] > '9' || line[3] != ' ') {
      return false;
    }
    const std::string_view code = line.substr(0, 3);
    // The multi-line replies; GROUP's 211 is one line, LISTGROUP's says its list follows.
    static constexpr std::string_view blocks[] = {"100", "101", "215", "220", "221", "222",
                                                  "224", "225", "230", "231"};
    inBlock = std::find(std::begin(blocks), std::end(blocks), code) != std::end(blocks) ||
              (code == "211" && line.ends_with(" list follows"));
  }
  return true;
}

class Session {
 public:
  Session(std::uint8_t options, drav::ServiceState state) : options_(options) {
    drav::InitSlotTable(slots_);
    slots_.shared = std::move(state);
  }

  void Run(std::string_view data) {
    Connect();
    while (data.size() >= 3) {
      const std::uint8_t control = static_cast<std::uint8_t>(data[0]);
      std::size_t length = static_cast<std::uint8_t>(data[1]) | (static_cast<std::uint8_t>(data[2]) << 8);
      length = std::min<std::size_t>({length, 4096, data.size() - 3});
      const std::string_view bytes = data.substr(3, length);
      data.remove_prefix(3 + length);
      Apply(control, bytes);
    }
    // The peers read everything at last: every reply completes.
    for (const SocketId socket : sockets_) {
      fake_.Peer(socket).sendLimit = static_cast<std::size_t>(-1);
      fake_.Drain(slots_, socket);
    }
    fake_.RunTimers();
    for (const SocketId socket : sockets_) {
      const std::string& out = fake_.Peer(socket).output;
      if (!FramingHolds(out)) __builtin_trap();
      if (Refused() && !OnlyRefusal(out)) __builtin_trap();
    }
    for (const drav::Session& slot : slots_) {
      if (slot.Busy) __builtin_trap();
    }
  }

 private:
  void Connect() {
    const char* address = (options_ & 64) ? "10.0.0.7" : "127.0.0.1";
    const char* host = (options_ & 128) ? "localhost" : address;
    sockets_.push_back(fake_.Accept(slots_, address, host));
  }

  SocketId Current() const { return sockets_.back(); }

  // The deny mask "127.*" matches the key of every connection: the dotted address, or with
  // UseFQDN the host name when that is the address too.
  bool Refused() const {
    const bool loopback = (options_ & 64) == 0;
    const bool keyIsAddress = (options_ & 4) == 0 || (options_ & 128) == 0;
    return (options_ & 16) && loopback && keyIsAddress;
  }

  // A refused peer gets the greeting without the post right, the refusal, and nothing else:
  // nothing it sends reaches a command handler.
  static bool OnlyRefusal(std::string_view out) {
    static constexpr std::string_view refusal = "550 You are not allowed to use this server. Bye!\r\n";
    const std::size_t end = out.find("\r\n");
    return out.substr(0, 4) == "201 " && end != std::string_view::npos && out.substr(end + 2) == refusal;
  }

  void Apply(std::uint8_t control, std::string_view bytes) {
    switch (control % 16) {
      case 10:
        fake_.ArriveByteByByte(slots_, Current(), bytes.substr(0, 256));
        break;
      case 11:
        fake_.Feed(Current(), bytes);
        break;
      case 12: {
        MemoryTransport::Connection& peer = fake_.Peer(Current());
        peer.sendLimit = 1 + (control >> 4) * 97;
        if (control >> 6) fake_.Stall(Current());
        fake_.Arrive(slots_, Current(), bytes);
        break;
      }
      case 13:
        // While a reply waits: the peer reads, ends its input, or stops reading.
        switch ((control >> 4) % 4) {
          case 0:
            fake_.Drain(slots_, Current());
            break;
          case 1:
            fake_.EndInput(slots_, Current());
            break;
          case 2:
            fake_.Stall(Current());
            break;
          default:
            fake_.Drain(slots_, Current());
            fake_.Arrive(slots_, Current(), bytes);
            break;
        }
        break;
      case 14:
        Close(Current());
        if (sockets_.size() < 12) Connect();
        break;
      case 15:
        fake_.RunTimersFor(1000);
        if (!bytes.empty()) fake_.Arrive(slots_, Current(), bytes);
        break;
      default:
        fake_.Arrive(slots_, Current(), bytes);
        break;
    }
  }

  void Close(SocketId socket) {
    fake_.Peer(socket).closedByServer = true;
    drav::PeerClosed(slots_, socket);
  }

  std::uint8_t options_;
  MemoryTransport fake_;
  SlotTable slots_;
  std::vector<SocketId> sockets_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Node node;
  if (size == 0) return 0;
  Session session(data[0], node.Configure(data[0]));
  session.Run(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  node.EmptyInbound();
  return 0;
}
