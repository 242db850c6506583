// FTN echomail as the posting gate writes it: the packed message, the posted article turned
// into one, and the type 2+ packet that carries such messages to the tosser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/code_page.h"
#include "core/date_time.h"
#include "core/line_list.h"
#include "core/sliced_work.h"
#include "ftn/ftn_address.h"

namespace drav {

inline constexpr std::size_t PacketHeaderSize = 58;

// The widths of a packed message's names and subject, their closing zero byte included.
inline constexpr std::size_t FtnNameLength = 36;
inline constexpr std::size_t FtnSubjectLength = 72;

// Where a netmail message goes: its sender's and its addressee's addresses.
struct NetmailRoute {
  FtnAddress from;
  FtnAddress to;
};

// The attribute word of a private message (FTS-0001).
inline constexpr std::uint16_t PrivateAttribute = 0x0001;

// One packed message: the names and subject in CP866, and the message text line by line;
// netmail has its route, echomail none.
struct FtnMessage {
  std::string ToName = "All";
  std::string FromName = "Anon Sender";
  std::string Subject;
  std::vector<std::string> Text;
  std::optional<NetmailRoute> Route;
};

// A posted article as the gate takes it: the message without its AREA line, every group its
// Newsgroups headers name, in their order, each once, and the message it follows up.
struct PostedArticle {
  FtnMessage message;
  std::vector<std::string> newsgroups;
  std::string parentMessageId;  // the last Message-ID of References; empty for none
  std::string messageId;        // its Message-ID when that is valid; empty otherwise
  bool addressed = false;       // an X-Comment-To named the recipient
  // A charset the article names (its text's Content-Type, or an encoded word of its head)
  // that no table serves: such an article is not to be posted. Empty when all were known.
  std::string unknownCharset;
};

// The line that closes the text of an article whose parts other than its first plain text
// (attachments, an HTML alternative) were left out, or that had no plain text at all.
inline constexpr const char* PartsLeftOutNote = "[parts of the article other than its plain text were left out]";

// Turns the received article (its lines as they came, the terminating "." last) into the
// message. The head is unfolded and its encoded words read (8-bit bytes outside them in the
// charset the article's Content-Type names, else the served charset); the body is read as
// its MIME head says: its first text/plain part, the transfer encoding undone, flowed lines
// joined, in its charset (the served one when it names none). Names, subject and text go to
// CP866, characters CP866 lacks as look-alikes or "?", with a CHRS kludge saying so; names
// and subject are cut to their fields, MSGID and REPLY mapped from Message-ID and References
// (newMsgId when there is no usable Message-ID), a valid Message-ID that the MSGID does not
// give back kept in an RFC-Message-ID kludge, the body kept from making kludges, tearline
// and origin line with the gate's address last; REPLYTO names the FTN-to-UUCP gateway
// uucpGateAddress, where netmail replies to the poster go. Sliced work in time linear in the article's
// bytes; the article must outlive it.
Sliced<PostedArticle> ConvertArticle(const LineList& article, std::string fidoAddress, std::string uucpGateAddress,
                                     std::string newMsgId, Charset served);
// The initials an FTN quote carries for the name of the quoted author: the first letter of
// each of its first three words ("Ivan Petrov" gives "IP"); none for "All" or no name.
std::string QuoteInitials(std::string_view name);
// A follow-up's Internet quotes made FTN quotes: every line of the text that begins with
// ">" gets a blank and the initials in front ("> text" becomes " IP> text", ">> text"
// " IP>> text"); without initials nothing changes. Sliced work, a line a piece.
Sliced<bool> MakeFtnQuotes(FtnMessage& message, std::string initials);
// The first bytes of a value that fit a field of the width with its closing zero byte.
std::string CutToField(std::string_view value, std::size_t width);

// Writes a packet from orig to dest, dated when, to path, which must not exist yet: the
// message once for each area tag, its text behind the AREA line of the tag; netmail (a message
// with its route) once, without an AREA line, whatever the tags. Gives false (and
// leaves no file behind) when the file cannot be created or written in full, and failure
// then names the file and the system's error. Sliced work,
// one line of text a piece; the message must outlive it.
Sliced<bool> WriteEchomailPacket(std::string path, FtnAddress orig, FtnAddress dest, DateTimeParts when,
                                 const FtnMessage& message, std::vector<std::string> areaTags, std::string& failure);

// The date of a packed message, "05 Mar 99  14:07:09".
std::string FtnDateText(const DateTimeParts& when);

// The 58 bytes of a type 2+ packet header, and the packed message header from its type
// word to the end of the subject; 16-bit fields least significant byte first. A netmail
// message's header is addressed by its route, not by orig and dest, and marked private.
std::string PacketHeader(const FtnAddress& orig, const FtnAddress& dest,
                         const DateTimeParts& when);
std::string PackedMessageHeader(const FtnAddress& orig, const FtnAddress& dest,
                                const std::string& dateText, const FtnMessage& message);

// The packet's name for a time in seconds: eight upper-case hexadecimal digits and ".pkt".
std::string PacketFileName(std::uint32_t seconds);

}  // namespace drav
