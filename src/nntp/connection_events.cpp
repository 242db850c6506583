// The transport's events as the service core takes them, and the driver that serves a
// connection between them: its running reply streamed, then its next lines, in turn.
#include "nntp/connection_events.h"

#include <string>

#include "core/event_log.h"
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
  UnmarkSending(slot);
  return true;
}

// Serves the connection until it has to wait: the running reply goes on while its output
// has room, then the lines waiting are taken one by one, all within one slice of the loop's
// time; a connection that used its slice up gets its next turn after the others'.
void ServeConnection(Session& slot, Transport& server, ServiceState& state) {
  const SocketId socket = slot.Socket;
  const ServeClock::time_point sliceEnd = ServeClock::now() + ServeSlice;
  while (StillServes(slot, socket)) {
    if (OutputFull(slot, server)) {
      if (slot.Reply.Running()) MarkSending(slot);
      slot.Waiting = SlotWait::Room;
      return;
    }
    const bool sliceUsed = ServeClock::now() >= sliceEnd;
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
    if (sliceUsed && server.BytesWaiting(socket) > 0) return ResumeLater(slot, server, state, SlotWait::Slice, 0);
    if (!HandleNextLine(slot, server, state)) {
      slot.Waiting = SlotWait::Input;
      if (slot.InputEnded) CloseSlot(slot, server);
      return;
    }
  }
}

}  // namespace

void AcceptConnection(SlotTable& slots, Transport& server, SocketId socket) {
  Session* free = nullptr;
  for (Session& slot : slots) {
    if (!slot.Connected) {
      free = &slot;
      break;
    }
  }
  if (free == nullptr) {
    // Holding the connection open without a word would leak sockets without bound.
    WriteLog(slots.shared.log, "connection refused: peer " + server.PeerAddress(socket) + ": too many connections");
    const std::string tooMany =
        ReplyLine(ReplyCode::ServiceUnavailable, "too many connections, try again later\r\n");
    server.Send(socket, tooMany.data(), tooMany.size());
    server.CloseClient(socket);
    return;
  }
  Session& slot = *free;
  InitSlot(slot);
  slot.Connected = true;
  slot.Socket = socket;
  GreetPeer(slot, server, slots.shared);
  // Lines may have come, and the input may have ended, before the greeting.
  if (StillServes(slot, socket)) ServeConnection(slot, server, slots.shared);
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
  if (slot == nullptr || slot->Waiting != SlotWait::Room) return;
  if (!FlushUnsent(*slot, server) || server.BytesToWrite(socket) >= OutputLowWater) return;
  slot->Waiting = SlotWait::Input;
  ServeConnection(*slot, server, slots.shared);
}

void PeerClosed(SlotTable& slots, SocketId socket) {
  if (Session* slot = SlotForSocket(slots, socket)) FreeSlot(*slot);
}

}  // namespace drav
