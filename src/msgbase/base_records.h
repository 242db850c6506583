// Record layouts of the Squish and JAM base files and of FTS-0001 stored messages, one table
// per record (offset, size, meaning), with the constants the readers use, and field readers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drav {

inline std::uint16_t LoadU16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t LoadU32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The tables below follow the public Squish and JAM message base descriptions. Every
// number is a little-endian integer, unsigned unless marked signed; offsets and sizes are in
// bytes. The last column names the constant for the field, or says "unused": the readers
// never look at those fields, do not check signatures or ids, and number articles by
// position in the index (FirstArticleNo, the first record) rather than by any number the
// files store. A count greater than the number of whole index records is cut to that number.
//
// A Squish base at path P is P.sqd (base header, then one frame per message) and P.sqi (one
// index record per message, in article order).

// Squish .sqd base header, at offset 0 of the .sqd file:
//   offset size field            meaning                                        constant
//        0    2 len              size of this header, 256                       unused
//        2    2 rsvd1            reserved                                       unused
//        4    4 num_msg          number of messages: the count, and the last    SquishNumMsgAt
//                                article number
//        8    4 high_msg         highest message number, as num_msg             unused
//       12    4 skip_msg         messages the packer leaves alone at the start  unused
//       16    4 high_water       message number of the high-water mark          unused
//       20    4 uid              next UMSGID to give                            unused
//       24   80 base             the base's path, NUL-padded                    unused
//      104    4 begin_frame      offset of the first frame                      unused
//      108    4 last_frame       offset of the last frame                       unused
//      112    4 free_frame       offset of the first free frame                 unused
//      116    4 last_free_frame  offset of the last free frame                  unused
//      120    4 end_frame        offset of the end of the frames                unused
//      124    4 max_msg          most messages to keep                          unused
//      128    2 keep_days        oldest message to keep, in days                unused
//      130    2 sz_sqhdr         size of a frame header, 28                     unused
//      132  124 rsvd2            reserved                                       unused
//      256      (end)                                                           SquishBaseSize
inline constexpr std::size_t SquishBaseSize = 256;
inline constexpr std::size_t SquishNumMsgAt = 4;
// Squish .sqi index record; record k (from 0) is article k + 1 and lies at 12 * k:
//   offset size field   meaning                                                 constant
//        0    4 ofs     offset of the message's frame in the .sqd file          SquishIndexOfsAt
//        4    4 umsgid  the message's unique id, by which replyto names it      SquishIndexUmsgIdAt
//        8    4 hash    hash of the receiver's name                             unused
//       12      (end)                                                           SquishIndexSize
inline constexpr std::size_t SquishIndexSize = 12;
inline constexpr std::size_t SquishIndexOfsAt = 0;
inline constexpr std::size_t SquishIndexUmsgIdAt = 4;
// Squish frame header, at the ofs of an index record; the message header (XMSG) follows it,
// then clen bytes of control information, then the text:
//   offset size field         meaning                                           constant
//        0    4 id            frame signature, 0xAFAE4453                       unused
//        4    4 next_frame    offset of the next frame, 0 for none              unused
//        8    4 prev_frame    offset of the previous frame, 0 for none          unused
//       12    4 frame_length  bytes the frame holds after this header           unused
//       16    4 msg_length    bytes of XMSG, control information and text       SquishMsgLengthAt
//       20    4 clen          bytes of control information                      SquishClenAt
//       24    2 frame_type    0 for a message, 1 for a free frame               unused
//       26    2 rsvd          reserved                                          unused
//       28      (end)                                                           SquishFrameSize
inline constexpr std::size_t SquishFrameSize = 28;
inline constexpr std::size_t SquishMsgLengthAt = 16;
inline constexpr std::size_t SquishClenAt = 20;
// Squish message header (XMSG), right after the frame header; offsets from its start:
//   offset size field         meaning                                           constant
//        0    4 attr          message attributes                                unused
//        4   36 from          sender's name, CP866, NUL-padded (a name of all   XmsgFromAt,
//                             36 bytes has no NUL)                              XmsgNameSize
//       40   36 to            receiver's name, as from                          XmsgToAt
//       76   72 subj          subject, as from                                  XmsgSubjAt,
//                                                                               XmsgSubjSize
//      148    8 orig          sender's address: zone, net, node, point (2 each) XmsgOrigAt
//      156    8 dest          receiver's address, as orig                       XmsgDestAt
//      164    2 date_written  DOS date of writing: bits 0-4 day, 5-8 month,     XmsgDateAt
//                             9-15 years since 1980
//      166    2  (its time)   DOS time of writing: bits 0-4 seconds / 2, 5-10   XmsgTimeAt
//                             minutes, 11-15 hours
//      168    4 date_arrived  DOS date and time of arrival                      unused
//      172    2 utc_ofs       writer's offset from UTC, in minutes (signed)     unused
//      174    4 replyto       UMSGID of the message this one answers, 0 for     XmsgReplyToAt
//                             none
//      178   36 replies       UMSGIDs of up to nine replies                     unused
//      214    4 umsgid        the message's unique id                           unused
//      218   20 ftsc_date     the date as text, as in a packet                  unused
//      238      (end)                                                           SquishXmsgSize
// Control information: clen bytes right after the XMSG, the FTN kludges each introduced by
// 0x01 with no line ends between them, possibly ended by a NUL; the readers take the MSGID
// and REPLY kludges. Text: msg_length - 238 - clen bytes after it, CP866 lines each ended by CR.
inline constexpr std::size_t SquishXmsgSize = 238;
inline constexpr std::size_t XmsgFromAt = 4;
inline constexpr std::size_t XmsgToAt = 40;
inline constexpr std::size_t XmsgSubjAt = 76;
inline constexpr std::size_t XmsgNameSize = 36;
inline constexpr std::size_t XmsgSubjSize = 72;
inline constexpr std::size_t XmsgOrigAt = 148;
inline constexpr std::size_t XmsgDestAt = 156;
inline constexpr std::size_t XmsgDateAt = 164;
inline constexpr std::size_t XmsgTimeAt = 166;
inline constexpr std::size_t XmsgReplyToAt = 174;

