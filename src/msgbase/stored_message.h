// One message as a base reader gives it: the header fields, the ids and addresses of its
// kludges or subfields, its date and, when the whole message was read, its text lines; and
// the ids and reply link of a message, which is all the Message-ID index reads.
#pragma once

#include <cstdint>
#include <string>

#include "core/date_time.h"
#include "core/line_list.h"

namespace drav {

// The values stand as the base stores them: names, subject and text in the charset the CHRS
// kludge names, CP866 without one (the text also in that of a CHRS line of its own, when the
// header has none). A JAM message gives its subfields (addresses, MSGID, the REPLYADDR,
// RFC-REPLY-TO, CHRS and TZUTC kludges); a Squish message gives the address and value of its
// MSGID kludge, its CHRS and TZUTC kludges and the receiver's address of its header; a stored
// message file gives its header's addresses when it is netmail, with INTL, FMPT and TOPT.
struct StoredMessage {
  std::string From;
  std::string To;
  std::string Subject;
  std::string FromAddr;    // the sender's FTN address, when the base gives one
  std::string ToAddr;
  std::string MsgId;       // the MSGID value, "address serial"
  std::string RfcReplyTo;  // JAM: the value of an RFC-REPLY-TO kludge
  std::string ReplyAddr;   // JAM: the value of a REPLYADDR kludge
  // The value of an RFC-Message-ID kludge: the Message-ID of the article the gate wrote the
  // message for; empty for none. It counts only when it is a valid Message-ID.
  std::string RfcMessageId;
  // The value of the CHRS kludge ("CP866 2"): a JAM subfield or Squish control information;
  // empty for none.
  std::string Chrs;
  // When the text was read, the value of its first CHRS kludge line, which a tosser may
  // leave in the text; empty for none.
  std::string TextChrs;
  // The value of the TZUTC kludge (FTS-4008, "-0500"): the writer's offset from UTC, of which
  // Written is the local time; empty for none.
  std::string TzUtc;
  DaysSince1899 Written = 0;   // when the message was written
  std::uint32_t ReplyTo = 0;  // JAM: the number of the message this one answers; 0 for none
  LineList Text;           // the text lines; empty when only the header was read
};

// What the Message-ID index reads of a message, from its header alone: the MSGID, REPLY and
// RFC-Message-ID values as stored, and the base's reply link to the message it answers (JAM: that message's
// number, ReplyTo; Squish: its UMSGID, replyto), 0 for none.
struct StoredLinks {
  std::string MsgId;
  std::string Reply;
  std::string RfcMessageId;
  std::uint32_t ReplyLink = 0;
};

// Empties every field but the text lines, keeping the strings' storage for the next message.
inline void ClearHeaderFields(StoredMessage& message) {
  for (std::string* field : {&message.From, &message.To, &message.Subject, &message.FromAddr, &message.ToAddr,
                             &message.MsgId, &message.RfcReplyTo, &message.ReplyAddr, &message.RfcMessageId,
                             &message.Chrs, &message.TextChrs, &message.TzUtc})
    field->clear();
  message.Written = 0;
  message.ReplyTo = 0;
}

}  // namespace drav
