// The FTN packet writer: a type 2+ packet header, the packed messages and the end of the
// packet, written to a new file in full or not at all.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/files.h"
#include "core/text_fields.h"
#include "ftn/ftn_message.h"

namespace drav {

namespace {

void PutWord(std::string& bytes, unsigned value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>((value >> 8) & 0xFF);
}

void PutZeros(std::string& bytes, std::size_t count) { bytes.append(count, '\0'); }

// A name or subject field: as many of its bytes as fit beside the closing zero byte.
void PutField(std::string& bytes, const std::string& value, std::size_t width) {
  bytes += CutToField(value, width);
  bytes += '\0';
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written == 0) errno = ENOSPC;  // a write that takes nothing: the device is full
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// The descriptor of the file being written, closed when the writing ends, however it ends.
struct Descriptor {
  int fd;
  explicit Descriptor(int descriptor) : fd(descriptor) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }
  bool Close() { return fd < 0 || ::close(std::exchange(fd, -1)) == 0; }
};

}  // namespace

std::string FtnDateText(const DateTimeParts& when) {
  return ZeroPad(when.Day, 2) + " " + MonthNames[when.Month] + " " +
         ZeroPad(when.Year % 100, 2) + "  " + ZeroPad(when.Hour, 2) + ":" +
         ZeroPad(when.Minute, 2) + ":" + ZeroPad(when.Second, 2);
}

std::string PacketHeader(const FtnAddress& orig, const FtnAddress& dest,
                         const DateTimeParts& when) {
  std::string bytes;
  bytes.reserve(PacketHeaderSize);
  PutWord(bytes, orig.Node);
  PutWord(bytes, dest.Node);
  PutWord(bytes, static_cast<unsigned>(when.Year));
  PutWord(bytes, static_cast<unsigned>(when.Month - 1));
  PutWord(bytes, static_cast<unsigned>(when.Day));
  PutWord(bytes, static_cast<unsigned>(when.Hour));
  PutWord(bytes, static_cast<unsigned>(when.Minute));
  PutWord(bytes, static_cast<unsigned>(when.Second));
  PutWord(bytes, 0);  // baud
  PutWord(bytes, 2);  // packet type
  PutWord(bytes, orig.Net);
  PutWord(bytes, dest.Net);
  PutZeros(bytes, 2);  // product code (low byte), major revision
  PutZeros(bytes, 8);  // password
  PutWord(bytes, orig.Zone);
  PutWord(bytes, dest.Zone);
  PutWord(bytes, 0);       // auxiliary net
  PutWord(bytes, 0x0100);  // capability word, bytes swapped
  PutZeros(bytes, 2);      // product code (high byte), minor revision
  PutWord(bytes, 0x0001);  // capability word: type 2+
  PutWord(bytes, orig.Zone);
  PutWord(bytes, dest.Zone);
  PutWord(bytes, orig.Point);
  PutWord(bytes, dest.Point);
  PutZeros(bytes, 4);  // product data
  return bytes;
}

std::string PackedMessageHeader(const FtnAddress& orig, const FtnAddress& dest,
                                const std::string& dateText, const FtnMessage& message) {
  std::string bytes;
  const FtnAddress& from = message.Route ? message.Route->from : orig;
  const FtnAddress& to = message.Route ? message.Route->to : dest;
  PutWord(bytes, 2);  // message type
  PutWord(bytes, from.Node);
  PutWord(bytes, to.Node);
  PutWord(bytes, from.Net);
  PutWord(bytes, to.Net);
  PutWord(bytes, message.Route ? PrivateAttribute : 0);
  PutWord(bytes, 0);  // cost
  std::string date = dateText.substr(0, 19);
  date.resize(20, '\0');  // 19 characters and a zero byte
  bytes += date;
  PutField(bytes, message.ToName, FtnNameLength);
  PutField(bytes, message.FromName, FtnNameLength);
  PutField(bytes, message.Subject, FtnSubjectLength);
  return bytes;
}

std::string PacketFileName(std::uint32_t seconds) {
  char name[16];
  std::snprintf(name, sizeof name, "%08X.pkt", static_cast<unsigned>(seconds));
  return name;
}

Sliced<bool> WriteEchomailPacket(std::string path, FtnAddress orig, FtnAddress dest, DateTimeParts when,
                                 const FtnMessage& message, std::vector<std::string> areaTags, std::string& failure) {
  Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (file.fd < 0) {
    failure = "cannot create " + path + ": " + SystemErrorText();
    co_return false;
  }
  TemporaryFileGuard temporary(path);
  const auto writeFailed = [&failure, &path] { failure = "cannot write " + path + ": " + SystemErrorText(); };
  // The bytes go out in pieces as they are made, so that a message posted to many areas is
  // never held in memory once for each of them. One time serves the packet and the message
  // dates, so they agree.
  constexpr std::size_t pieceSize = 64 * 1024;
  const std::string dateText = FtnDateText(when);
  std::string bytes = PacketHeader(orig, dest, when);
  // Netmail goes once, without an AREA line: the tosser routes it by its INTL kludge.
  if (message.Route) areaTags.assign(1, std::string());
  for (const std::string& tag : areaTags) {
    bytes += PackedMessageHeader(orig, dest, dateText, message);
    if (!message.Route) bytes += "AREA:" + tag + '\r';
    for (const std::string& line : message.Text) {
      bytes += line;
      bytes += '\r';
      if (bytes.size() >= pieceSize) {
        if (!WriteAll(file.fd, bytes)) {
          writeFailed();
          co_return false;
        }
        bytes.clear();
      }
      co_await WorkDone{line.size() + 1};
    }
    PutZeros(bytes, 1);  // end of the message text
  }
  PutZeros(bytes, 2);  // end of the packet
  if (!WriteAll(file.fd, bytes) || ::fsync(file.fd) != 0 || !file.Close()) {
    writeFailed();
    co_return false;
  }
  temporary.Keep();
  co_return true;
}

}  // namespace drav