// A JAM base at path P is P.jhr (base header, then each message's fixed header followed by
// its subfields), P.jdx (one index record per message, in article order), P.jdt (the texts)
// and P.jlr (the users' last-read records, which the readers never open).

// JAM .jhr base header, at offset 0 of the .jhr file:
//   offset size field        meaning                                            constant
//        0    4 Signature    "JAM" and a NUL                                    unused
//        4    4 DateCreated  when the base was made, seconds since 1970         unused
//        8    4 ModCounter   raised by each writer's update                     unused
//       12    4 ActiveMsgs   number of messages not deleted: the count, and     JamActiveMsgsAt
//                            the last article number
//       16    4 PasswordCRC  CRC-32 of the base's password, 0xFFFFFFFF for none unused
//       20    4 BaseMsgNum   message number of the first index record           JamBaseMsgNumAt
//       24 1000 RSRVD        reserved                                           unused
//     1024      (end; the first message header follows)                         JamBaseSize
inline constexpr std::size_t JamBaseSize = 1024;
inline constexpr std::size_t JamActiveMsgsAt = 12;
inline constexpr std::size_t JamBaseMsgNumAt = 20;
// JAM .jdx index record; record k (from 0) is article k + 1 and lies at 8 * k:
//   offset size field      meaning                                              constant
//        0    4 UserCRC    CRC-32 of the receiver's name in lower case          unused
//        4    4 HdrOffset  offset of the message header in the .jhr file;       JamIndexHdrOffsetAt
//                          0xFFFFFFFF for none (no such article)                JamNoHeader
//        8      (end)                                                           JamIndexSize
inline constexpr std::size_t JamIndexSize = 8;
inline constexpr std::size_t JamIndexHdrOffsetAt = 4;
inline constexpr std::uint32_t JamNoHeader = 0xFFFFFFFFu;
// JAM .jhr message header, at the HdrOffset of an index record; SubfieldLen bytes of
// subfields follow it:
//   offset size field          meaning                                          constant
//        0    4 Signature      "JAM" and a NUL                                  unused
//        4    2 Revision       header revision, 1                               unused
//        6    2 ReservedWord   reserved                                         unused
//        8    4 SubfieldLen    bytes of subfields after this header             JamSubfieldLenAt
//       12    4 TimesRead      times the message was read                       unused
//       16    4 MSGIDcrc       CRC-32 of the MSGID subfield                     unused
//       20    4 REPLYcrc       CRC-32 of the REPLY subfield                     unused
//       24    4 ReplyTo        number of the message this one answers, 0 for    JamReplyToAt
//                              none (its article: ReplyTo - BaseMsgNum + 1)
//       28    4 Reply1st       number of the first reply                        unused
//       32    4 ReplyNext      number of the next reply to the same message     unused
//       36    4 DateWritten    when written, seconds since 1970 (local clock)   JamDateWrittenAt
//       40    4 DateReceived   when received                                    unused
//       44    4 DateProcessed  when the tosser or scanner handled it            unused
//       48    4 MessageNumber  the message's number                             unused
//       52    4 Attribute      attribute bits (local, echo, deleted, ...)       unused
//       56    4 Attribute2     reserved attribute bits                          unused
//       60    4 TxtOffset      offset of the text in the .jdt file              JamTxtOffsetAt
//       64    4 TxtLen         bytes of text                                    JamTxtLenAt
//       68    4 PasswordCRC    CRC-32 of the message's password                 unused
//       72    4 Cost           cost of the message                              unused
//       76      (end; the subfields follow)                                     JamHeaderSize
// A deleted message (Attribute bit 0x80000000) is read like any other.
inline constexpr std::size_t JamHeaderSize = 76;
inline constexpr std::size_t JamSubfieldLenAt = 8;
inline constexpr std::size_t JamReplyToAt = 24;
inline constexpr std::size_t JamDateWrittenAt = 36;
inline constexpr std::size_t JamTxtOffsetAt = 60;
inline constexpr std::size_t JamTxtLenAt = 64;
// JAM subfield, one after another in the SubfieldLen bytes after a message header:
//   offset size    field   meaning                                              constant
//        0    2    LoID    what the data is (below)                             read
//        2    2    HiID    reserved                                             unused
//        4    4    DatLen  bytes of data                                        read
//        8    DatLen data  the value, text without a NUL                        JamSubfieldHeadSize
// LoID values the readers take (ParseJamSubfields): 0 sender's address, 1 receiver's
// address, 2 sender's name, 3 receiver's name, 4 MSGID, 6 subject, and 2000 an FTS kludge,
// of which only REPLYADDR and RFC-REPLY-TO are kept; the Message-ID index (ReadJamLinks)
// takes 4 MSGID and 5 REPLY. Unused: 7 PID, 8 trace,
// 9-13 attached and requested files, 1000 binary data, 2001 SEEN-BY, 2002 PATH, 2003 FLAGS,
// 2004 TZUTC.
inline constexpr std::size_t JamSubfieldHeadSize = 8;
// JAM .jdt text: TxtLen bytes at TxtOffset, CP866 lines each ended by CR; the kludges are
// subfields, not lines of the text.
// JAM .jlr last-read record, one per user (never opened by the readers):
//   offset size field        meaning                                            constant
//        0    4 UserCRC      CRC-32 of the user's name in lower case            unused
//        4    4 UserID       the user's unique id                               unused
//        8    4 LastReadMsg  number of the last message the user read           unused
//       12    4 HighReadMsg  highest message number the user read               unused
//       16      (end)

