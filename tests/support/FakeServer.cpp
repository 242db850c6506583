// The in-memory listener of the service core's tests: reads, partial sends, closes,
// events raised by the test and timers run on demand.
#include "support/FakeServer.h"

#include <algorithm>
#include <cstring>

#include "bases/AreaList.h"
#include "server/NntpSrv.h"
#include "util/Settings.h"

namespace drav::test {

SocketId FakeServer::Connect(std::string address, std::string hostName) {
  const SocketId socket = nextSocket_++;
  Connection& peer = connections_[socket];
  peer.address = std::move(address);
  peer.hostName = std::move(hostName);
  return socket;
}

void FakeServer::Feed(SocketId socket, std::string_view bytes) { Peer(socket).input.append(bytes); }

std::string FakeServer::TakeOutput(SocketId socket) {
  std::string out;
  out.swap(Peer(socket).output);
  return out;
}

SocketId FakeServer::Accept(SlotTable& slots, std::string address, std::string hostName) {
  const SocketId socket = Connect(std::move(address), std::move(hostName));
  AcceptConnection(slots, *this, socket);
  return socket;
}

void FakeServer::Arrive(SlotTable& slots, SocketId socket, std::string_view bytes) {
  Feed(socket, bytes);
  DataArrived(slots, *this, socket);
}

void FakeServer::ArriveByteByByte(SlotTable& slots, SocketId socket, std::string_view bytes) {
  for (char byte : bytes) Arrive(slots, socket, std::string_view(&byte, 1));
}

int FakeServer::RunTimers() {
  int ran = 0;
  while (!timers_.empty()) {
    auto next = std::min_element(timers_.begin(), timers_.end(),
                                 [](const Timer& a, const Timer& b) { return a.due < b.due; });
    Timer timer = std::move(*next);
    timers_.erase(next);
    clock_ = std::max(clock_, timer.due);
    timer.action();
    ++ran;
  }
  return ran;
}

std::size_t FakeServer::Read(SocketId socket, char* buffer, std::size_t count) {
  auto found = connections_.find(socket);
  if (found == connections_.end() || found->second.closedByServer) return 0;
  Connection& peer = found->second;
  const std::size_t n = std::min(count, peer.input.size() - peer.readPos);
  std::memcpy(buffer, peer.input.data() + peer.readPos, n);
  peer.readPos += n;
  return n;
}

std::size_t FakeServer::BytesWaiting(SocketId socket) {
  auto found = connections_.find(socket);
  if (found == connections_.end() || found->second.closedByServer) return 0;
  return found->second.input.size() - found->second.readPos;
}

std::size_t FakeServer::Send(SocketId socket, const char* data, std::size_t count) {
  auto found = connections_.find(socket);
  if (found == connections_.end() || found->second.closedByServer) return 0;
  Connection& peer = found->second;
  if (peer.stalledSends > 0) {
    --peer.stalledSends;
    return 0;
  }
  const std::size_t n = std::min(count, peer.sendLimit);
  peer.output.append(data, n);
  return n;
}

void FakeServer::CloseClient(SocketId socket) {
  auto found = connections_.find(socket);
  if (found != connections_.end()) found->second.closedByServer = true;
}

std::string FakeServer::PeerAddress(SocketId socket) { return Peer(socket).address; }

std::string FakeServer::PeerHostName(SocketId socket) { return Peer(socket).hostName; }

void FakeServer::LetEventsRun(bool) {
  ++eventsRuns;
  // Events the hook raises may yield again; the hook does not run inside itself.
  if (!onEventsRun || inHook_) return;
  inHook_ = true;
  onEventsRun();
  inHook_ = false;
}

void FakeServer::RunLater(int milliseconds, std::function<void()> action) {
  timers_.push_back({clock_ + milliseconds, std::move(action)});
}

void ResetService(SlotTable& slots) {
  Settings = SettingsRecord{};
  AreaList.clear();
  AreaKinds.clear();
  InitSlotTable(slots);
}

std::vector<std::string> Lines(std::string_view output) {
  std::vector<std::string> lines;
  while (!output.empty()) {
    const std::size_t end = output.find("\r\n");
    if (end == std::string_view::npos) {
      lines.emplace_back(output);
      break;
    }
    lines.emplace_back(output.substr(0, end));
    output.remove_prefix(end + 2);
  }
  return lines;
}

}  // namespace drav::test
