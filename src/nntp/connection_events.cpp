// The transport's events as the service core takes them, and the driver that serves a
// connection between them: its running reply streamed, then its next lines, in turn.
#include "nntp/connection_events.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "core/event_log.h"
#include "core/settings.h"
#include "nntp/address_group.h"
#include "nntp/cmd_post.h"
#include "nntp/dispatch.h"
#include "nntp/line_io.h"
#include "nntp/reply_codes.h"
#include "nntp/session.h"
#include "nntp/slots.h"

namespace drav {

namespace {

using ServeClock = std::chrono::steady_clock;

constexpr std::string_view SendingMark = "[S] ";

void ServeConnection(Session& slot, Transport& server, ServiceState& state);
// Arms the slot's silence watch for the time-outs in force; none when no time-out applies.
void WatchSilence(Session& slot, Transport& server, ServiceState& state);

// The status grid shows "[S] " in front of the command while its reply waits to go on.
void MarkSending(Session& slot) {
  if (!slot.LastCommand.starts_with(SendingMark)) slot.LastCommand.insert(0, SendingMark);
}

void UnmarkSending(Session& slot) {
  if (slot.LastCommand.starts_with(SendingMark)) slot.LastCommand.erase(0, SendingMark.size());
}

// Resumes the connection when a timer of its wait fires and it still waits for that.
void ResumeLater(Session& slot, Transport& server, ServiceState& state, SlotWait wait, int milliseconds) {
  slot.Waiting = wait;
  const SocketId socket = slot.Socket;
  server.RunLater(milliseconds, [&slot, &server, &state, socket, wait] {
    if (!StillServes(slot, socket) || slot.Waiting != wait) return;
    slot.Waiting = SlotWait::Input;
    ServeConnection(slot, server, state);
  });
}

bool OutputFull(Session& slot, Transport& server) {
  return !FlushUnsent(slot, server) || server.BytesToWrite(slot.Socket) >= OutputHighWater;
}

// Takes the running reply a step on. False when the connection must wait (the wait is set).
bool AdvanceReply(Session& slot, Transport& server, ServiceState& state) {
  const ReplyStream::Step step = slot.Reply.Advance();
  switch (step.kind) {
    case ReplyStream::StepKind::Line:
      SendLine(slot, server, *step.line);
      return true;
    case ReplyStream::StepKind::Checkpoint:
      return true;
    case ReplyStream::StepKind::Pause:
      ResumeLater(slot, server, state, SlotWait::Pause, step.pauseMs);
      return false;
    case ReplyStream::StepKind::Failed:
      WriteLog(state.log, "connection closed: slot " + std::to_string(slot.SlotNo) + ": the reply could not be made");
      slot.EndAfterReply = true;
      [[fallthrough]];
    case ReplyStream::StepKind::Done:
      break;
  }
  slot.Reply.Reset();
  slot.Busy = false;
  slot.QuietSinceMs = server.MonotonicMs();
  UnmarkSending(slot);
  return true;
}

// The reply that announced TLS has been handed over: the transport writes it in the clear,
// then the handshake follows. A connection that cannot begin it is closed. The connection
// starts afresh over TLS, so its handshake and first command have the first-command time.
void BeginTls(Session& slot, Transport& server, ServiceState& state) {
  slot.StartTlsAfterReply = false;
  slot.InLine.clear();
  slot.InLineTooLong = false;
  slot.Encrypted = server.StartTls(slot.Socket);
  if (slot.Encrypted) {
    slot.StartedMs = server.MonotonicMs();
    slot.CommandSeen = false;
    WatchSilence(slot, server, state);
    return;
  }
  WriteLog(state.log, "connection closed: slot " + std::to_string(slot.SlotNo) + ": TLS could not begin");
  CloseSlot(slot, server);
}

// Takes the next whole line waiting, if there is one. A command begun and an article ended
// are signs of life; an article's other lines are not, so an article must end within the
// idle time-out of its POST.
bool TakeNextLine(Session& slot, Transport& server, ServiceState& state) {
  const bool wasPosting = slot.Posting;
  if (!HandleNextLine(slot, server, state)) return false;
  if (slot.Busy || (wasPosting && !slot.Posting)) slot.QuietSinceMs = server.MonotonicMs();
  if (slot.Busy) slot.CommandSeen = true;
  return true;
}

// Serves the connection until it has to wait: the running reply goes on while its output
// has room, then the lines waiting are taken one by one, all within one slice of the loop's
// time; a connection that used its slice up gets its next turn after the others'.
void ServeConnection(Session& slot, Transport& server, ServiceState& state) {
  const SocketId socket = slot.Socket;
  const ServeClock::time_point sliceEnd = ServeClock::now() + ServeSlice;
  bool sliceUsed = false;
  for (unsigned steps = 1; StillServes(slot, socket); ++steps) {
    if (OutputFull(slot, server)) {
      if (slot.Reply.Running()) MarkSending(slot);
      slot.Waiting = SlotWait::Room;
      return;
    }
    // A step is a reply line or a command taken: short next to the slice, and many of them
    // go by between two readings of the clock.
    if (!sliceUsed && steps % StepsPerClockReading == 0) sliceUsed = ServeClock::now() >= sliceEnd;
    if (slot.Reply.Running()) {
      if (sliceUsed) {
        MarkSending(slot);
        return ResumeLater(slot, server, state, SlotWait::Slice, 0);
      }
      if (!AdvanceReply(slot, server, state)) return;
      continue;
    }
    // Only once all of a closing reply was handed over: the transport delivers what it took.
    if (slot.EndAfterReply) return CloseSlot(slot, server);
    if (slot.StartTlsAfterReply) {
      BeginTls(slot, server, state);
      continue;
    }
    if (sliceUsed && server.BytesWaiting(socket) > 0) return ResumeLater(slot, server, state, SlotWait::Slice, 0);
    if (!TakeNextLine(slot, server, state)) {
      slot.Waiting = SlotWait::Input;
      if (slot.InputEnded) CloseSlot(slot, server);
      return;
    }
  }
}

// How long the connection has until it counts as silent, and why: the idle time-out counts
// from its last sign of life, the first-command time-out, until a command has begun, from the
// connection's start (or its TLS's). Zero or less: it is silent now. None: no time-out
// applies.
struct SilenceDeadline {
  std::int64_t leftMs;
  const char* reason;
};

std::optional<SilenceDeadline> NextSilenceDeadline(const Session& slot, const SettingsRecord& settings,
                                                   std::int64_t now) {
  std::optional<SilenceDeadline> next;
  const auto consider = [&](int seconds, std::int64_t since, const char* reason) {
    if (seconds <= 0) return;
    const std::int64_t left = seconds * std::int64_t{1000} - (now - since);
    if (!next || left < next->leftMs) next = SilenceDeadline{left, reason};
  };
  consider(settings.IdleTimeout, slot.QuietSinceMs, "idle timeout");
  if (!slot.CommandSeen) consider(settings.FirstCommandTimeout, slot.StartedMs, "first command timeout");
  return next;
}

// The silence watch: one timer per slot at a time, armed at accept and again each time it
// fires, for the time left until the slot's connection would be silent; so that connections
// that come and go leave no timers behind.
void WatchIdle(Session& slot, Transport& server, ServiceState& state, int milliseconds);

// A connection is idle once it showed no sign of life for the time-out, unless a command of
// it is working or pausing (one waiting for its peer to read is no exception: a peer that
// reads writes output, which is a sign of life). One that has not begun a command within the
// first-command time-out is closed the same way: an unfinished TLS handshake included, as no
// command can come before it ends.
void CheckIdle(Session& slot, Transport& server, ServiceState& state) {
  const std::int64_t now = server.MonotonicMs();
  if (slot.Busy && slot.Waiting != SlotWait::Room) slot.QuietSinceMs = now;
  const std::optional<SilenceDeadline> deadline = NextSilenceDeadline(slot, state.settings, now);
  if (!deadline) return;
  if (deadline->leftMs > 0) return WatchIdle(slot, server, state, static_cast<int>(deadline->leftMs));

  const std::string slotText = "slot " + std::to_string(slot.SlotNo);
  if (slot.Posting) DropPost(slot, state, "idle timeout");
  WriteLog(state.log, "connection closed: " + slotText + ": " + deadline->reason);
  // Inside a reply that stopped half-way, a status line would pass for one of its lines.
  if (!slot.Busy && slot.Unsent.empty()) SendReply(slot, server, ReplyCode::ServiceUnavailable, "idle timeout");
  CloseSlot(slot, server);
}

void WatchIdle(Session& slot, Transport& server, ServiceState& state, int milliseconds) {
  // A watch of the slot that fires no later, armed for an earlier connection of it, serves:
  // it checks the connection it finds.
  const std::int64_t due = server.MonotonicMs() + milliseconds;
  if (slot.IdleWatchDueMs != 0 && slot.IdleWatchDueMs <= due) return;
  slot.IdleWatchDueMs = due;
  server.RunLater(milliseconds, [&slot, &server, &state, due] {
    if (slot.IdleWatchDueMs == due) slot.IdleWatchDueMs = 0;
    if (slot.Connected) CheckIdle(slot, server, state);
  });
}

void WatchSilence(Session& slot, Transport& server, ServiceState& state) {
  const std::optional<SilenceDeadline> deadline = NextSilenceDeadline(slot, state.settings, server.MonotonicMs());
  if (deadline) WatchIdle(slot, server, state, static_cast<int>(std::max<std::int64_t>(deadline->leftMs, 0)));
}

// The accepted connection is told there is no room for it, and closed: holding it open
// without a word would leak sockets without bound.
void RefuseConnection(SlotTable& slots, Transport& server, SocketId socket, const std::string& why) {
  WriteLog(slots.shared.log, "connection refused: peer " + server.PeerAddress(socket) + ": " + why);
  const std::string tooMany = ReplyLine(ReplyCode::ServiceUnavailable, "too many connections, try again later\r\n");
  server.Send(socket, tooMany.data(), tooMany.size());
  server.CloseClient(socket);
}

}  // namespace

void AcceptConnection(SlotTable& slots, Transport& server, SocketId socket) {
  const std::string group = AddressGroup(server.PeerAddress(socket));
  const int perAddress = slots.shared.settings.ConnectionsPerAddress;
  if (perAddress > 0 && ConnectionsFromGroup(slots, group) >= perAddress) {
    return RefuseConnection(slots, server, socket,
                            "too many connections from " + group + " (ConnectionsPerAddress " +
                                std::to_string(perAddress) + ")");
  }
  Session* free = TakeFreeSlot(slots, socket);
  if (free == nullptr) return RefuseConnection(slots, server, socket, "too many connections");
  Session& slot = *free;
  slot.PeerGroup = group;
  slot.Encrypted = server.Encrypted(socket);
  GreetPeer(slot, server, slots.shared);
  if (!StillServes(slot, socket)) return;
  slot.QuietSinceMs = server.MonotonicMs();
  slot.StartedMs = slot.QuietSinceMs;
  WatchSilence(slot, server, slots.shared);
  // Lines may have come, and the input may have ended, before the greeting.
  ServeConnection(slot, server, slots.shared);
}

void DataArrived(SlotTable& slots, Transport& server, SocketId socket) {
  Session* slot = SlotForSocket(slots, socket);
  if (slot == nullptr || slot->Waiting != SlotWait::Input) return;
  ServeConnection(*slot, server, slots.shared);
}

void InputEnded(SlotTable& slots, Transport& server, SocketId socket) {
  Session* slot = SlotForSocket(slots, socket);
  if (slot == nullptr) return;
  slot->InputEnded = true;
  if (slot->Waiting == SlotWait::Input) ServeConnection(*slot, server, slots.shared);
}

void OutputWritten(SlotTable& slots, Transport& server, SocketId socket) {
  Session* slot = SlotForSocket(slots, socket);
  if (slot == nullptr) return;
  slot->QuietSinceMs = server.MonotonicMs();
  if (slot->Waiting != SlotWait::Room) return;
  if (!FlushUnsent(*slot, server) || server.BytesToWrite(socket) >= OutputLowWater) return;
  slot->Waiting = SlotWait::Input;
  ServeConnection(*slot, server, slots.shared);
}

void PeerClosed(SlotTable& slots, SocketId socket) {
  if (Session* slot = SlotForSocket(slots, socket)) FreeSlot(*slot);
}

}  // namespace drav