// A directory of FTS-0001 stored messages holds one file per message, N.msg, whose number N
// is its article number. Each file is a fixed header, then the text up to a NUL: kludge lines
// (0x01 first: MSGID, REPLY, INTL, FMPT, TOPT, CHRS, ...), the lines of the message, and for
// echomail the origin line, SEEN-BY lines and PATH kludges; lines each ended by CR.
// Stored message header, at offset 0 of the file:
//   offset size field         meaning                                           constant
//        0   36 fromUserName  sender's name, NUL-padded (a name of all 36 bytes  MsgFromAt,
//                             has no NUL)                                       MsgNameSize
//       36   36 toUserName    receiver's name, as fromUserName                  MsgToAt
//       72   72 subject       subject, as fromUserName                          MsgSubjAt,
//                                                                               MsgSubjSize
//      144   20 dateTime      "01 Jan 86  02:34:56", or "Mon  1 Jan 86 02:34"   MsgDateAt,
//                                                                               MsgDateSize
//      164    2 timesRead     times the message was read                        unused
//      166    2 destNode      receiver's node                                   MsgDestNodeAt
//      168    2 origNode      sender's node                                     MsgOrigNodeAt
//      170    2 cost          cost of the message                               unused
//      172    2 origNet       sender's net                                      MsgOrigNetAt
//      174    2 destNet       receiver's net                                    MsgDestNetAt
//      176    2 destZone      receiver's zone, 0 when the writer leaves it out  MsgDestZoneAt
//      178    2 origZone      sender's zone, as destZone                        MsgOrigZoneAt
//      180    2 destPoint     receiver's point, as destZone                     MsgDestPointAt
//      182    2 origPoint     sender's point, as destZone                       MsgOrigPointAt
//      184    2 replyTo       number of the message this one answers, 0 for     MsgReplyToAt
//                             none (its article number)
//      186    2 attribute     attribute bits (private, crash, sent, local, ...) unused
//      188    2 nextReply     number of the first reply                         unused
//      190      (end; the text follows)                                         MsgHeaderSize
// The INTL kludge ("INTL destZ:N/F origZ:N/F") gives both zones; FMPT and TOPT give the
// sender's and the receiver's point.
inline constexpr std::size_t MsgHeaderSize = 190;
inline constexpr std::size_t MsgFromAt = 0;
inline constexpr std::size_t MsgToAt = 36;
inline constexpr std::size_t MsgSubjAt = 72;
inline constexpr std::size_t MsgNameSize = 36;
inline constexpr std::size_t MsgSubjSize = 72;
inline constexpr std::size_t MsgDateAt = 144;
inline constexpr std::size_t MsgDateSize = 20;
inline constexpr std::size_t MsgDestNodeAt = 166;
inline constexpr std::size_t MsgOrigNodeAt = 168;
inline constexpr std::size_t MsgOrigNetAt = 172;
inline constexpr std::size_t MsgDestNetAt = 174;
inline constexpr std::size_t MsgDestZoneAt = 176;
inline constexpr std::size_t MsgOrigZoneAt = 178;
inline constexpr std::size_t MsgDestPointAt = 180;
inline constexpr std::size_t MsgOrigPointAt = 182;
inline constexpr std::size_t MsgReplyToAt = 184;

}  // namespace drav
