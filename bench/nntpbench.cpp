// The benchmarks' load client: drives an NNTP server over plain POSIX sockets and times whole
// replies, and measures the machine's own limit for the same work (file reads, a replay server).
//
//   nntpbench run     --port P [--host H] SCENARIO...  times a scenario against a server
//   nntpbench replay  --transcript F SCENARIO...        the same scenario against a trivial
//                                                        server that replays recorded replies
//   nntpbench readfiles --list F [--head N]             reads files from the page cache
//
// Scenarios (--scenario): "command" (--command C, optionally --clients N), "articles"
// (--first A --count N --pipeline K [--by-id 1 [--elsewhere GROUP] [--unknown 1]]), "connect"
// (--count N). --setup C (repeatable) runs before the timed part on every connection;
// --record F keeps the replies of the first connection for a later replay; --deadline S ends
// a long scenario early (the result says so).
// Every result is one JSON object on standard output.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Command-line options: the mode, then --name value pairs; --setup may repeat.
struct Options {
  std::string mode;
  std::map<std::string, std::string> values;
  std::vector<std::string> setup;

  std::string Get(const std::string& name, const std::string& fallback = "") const {
    auto it = values.find(name);
    return it == values.end() ? fallback : it->second;
  }
  long Number(const std::string& name, long fallback) const {
    auto it = values.find(name);
    return it == values.end() ? fallback : std::strtol(it->second.c_str(), nullptr, 10);
  }
  double Real(const std::string& name, double fallback) const {
    auto it = values.find(name);
    return it == values.end() ? fallback : std::strtod(it->second.c_str(), nullptr);
  }
};

bool ParseOptions(int argc, char** argv, Options& options) {
  if (argc < 2) return false;
  options.mode = argv[1];
  for (int i = 2; i < argc; i += 2) {
    std::string name = argv[i];
    if (name.rfind("--", 0) != 0 || i + 1 >= argc) return false;
    name = name.substr(2);
    if (name == "setup")
      options.setup.push_back(argv[i + 1]);
    else
      options.values[name] = argv[i + 1];
  }
  return true;
}

// What one scenario measured.
struct Result {
  double seconds = 0;
  std::uint64_t items = 0;   // replies timed (commands, articles, connections)
  std::uint64_t lines = 0;   // data lines of multi-line replies, without status and "."
  std::uint64_t bytes = 0;   // every byte of the timed replies
  bool partial = false;      // the deadline ended it early
  std::string error;
};

void PrintResult(const Result& r) {
  if (!r.error.empty()) {
    std::printf("{\"error\": \"%s\"}\n", r.error.c_str());
    return;
  }
  std::printf(
      "{\"seconds\": %.9f, \"items\": %llu, \"lines\": %llu, \"bytes\": %llu, \"partial\": %s}\n",
      r.seconds, static_cast<unsigned long long>(r.items),
      static_cast<unsigned long long>(r.lines), static_cast<unsigned long long>(r.bytes),
      r.partial ? "true" : "false");
}

// Reply codes whose reply goes on until a line holding only ".".
bool IsMultiLineCode(int code) {
  switch (code) {
    case 100: case 101: case 202: case 215: case 220: case 221:
    case 222: case 224: case 225: case 230: case 231:
      return true;
    default:
      return false;
  }
}

// The replies of one connection, in order, greeting first.
using Transcript = std::vector<std::string>;

bool SaveTranscript(const std::string& path, const Transcript& replies) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& reply : replies) {
    std::uint64_t size = reply.size();
    out.write(reinterpret_cast<const char*>(&size), sizeof size);
    out.write(reply.data(), static_cast<std::streamsize>(reply.size()));
  }
  return static_cast<bool>(out);
}

bool LoadTranscript(const std::string& path, Transcript& replies) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::uint64_t size = 0;
  while (in.read(reinterpret_cast<char*>(&size), sizeof size)) {
    std::string reply(size, '\0');
    if (!in.read(reply.data(), static_cast<std::streamsize>(size))) return false;
    replies.push_back(std::move(reply));
  }
  return !replies.empty();
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void SetNoDelay(int fd) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// One client connection with a receive buffer that hands out whole lines.
class Connection {
 public:
  ~Connection() { Close(); }

