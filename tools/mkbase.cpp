// mkbase: writes a JAM or Squish message base from messages in a simple text format, or from
// synthetic messages, for tests and benchmarks in any language.
//
// Command lines (stable; tests and benchmarks rely on them):
//   mkbase jam|squish BASEPATH [--dump] < MESSAGES
//   mkbase jam|squish BASEPATH --generate N [--seed S] [--dump]
//   mkbase jam|squish BASEPATH --echomail N [--seed S] [--dump]
// BASEPATH is the base's path without extension: jam writes BASEPATH.jhr, .jdx, .jdt and an
// empty .jlr; squish writes BASEPATH.sqd and .sqi. Existing files are replaced. The exit
// status is 0 on success, 1 on a write error, 2 on bad arguments or bad input.
// --generate N (at most 10,000,000) writes N synthetic messages (Russian and English names and text in CP866,
// subjects of 20 to 72 characters, MSGID, some REPLY and REPLYADDR kludges, 5 to 60 text
// lines, tearline, origin, SEEN-BY, PATH); the same N and seed S (default 1) always give
// the same base. --echomail N writes N messages of the sizes and kludges of real echomail
// (texts of median 1 KB with a tail to 60 KB, MSGID, REPLY, PID, TID, CHRS, TZUTC, one to eight
// SEEN-BY lines, PATH; tools/fixtures/EchomailMessages.h), the same for the same N and seed.
// --dump writes the messages that were stored to standard output, in the
// input format below, so a test knows exactly what is in the base (article n is the n-th).
//
// The input format: messages one after the other. Each message is header lines, one empty
// line, the body lines (raw CP866 bytes, without line ends), and a line holding only ".".
// A body line that begins with "." is written with one more "." in front ("..x" stands for
// ".x"). Lines may end in LF or CR LF. A message needs at least one header line; empty lines
// between messages are skipped. Header lines are "Name: value" with these names:
//   From, To, Subject    names and subject (CP866); defaults "Sysop", "All", empty
//   FromAddr, ToAddr     FTN addresses (zone:net/node.point); defaults "2:5020/1", none
//   MsgId, Reply         MSGID and REPLY kludge values ("2:5020/1 1a2b3c4d"); default none
//   ReplyAddr            REPLYADDR kludge value; RfcReplyTo: RFC-REPLY-TO kludge value
//   Pid                  PID kludge value
//   Kludge               any further kludge, without the 0x01 ("TZUTC: 0300"); repeatable
//   Date                 seconds since 1970, local clock (default 1700000000)
//   DosDate              Squish only: raw DOS date and time stamps ("0x2C21 0x5A6F")
//   ReplyTo              article number of the message this one replies to
//   Origin               origin text; the text then ends with " * Origin: " and this text
//   SeenBy, Path         SEEN-BY and PATH values ("5020/1 2"); repeatable. JAM stores them
//                        as subfields, Squish as the last text lines (PATH as a kludge line).
// In JAM, ReplyAddr and RfcReplyTo are stored as FTS kludge subfields "REPLYADDR: value" and
// "RFC-REPLY-TO: value"; in Squish as control information kludges.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

#include "tools/fixtures/ToolArguments.h"
#include "tools/fixtures/EchomailMessages.h"
#include "tools/fixtures/FixtureMessage.h"
#include "tools/fixtures/JamWriter.h"
#include "tools/fixtures/SquishWriter.h"

namespace {

constexpr const char* UsageText =
    "usage: mkbase jam|squish BASEPATH [--dump] < MESSAGES\n"
    "       mkbase jam|squish BASEPATH --generate N [--seed S] [--dump]\n"
    "       mkbase jam|squish BASEPATH --echomail N [--seed S] [--dump]\n";

int Usage() {
  std::cerr << UsageText;
  return 2;
}

bool ReadCount(const char* text, long long& value) {
  char* end = nullptr;
  value = std::strtoll(text, &end, 10);
  return end != text && *end == '\0' && value >= 0 && value <= 10000000;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace drav::fixtures;
  if (const auto status = HelpOrUnknownOption(argc, argv, UsageText, {"--dump", "--generate", "--echomail", "--seed"})) {
    return *status;
  }
  if (argc < 3) return Usage();
  const std::string kind = argv[1];
  const std::string path = argv[2];
  if (kind != "jam" && kind != "squish") return Usage();
  bool dump = false, generate = false, echomail = false;
  long long count = 0, seed = 1;
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--dump") dump = true;
    else if (option == "--generate" && i + 1 < argc && ReadCount(argv[i + 1], count)) generate = true, ++i;
    else if (option == "--echomail" && i + 1 < argc && ReadCount(argv[i + 1], count)) echomail = true, ++i;
    else if (option == "--seed" && i + 1 < argc && ReadCount(argv[i + 1], seed)) ++i;
    else return Usage();
  }
  std::vector<FixtureMessage> messages;
  if (generate && echomail) return Usage();
  if (generate) {
    messages = GenerateMessages(static_cast<int>(count), static_cast<std::uint64_t>(seed));
  } else if (echomail) {
    messages = GenerateEchomail(static_cast<int>(count), static_cast<std::uint64_t>(seed));
  } else {
    std::freopen(nullptr, "rb", stdin);
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    std::string error;
    if (!ReadMessageFormat(input, messages, error)) {
      std::cerr << "mkbase: " << error << "\n";
      return 2;
    }
  }
  const bool written = kind == "jam" ? WriteJamBase(path, messages) : WriteSquishBase(path, messages);
  if (!written) {
    std::cerr << "mkbase: cannot write the base " << path << "\n";
    return 1;
  }
  if (dump) std::cout << WriteMessageFormat(messages) << std::flush;
  return 0;
}
