// The FTN packet writer: the whole file's bytes for a fixed clock and addresses, the date
// text, the name and subject fields at their widths, and files it must not write.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ftn/ftn_message.h"

namespace drav {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Bytes written as hexadecimal pairs separated by blanks.
std::string Hex(const char* pairs) {
  std::string bytes;
  // The loop steps by one over a blank and by two over a pair, so "CF 07" gives the bytes 0xCF and
  // 0x07. Digits must come in pairs: after a lone last digit the step of two would carry p past
  // the terminating zero.
  for (const char* p = pairs; *p != '\0';) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    bytes += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
    p += 2;
  }
  return bytes;
}

std::string ReadFile(const fs::path& path) {
  // Binary mode keeps CR, LF and zero bytes as they are on disk. A file that cannot be opened
  // reads as an empty string, so a missing packet shows up as a failed comparison.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

DaysSince1899 FixedClock() { return EncodeDateTime({1999, 3, 5, 14, 7, 9}); }

class PacketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the path has to sit in a writable
    // string. Each test gets a directory of its own.
    std::string name = (fs::temp_directory_path() / "drav-packet-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    dir = name;
  }
  void TearDown() override {
    fs::remove_all(dir);
  }
  // Writes the message to the areas as the gate 1:2/3.4 sends it to 1:2/3 at the fixed time.
  static bool Write(const fs::path& path, const FtnMessage& message, const std::vector<std::string>& tags) {
    // The failure text is dropped here; the tests that use this helper look only at the result and
    // at the files.
    std::string failure;
    return RunToEnd(WriteEchomailPacket(path.string(), Orig, Dest, When, message, tags, failure));
  }
  static inline const FtnAddress Orig = ParseFtnAddress("1:2/3.4");
  static inline const FtnAddress Dest = ParseFtnAddress("1:2/3");
  // The time goes through the day count and back, so the expected 14:07:09 also needs that round
  // trip to keep the seconds.
  static inline const DateTimeParts When = DecodeDateTime(FixedClock());
  fs::path dir;
};

TEST_F(PacketTest, WritesTheWholePacket) {
  FtnMessage message;
  message.FromName = "Olga";
  // ToName is left unset, and the expected bytes below have "All" in its place.
  message.Subject = "hi";
  message.Text = {"hi"};
  const fs::path path = dir / "00000001.pkt";
  ASSERT_TRUE(Write(path, message, {"x"}));

  // Numbers are 16-bit with the low byte first: 1999 is 0x07CF and goes out as CF 07. Months count
  // from zero, so March is 02 00. The point 4 of the sender appears as 04 00, and the destination
  // without a point as 00 00. The s suffix keeps the zero bytes inside the literals. Of the last
  // three zeros, one ends the text and two end the packet.
  const std::string expected =
      // Packet header: nodes, date and time, baud, type 2, nets.
      Hex("03 00 03 00 CF 07 02 00 05 00 0E 00 07 00 09 00 00 00 02 00 02 00 02 00") +
      // Product code, revision, password, zones, auxiliary net, capability copy.
      Hex("00 00 00 00 00 00 00 00 00 00 01 00 01 00 00 00 00 01") +
      // Product code, revision, capability word, zones, points, product data.
      Hex("00 00 01 00 01 00 01 00 04 00 00 00 00 00 00 00") +
      // Packed message: type 2, nodes, nets, attribute, cost.
      Hex("02 00 03 00 03 00 02 00 02 00 00 00 00 00") +
      "05 Mar 99  14:07:09\0All\0Olga\0hi\0"s + "AREA:x\rhi\r\0\0\0"s;
  EXPECT_EQ(ReadFile(path), expected);
  // The header function must give the same bytes the file starts with, and PacketHeaderSize must
  // be their exact length: 24 + 18 + 16 = 58.
  EXPECT_EQ(PacketHeader(Orig, Dest, When),
            expected.substr(0, PacketHeaderSize));
}

TEST_F(PacketTest, DateText) {
  EXPECT_EQ(FtnDateText(When), "05 Mar 99  14:07:09");
  // The year is cut to two digits, so 2000 becomes "00"; day and time fields keep their leading
  // zeros.
  EXPECT_EQ(FtnDateText({2000, 12, 31, 23, 59, 58}), "31 Dec 00  23:59:58");
  EXPECT_EQ(FtnDateText({2024, 1, 1, 0, 0, 0}), "01 Jan 24  00:00:00");
  const std::string header = PacketHeader({}, {}, {2000, 1, 2, 3, 4, 5});
  // Offset 4 skips the two node numbers. The 12 bytes are year, month, day, hour, minute and
  // second: 2000 is D0 07, and January is 00 00.
  EXPECT_EQ(header.substr(4, 12), Hex("D0 07 00 00 02 00 03 00 04 00 05 00"));
}

