// An in-memory listener for driving the service core without sockets: per connection an
// input queue, an output buffer, a send limit for partial sends, and close recording.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "server/NNServ.h"
#include "server/ServerComponent.h"

namespace drav::test {

class FakeServer : public ServerComponent {
 public:
  struct Connection {
    std::string input;         // bytes the peer sent
    std::size_t readPos = 0;   // how many of them the service has read
    std::string output;        // bytes the service sent
    std::string address = "127.0.0.1";
    std::string hostName = "localhost";
    std::size_t sendLimit = static_cast<std::size_t>(-1);  // bytes one Send may take
    int stalledSends = 0;      // further Send calls that take nothing
    bool closedByServer = false;
  };

  // A new connection; the test raises the accept event itself (or through Accept).
  SocketId Connect(std::string address = "127.0.0.1", std::string hostName = "localhost");
  Connection& Peer(SocketId socket) { return connections_.at(socket); }
  // Queues bytes from the peer without raising a data event.
  void Feed(SocketId socket, std::string_view bytes);
  // The bytes the service has sent since the last call.
  std::string TakeOutput(SocketId socket);
  bool ClosedByServer(SocketId socket) { return Peer(socket).closedByServer; }

  // The listener's events, raised as the platform raises them.
  SocketId Accept(SlotTable& slots, std::string address = "127.0.0.1",
                  std::string hostName = "localhost");
  // Queues the bytes and raises one data event.
  void Arrive(SlotTable& slots, SocketId socket, std::string_view bytes);
  // Delivers the bytes one data event per byte.
  void ArriveByteByByte(SlotTable& slots, SocketId socket, std::string_view bytes);

  // Runs the actions handed to RunLater, in the order of their due times, including
  // those they add themselves; gives how many ran.
  int RunTimers();
  std::size_t PendingTimers() const { return timers_.size(); }

  // Runs inside every LetEventsRun (but not inside itself): lets a test close a connection
  // or raise events in the middle of a reply.
  std::function<void()> onEventsRun;
  int eventsRuns = 0;

  std::size_t Read(SocketId socket, char* buffer, std::size_t count) override;
  std::size_t BytesWaiting(SocketId socket) override;
  std::size_t Send(SocketId socket, const char* data, std::size_t count) override;
  void CloseClient(SocketId socket) override;
  std::string PeerAddress(SocketId socket) override;
  std::string PeerHostName(SocketId socket) override;
  void LetEventsRun(bool waitForMore = false) override;
  void RunLater(int milliseconds, std::function<void()> action) override;

 private:
  struct Timer {
    long long due;
    std::function<void()> action;
  };
  std::map<SocketId, Connection> connections_;
  SocketId nextSocket_ = 100;
  long long clock_ = 0;
  std::vector<Timer> timers_;
  bool inHook_ = false;
};

// The service as a test starts it: built-in settings, no areas, a fresh slot table.
void ResetService(SlotTable& slots);

// Splits sent bytes into lines, each without its CR LF; a last line without CR LF is kept.
std::vector<std::string> Lines(std::string_view output);

}  // namespace drav::test
