// mkseeds: writes a small seed corpus for each fuzz target, made by the fixture writers.
//
// Command line (scripts/fuzz.sh relies on it):
//   mkseeds DIR
// writes DIR/<target>/<seed> for the targets areas_fuzz, jam_fuzz, squish_fuzz, msgdir_fuzz,
// subfields_fuzz and messagetext_fuzz (the names of the files in fuzz/ without .cpp).
// Exit status 0 on success, 1 on a write error, 2 on bad arguments.
#include <iostream>
#include <string>
#include <vector>

#include "tools/fixtures/FixtureFiles.h"
#include "tools/fixtures/FixtureMessage.h"
#include "tools/fixtures/FuzzFiles.h"
#include "tools/fixtures/JamWriter.h"
#include "tools/fixtures/MsgDirWriter.h"
#include "tools/fixtures/ToolArguments.h"
#include "tools/fixtures/SquishWriter.h"

namespace {

using namespace drav::fixtures;

struct Seed {
  std::string target, name, bytes;
};

void SetU32(std::string& bytes, std::size_t at, std::uint32_t value) {
  std::string field;
  PutU32(field, value);
  if (at + 4 <= bytes.size()) bytes.replace(at, 4, field);
}

std::vector<std::string> BaseFiles(const TempDir& dir, bool jam, const std::vector<FixtureMessage>& messages) {
  const std::string path = dir.File(jam ? "jam" : "squish");
  if (jam) {
    WriteJamBase(path, messages);
    return {ReadWholeFile(path + ".jhr"), ReadWholeFile(path + ".jdx"), ReadWholeFile(path + ".jdt")};
  }
  WriteSquishBase(path, messages);
  return {ReadWholeFile(path + ".sqd"), ReadWholeFile(path + ".sqi")};
}

std::vector<Seed> Seeds() {
  const TempDir dir;
  std::vector<FixtureMessage> messages = GenerateMessages(3, 11);
  messages[1].RfcReplyTo = "someone@example.org";
  messages[2].RawDosDate = true;
  messages[2].DosDate = 0x2DBF;
  messages[2].DosTime = 0xFFFF;
  std::vector<Seed> seeds;
  seeds.push_back({"areas_fuzz", "areas", "System ! Sysop\r\n!%/a RU.FIDO 2:5020/1\r\n$%/b SU.GENERAL\r\n; comment\r\n"
                                          "!%/missing GONE\r\n"});
  seeds.push_back({"areas_fuzz", "odd", "\t !%/b\tdup  x\n$%/a DUP\n!\n$\n!%/a\n  $%/b x.y\n!%/a X.Y.Z\n"});
  for (const bool jam : {true, false}) {
    const std::string target = jam ? "jam_fuzz" : "squish_fuzz";
    std::vector<std::string> files = BaseFiles(dir, jam, messages);
    seeds.push_back({target, "base", JoinFuzzInput(files)});
    seeds.push_back({target, "empty", JoinFuzzInput(BaseFiles(dir, jam, {}))});
    if (jam) {
      SetU32(files[0], 12, 0xDEADBEEFu);        // ActiveMsgs garbage
      SetU32(files[1], 8 + 4, 0xFFFFFFFFu);     // second index record deleted
      SetU32(files[0], 1024 + 8, 0x7FFFFFFFu);  // SubfieldLen past the end
      SetU32(files[0], 1024 + 64, 0xFFFFFFF0u); // TxtLen past the end
    } else {
      SetU32(files[0], 4, 0xFFFFFFFFu);          // num_msg garbage
      SetU32(files[0], 256 + 16, 0xFFFFFFF0u);   // msg_length past the end
      SetU32(files[0], 256 + 20, 0x7FFFFFFFu);   // clen past the end
      SetU32(files[1], 12, 0xFFFFFFF0u);          // frame offset past the end
    }
    seeds.push_back({target, "damaged", JoinFuzzInput(files)});
  }
  // Three stored messages: echomail, netmail to a point, one answering the first; then the
  // same with a header cut short, a text without its NUL and a date of no known form.
  std::vector<NumberedMessage> stored = {{1, messages[0], false}, {2, messages[1], true}, {5, messages[2], false}};
  stored[1].Message.FromAddr = "2:5020/1.7";
  stored[1].Message.ToAddr = "1:234/5.6";
  stored[2].Message.ReplyTo = 1;
  std::vector<std::string> msgFiles;
  for (const NumberedMessage& message : stored) msgFiles.push_back(StoredMessageFile(message));
  seeds.push_back({"msgdir_fuzz", "messages", JoinFuzzInput(msgFiles)});
  msgFiles[0].resize(150);
  msgFiles[1].pop_back();
  msgFiles[2].replace(144, 20, "Xyz 99 Foo 1 99:99:");
  seeds.push_back({"msgdir_fuzz", "damaged", JoinFuzzInput(msgFiles)});
  for (std::size_t i = 0; i < messages.size(); ++i) {
    seeds.push_back({"subfields_fuzz", "message" + std::to_string(i + 1), JamSubfields(messages[i])});
    seeds.push_back({"messagetext_fuzz", "message" + std::to_string(i + 1), JoinWithCr(StoredLines(messages[i], true))});
  }
  seeds.push_back({"messagetext_fuzz", "line-ends", std::string("a\r\nb\r\rc\x01MSGID: 1:2/3 4\r\x8D\0\rtail", 30)});
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* usage = "usage: mkseeds DIR\n";
  if (const auto status = drav::fixtures::HelpOrUnknownOption(argc, argv, usage, {})) return *status;
  if (argc != 2) {
    std::cerr << usage;
    return 2;
  }
  const std::string dir = argv[1];
  for (const Seed& seed : Seeds()) {
    const std::string targetDir = dir + "/" + seed.target;
    if (!MakeDirectories(targetDir) || !WriteWholeFile(targetDir + "/" + seed.name, seed.bytes)) {
      std::cerr << "mkseeds: cannot write " << targetDir << "/" << seed.name << "\n";
      return 1;
    }
  }
  return 0;
}