TEST_F(PacketTest, NameFieldsEndWithTheirZeroByteInsideTheirWidths) {
  FtnMessage message;
  // One character more than the 35 that fit before the zero byte; the 80 of the subject are cut to
  // 71 in the same way. The empty sender leaves just its zero byte, hence the two zeros in a row.
  message.ToName = std::string(36, 't');
  message.FromName = "";
  message.Subject = std::string(80, 's');
  const std::string bytes = PackedMessageHeader({}, {}, FtnDateText(When), message);
  // 14 bytes of fixed fields, then the 19 characters of the date and their zero byte.
  const std::size_t names = 14 + 20;
  EXPECT_EQ(bytes.substr(names),
            std::string(35, 't') + "\0\0"s + std::string(71, 's') + "\0"s);

  message.ToName = "All";
  // Exactly 71 characters fit uncut. "All" shows that a short name is not padded to its width.
  message.Subject = std::string(71, 's');
  EXPECT_EQ(PackedMessageHeader({}, {}, FtnDateText(When), message).substr(names),
            "All\0\0"s + std::string(71, 's') + "\0"s);
}

TEST_F(PacketTest, OneMessageForEachAreaBeforeTheEndOfThePacket) {
  FtnMessage message;
  message.Text = {"\x01MSGID: 1:2/3 00000001", "x"};
  const fs::path path = dir / "00000002.pkt";
  ASSERT_TRUE(Write(path, message, {"A", "B"}));
  const std::string packed = PackedMessageHeader(Orig, Dest, FtnDateText(When), message);
  const std::string text = "\x01MSGID: 1:2/3 00000001\rx\r\0"s;
  // Each area gets the whole message again with its own header and AREA line. The text already
  // carries its closing zero, so just the two zeros that end the packet follow.
  EXPECT_EQ(ReadFile(path).substr(PacketHeaderSize), packed + "AREA:A\r" + text + packed + "AREA:B\r" + text + "\0\0"s);

  // A long text goes out in pieces, whole and in order.
  FtnMessage longer;
  // With their CRs these lines come to 208,890 bytes.
  for (int i = 0; i < 20000; ++i) longer.Text.push_back("line " + std::to_string(i));
  const fs::path large = dir / "00000003.pkt";
  ASSERT_TRUE(Write(large, longer, {"A"}));
  std::string expected = PackedMessageHeader(Orig, Dest, FtnDateText(When), longer) + "AREA:A\r";
  for (const std::string& line : longer.Text) expected += line + "\r";
  EXPECT_EQ(ReadFile(large).substr(PacketHeaderSize), expected + "\0\0\0"s);
}

TEST_F(PacketTest, NeverReplacesAFileNorWritesOutsideADirectory) {
  FtnMessage message;
  const fs::path taken = dir / "taken.tmp";
  // The temporary stream closes at the end of this statement, so "keep" is on disk before the
  // write is tried.
  std::ofstream(taken) << "keep";
  EXPECT_FALSE(Write(taken, message, {"x"}));
  EXPECT_EQ(ReadFile(taken), "keep");

  const fs::path missing = dir / "missing" / "x.tmp";
  EXPECT_FALSE(Write(missing, message, {"x"}));
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(PacketTest, WritingEndedHalfWayLeavesNoFile) {
  FtnMessage message;
  // The text must be long enough that ten slices do not finish it, or the Resume assertion below
  // would fail.
  for (int i = 0; i < 50000; ++i) message.Text.push_back("line " + std::to_string(i));
  const fs::path path = dir / "unfinished.tmp";
  std::string failure;
  {
    // The work lives only inside this block. Leaving the block destroys it unfinished, and that
    // alone has to remove the partial file.
    Sliced<bool> writing = WriteEchomailPacket(path.string(), Orig, Dest, When, message, {"A", "B"}, failure);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(writing.Resume());
    EXPECT_TRUE(fs::exists(path));
  }
  // The whole directory is checked, so a leftover under another name would fail too.
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST(PacketFileNameTest, EightUpperCaseHexDigits) {
  EXPECT_EQ(PacketFileName(0x3A6B7C8Du), "3A6B7C8D.pkt");
  // Short numbers are filled with zeros on the left to eight digits; the largest 32-bit value
  // needs no filling.
  EXPECT_EQ(PacketFileName(0xABCu), "00000ABC.pkt");
  EXPECT_EQ(PacketFileName(0xFFFFFFFFu), "FFFFFFFF.pkt");
}

}  // namespace
}  // namespace drav