  bool Open(const std::string& host, int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return false;
    SetNoDelay(fd_);
    timeval timeout{120, 0};  // a server that stops answering fails the run, never hangs it
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) return false;
    return ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }

  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  bool Send(std::string_view data) { return WriteAll(fd_, data.data(), data.size()); }

  // Reads one whole reply (to its "." line when its code says it is multi-line) and adds
  // its lines and bytes to the result; with record set, keeps a copy of the reply there.
  bool ReadReply(Result& result, std::string* record) {
    std::string_view line;
    if (!ReadLine(line)) return false;
    std::uint64_t bytes = line.size();
    if (record) record->assign(line);
    int code = line.size() >= 3 ? std::atoi(std::string(line.substr(0, 3)).c_str()) : 0;
    if (IsMultiLineCode(code)) {
      for (;;) {
        if (!ReadLine(line)) return false;
        bytes += line.size();
        if (record) record->append(line);
        if (line == ".\r\n" || line == ".\n") break;
        ++result.lines;
      }
    }
    result.bytes += bytes;
    return true;
  }

  // True once the server has closed the connection (after QUIT).
  bool WaitForClose() {
    char byte;
    for (;;) {
      ssize_t n = ::recv(fd_, &byte, 1, 0);
      if (n == 0) return true;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
    }
  }

 private:
  // The next line with its line end; the view holds until the next call.
  bool ReadLine(std::string_view& line) {
    for (;;) {
      const char* begin = buffer_.data() + start_;
      const void* end = std::memchr(begin, '\n', end_ - start_);
      if (end) {
        std::size_t length = static_cast<const char*>(end) - begin + 1;
        line = std::string_view(begin, length);
        start_ += length;
        return true;
      }
      if (!Fill()) return false;
    }
  }

  bool Fill() {
    if (start_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
      end_ -= start_;
      start_ = 0;
    }
    if (buffer_.size() - end_ < MinFree) buffer_.resize(buffer_.size() * 2);
    for (;;) {
      ssize_t n = ::recv(fd_, buffer_.data() + end_, buffer_.size() - end_, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      end_ += static_cast<std::size_t>(n);
      return true;
    }
  }

  static constexpr std::size_t MinFree = 64 * 1024;
  int fd_ = -1;
  std::vector<char> buffer_ = std::vector<char>(1 << 20);
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

// Where a scenario connects, and what it keeps for a replay.
struct Target {
  std::string host = "127.0.0.1";
  int port = 0;
  Transcript* record = nullptr;  // replies of the first connection, when recording
};

std::string* NextRecord(Target& target, bool first) {
  if (!first || !target.record) return nullptr;
  target.record->emplace_back();
  return &target.record->back();
}

// Connects, reads the greeting and runs the setup commands.
bool OpenSession(Connection& conn, Target& target, const Options& options, bool first,
                 std::string& error) {
  Result ignored;
  if (!conn.Open(target.host, target.port)) {
    error = "cannot connect";
    return false;
  }
  if (!conn.ReadReply(ignored, NextRecord(target, first))) {
    error = "no greeting";
    return false;
  }
  for (const std::string& command : options.setup) {
    if (!conn.Send(command + "\r\n") || !conn.ReadReply(ignored, NextRecord(target, first))) {
      error = "setup command failed: " + command;
      return false;
    }
  }
  return true;
}

// One command with a (multi-line) reply, on one connection or on several at once; the time
// runs from the moment all connections are ready until the last reply has ended.
Result RunCommand(Target& target, const Options& options) {
  const std::string command = options.Get("command") + "\r\n";
  const int clients = static_cast<int>(options.Number("clients", 1));
  std::vector<Result> results(clients);
  std::vector<Clock::time_point> ends(clients);
  std::barrier ready(clients + 1);
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i) {
    threads.emplace_back([&, i] {
      Connection conn;
      Result& r = results[i];
      // Only the first connection records, so the threads share nothing else.
      bool ok = OpenSession(conn, target, options, i == 0, r.error);
      ready.arrive_and_wait();
      if (!ok) return;
      std::string* record = NextRecord(target, i == 0);
      if (!conn.Send(command) || !conn.ReadReply(r, record)) r.error = "command failed";
      r.items = 1;
      ends[i] = Clock::now();
    });
  }
  ready.arrive_and_wait();
  Clock::time_point start = Clock::now();
  for (std::thread& t : threads) t.join();
  Result total;
  for (int i = 0; i < clients; ++i) {
    if (!results[i].error.empty()) {
      total.error = results[i].error;
      return total;
    }
    total.items += results[i].items;
    total.lines += results[i].lines;
    total.bytes += results[i].bytes;
    total.seconds = std::max(total.seconds, std::chrono::duration<double>(ends[i] - start).count());
  }
  return total;
}

