// The slot table's lifecycle: building and freeing slots, closing a connection, and the
// access check and greeting of a newly accepted peer.
#include "nntp/slots.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/date_time.h"
#include "core/event_log.h"
#include "core/settings.h"
#include "core/text_fields.h"
#include "core/version.h"
#include "core/wildmat.h"
#include "nntp/line_io.h"
#include "nntp/group_rights.h"
#include "nntp/session.h"

namespace drav {

namespace {

// The peer as the log names it: its address, and its host name when it has one of its own.
std::string PeerText(const Session& slot) {
  if (slot.PeerHost.empty() || slot.PeerHost == slot.PeerIP) return slot.PeerIP;
  return slot.PeerHost + " (" + slot.PeerIP + ")";
}

// True when one of the ";"-separated masks matches the key; an empty list matches nothing.
bool AnyMaskMatches(const std::string& masks, const std::string& key) {
  const CharSet separator(";");
  const int count = FieldCount(masks, separator);
  for (int i = 1; i <= count; ++i) {
    if (MatchMask(ExtractField(i, masks, separator), key)) return true;
  }
  return false;
}

// Ends the slot's running command wherever it waits; the command's frame releases what it
// holds, open bases included. What waits to go out is dropped.
void EndCommand(Session& slot) {
  slot.Reply.Reset();
  slot.Busy = false;
  slot.Unsent.clear();
  slot.Waiting = SlotWait::Input;
}

}  // namespace

void InitSlot(Session& slot) {
  FreeSlot(slot);
  slot.InLine.clear();
  slot.InLineTooLong = false;
  slot.InputEnded = false;
  slot.EndAfterReply = false;
  slot.Text.clear();
  slot.Posting = false;
  slot.Incoming = IncomingArticle::Post;
  slot.IncomingId.clear();
  slot.PostBytes = 0;
  slot.FeedAllowed = false;
  slot.ArticleNo = 0;
  slot.Encrypted = false;
  slot.StartTlsAfterReply = false;
  slot.Authenticated = false;
  slot.UserName.clear();
  slot.AuthUser.clear();
  slot.AuthFailures = 0;
  slot.CommandSeen = false;
  slot.PeerGroup.clear();
}

void FreeSlot(Session& slot) {
  EndCommand(slot);
  slot.Connected = false;
  slot.LastCommand.clear();
  slot.Group.clear();
}

void CloseSlot(Session& slot, Transport& server) {
  if (slot.Connected) server.CloseClient(slot.Socket);
  FreeSlot(slot);
}

void GreetPeer(Session& slot, Transport& server, ServiceState& state) {
  const SettingsRecord& settings = state.settings;
  slot.PeerIP = server.PeerAddress(slot.Socket);
  slot.PeerHost = server.PeerHostName(slot.Socket);
  const std::string& key = settings.UseFQDN ? slot.PeerHost : slot.PeerIP;
  const bool allowed = AnyMaskMatches(settings.AllowAddrMask, key) &&
                       !AnyMaskMatches(settings.DenyAddrMask, key);
  const bool post = allowed && AnyMaskMatches(settings.PostAddrMask, key);

  char greeting[160];
  std::snprintf(greeting, sizeof greeting, "DRAV news server %s ready -%s posting allowed %d/%d",
                VersionText, post ? "" : " no", static_cast<int>(slot.SlotNo), settings.Slots);
  SendReply(slot, server, post ? ReplyCode::PostingAllowed : ReplyCode::PostingProhibited, greeting);
  if (allowed) {
    WriteLog(state.log, "connection accepted: slot " + std::to_string(slot.SlotNo) + ", peer " + PeerText(slot) +
                            (slot.Encrypted ? ", TLS" : ""));
  } else {
    WriteLog(state.log, "connection refused: peer " + PeerText(slot) + ": not allowed");
    SendReply(slot, server, ReplyCode::AccessDenied, "You are not allowed to use this server. Bye!");
    CloseSlot(slot, server);
  }
  slot.PostAllowed = post;
  slot.FeedAllowed = allowed && AnyMaskMatches(settings.FeedPeers, key);
  GiveAnonymousRights(slot, settings);
}

Session* SlotForSocket(SlotTable& slots, SocketId socket) {
  const auto found = slots.bySocket.find(socket);
  if (found == slots.bySocket.end() || !StillServes(*found->second, socket)) return nullptr;
  return found->second;
}

namespace {

Session& AddSlot(SlotTable& slots) {
  Session& slot = slots.sessions.emplace_back();
  InitSlot(slot);
  slot.SlotNo = static_cast<std::int32_t>(slots.size());
  return slot;
}

}  // namespace

Session* TakeFreeSlot(SlotTable& slots, SocketId socket) {
  const std::size_t limit = static_cast<std::size_t>(std::max(slots.shared.settings.Slots, 1));
  Session* free = nullptr;
  for (std::size_t i = 0; i < std::min(limit, slots.size()) && free == nullptr; ++i) {
    if (!slots[i].Connected) free = &slots[i];
  }
  if (free == nullptr && slots.size() < limit) free = &AddSlot(slots);
  if (free == nullptr) return nullptr;
  slots.bySocket.erase(free->Socket);
  InitSlot(*free);
  free->Connected = true;
  free->Socket = socket;
  slots.bySocket[socket] = free;
  return free;
}

int ShownSlotCount(const SlotTable& slots) {
  std::size_t shown = static_cast<std::size_t>(std::max(slots.shared.settings.Slots, 1));
  for (std::size_t i = shown; i < slots.size(); ++i) {
    if (slots[i].Connected) shown = i + 1;
  }
  return static_cast<int>(shown);
}

void InitSlotTable(SlotTable& slots) {
  slots.bySocket.clear();
  for (Session& slot : slots) InitSlot(slot);
  while (slots.size() < static_cast<std::size_t>(DefaultSlots)) AddSlot(slots);
}

void FreeAllSlots(SlotTable& slots) {
  for (Session& slot : slots) {
    EndCommand(slot);
    slot.Connected = false;
  }
  slots.bySocket.clear();
}

}  // namespace drav