// The Message-IDs of articles first to first+count-1, as XHDR gives them (untimed; the
// reply is recorded too, so that a replay gives the same Message-IDs).
bool ReadMessageIds(Connection& conn, Target& target, long first, long count, std::vector<std::string>& ids) {
  Result ignored;
  std::string reply;
  if (!conn.Send("XHDR Message-ID " + std::to_string(first) + "-" + std::to_string(first + count - 1) + "\r\n") ||
      !conn.ReadReply(ignored, &reply)) {
    return false;
  }
  if (std::string* record = NextRecord(target, true)) *record = reply;
  for (std::size_t at = reply.find("\r\n"); at != std::string::npos;) {
    const std::size_t end = reply.find("\r\n", at + 2);
    if (end == std::string::npos) break;
    const std::string line = reply.substr(at + 2, end - at - 2);
    const std::size_t blank = line.find(' ');
    if (blank != std::string::npos) ids.push_back(line.substr(blank + 1));
    at = end;
  }
  return !ids.empty();
}

// ARTICLE first, first+1, ... on one connection: one at a time (pipeline 1: send, wait for
// the whole reply, next) or so many requests in one write before their replies are read;
// with --by-id, each named by its Message-ID (read with XHDR before the timing starts), with
// --elsewhere, looked up while another group is selected (selected before the timing), and
// with --unknown, by a Message-ID made of it that no article has.
Result RunArticles(Target& target, const Options& options) {
  Result r;
  Connection conn;
  if (!OpenSession(conn, target, options, true, r.error)) return r;
  const long first = options.Number("first", 1);
  long count = options.Number("count", 10000);
  const long pipeline = std::max(1L, options.Number("pipeline", 1));
  const double deadline = options.Real("deadline", 1e9);
  std::vector<std::string> ids;
  const bool byId = options.Number("by-id", 0) != 0;
  if (byId) {
    if (!ReadMessageIds(conn, target, first, count, ids)) {
      r.error = "no Message-IDs";
      return r;
    }
    // A replay's Message-IDs are those the recorded run read, of which it may have timed fewer.
    count = std::min(count, static_cast<long>(ids.size()));
    if (options.Number("unknown", 0) != 0) {
      for (std::string& id : ids) id.insert(1, "unknown.");
    }
    const std::string elsewhere = options.Get("elsewhere");
    Result ignored;
    if (!elsewhere.empty() &&
        (!conn.Send("GROUP " + elsewhere + "\r\n") || !conn.ReadReply(ignored, NextRecord(target, true)))) {
      r.error = "GROUP " + elsewhere + " failed";
      return r;
    }
  }
  Clock::time_point start = Clock::now();
  for (long done = 0; done < count;) {
    long batch = std::min(pipeline, count - done);
    std::string requests;
    for (long k = 0; k < batch; ++k) {
      requests += "ARTICLE " + (byId ? ids[static_cast<std::size_t>(done + k)] : std::to_string(first + done + k)) + "\r\n";
    }
    if (!conn.Send(requests)) {
      r.error = "send failed";
      return r;
    }
    for (long k = 0; k < batch; ++k) {
      if (!conn.ReadReply(r, NextRecord(target, true))) {
        r.error = "article reply failed";
        return r;
      }
    }
    done += batch;
    r.items = static_cast<std::uint64_t>(done);
    if (done < count && SecondsSince(start) > deadline) {
      r.partial = true;
      break;
    }
  }
  r.seconds = SecondsSince(start);
  return r;
}

// Connect, greeting, QUIT, its reply and the server's close, so many times in a row.
Result RunConnects(Target& target, const Options& options) {
  Result r;
  const long count = options.Number("count", 1000);
  const double deadline = options.Real("deadline", 1e9);
  Clock::time_point start = Clock::now();
  for (long i = 0; i < count; ++i) {
    Connection conn;
    if (!conn.Open(target.host, target.port) || !conn.ReadReply(r, NextRecord(target, i == 0)) ||
        !conn.Send("QUIT\r\n") || !conn.ReadReply(r, NextRecord(target, i == 0)) ||
        !conn.WaitForClose()) {
      r.error = "connection " + std::to_string(i) + " failed";
      return r;
    }
    r.items = static_cast<std::uint64_t>(i + 1);
    if (i + 1 < count && SecondsSince(start) > deadline) {
      r.partial = true;
      break;
    }
  }
  r.seconds = SecondsSince(start);
  return r;
}

Result RunScenario(Target& target, const Options& options) {
  const std::string scenario = options.Get("scenario");
  if (scenario == "command") return RunCommand(target, options);
  if (scenario == "articles") return RunArticles(target, options);
  if (scenario == "connect") return RunConnects(target, options);
  Result r;
  r.error = "unknown scenario " + scenario;
  return r;
}

// A server that does no work at all: it answers every connection with the recorded
// greeting and every request line with the next recorded reply, each in one write, and
// closes after a 205 reply. A thread per connection, so it is as fast as the machine.
class ReplayServer {
 public:
  explicit ReplayServer(const Transcript& replies) : replies_(replies) {}

  ~ReplayServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread& t : sessions_) t.join();
  }

  int Start() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
      return 0;
    acceptor_ = std::thread([this] { AcceptLoop(); });
    return ntohs(addr.sin_port);
  }

 private:
  void AcceptLoop() {
    while (!stopping_) {
      int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      SetNoDelay(fd);
      if (EndsByItself())
        Serve(fd);  // connect-and-quit sessions: no thread to start for each
      else
        sessions_.emplace_back([this, fd] { Serve(fd); });
    }
  }

  void Serve(int fd) {
    std::size_t next = 0;
    bool open = Answer(fd, next);
    std::vector<char> buffer(64 * 1024);
    while (open) {
      ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      for (ssize_t i = 0; i < n && open; ++i)
        if (buffer[i] == '\n') open = Answer(fd, next);
    }
    ::close(fd);
  }

  bool EndsByItself() const { return replies_.back().rfind("205", 0) == 0; }

  // Sends the next reply; false when the connection is to end.
  bool Answer(int fd, std::size_t& next) {
    if (next >= replies_.size()) return true;
    const std::string& reply = replies_[next++];
    if (!WriteAll(fd, reply.data(), reply.size())) return false;
    return reply.rfind("205", 0) != 0;
  }

  const Transcript& replies_;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> sessions_;
};

// Reads each listed file from the page cache in 1 MiB blocks (or only its first --head
// bytes), once to bring it in and once timed; the result counts files as items.
Result ReadFiles(const Options& options) {
  Result r;
  std::vector<std::string> paths;
  std::ifstream list(options.Get("list"));
  for (std::string path; std::getline(list, path);)
    if (!path.empty()) paths.push_back(path);
  if (paths.empty()) {
    r.error = "no files listed";
    return r;
  }
  const std::size_t head = static_cast<std::size_t>(options.Number("head", 0));
  std::vector<char> block(1 << 20);
  auto readAll = [&](Result& out) {
    for (const std::string& path : paths) {
      int fd = ::open(path.c_str(), O_RDONLY);
      if (fd < 0) {
        out.error = "cannot open " + path;
        return;
      }
      std::size_t want = head ? head : SIZE_MAX;
      while (want > 0) {
        ssize_t n = ::read(fd, block.data(), std::min(block.size(), want));
        if (n <= 0) break;
        out.bytes += static_cast<std::uint64_t>(n);
        want -= static_cast<std::size_t>(n);
      }
      ::close(fd);
      ++out.items;
    }
  };
  Result warm;
  readAll(warm);
  if (!warm.error.empty()) return warm;
  Clock::time_point start = Clock::now();
  readAll(r);
  r.seconds = SecondsSince(start);
  return r;
}

int Usage() {
  std::fprintf(stderr,
               "usage: nntpbench run --port P [--host H] --scenario S [options]\n"
               "       nntpbench replay --transcript F --scenario S [options]\n"
               "       nntpbench readfiles --list F [--head N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  Options options;
  if (!ParseOptions(argc, argv, options)) return Usage();
  Result result;
  if (options.mode == "run") {
    Target target;
    target.host = options.Get("host", "127.0.0.1");
    target.port = static_cast<int>(options.Number("port", 0));
    Transcript record;
    const std::string recordPath = options.Get("record");
    if (!recordPath.empty()) target.record = &record;
    result = RunScenario(target, options);
    if (result.error.empty() && !recordPath.empty() && !SaveTranscript(recordPath, record))
      result.error = "cannot write " + recordPath;
  } else if (options.mode == "replay") {
    Transcript replies;
    if (!LoadTranscript(options.Get("transcript"), replies)) {
      result.error = "cannot read the transcript";
    } else {
      ReplayServer server(replies);
      Target target;
      target.port = server.Start();
      if (target.port == 0)
        result.error = "cannot listen";
      else
        result = RunScenario(target, options);
    }
  } else if (options.mode == "readfiles") {
    result = ReadFiles(options);
  } else {
    return Usage();
  }
  PrintResult(result);
  return result.error.empty() ? 0 : 1;
}
