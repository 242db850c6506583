// The POST command: collects the article up to its "." line, keeps a copy in the work file,
// writes it as an FTN packet into the mailer inbound and touches the posting flag file.
#include "nntp/cmd_post.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/charsets.h"
#include "core/event_log.h"
#include "core/files.h"
#include "core/settings.h"
#include "core/text_fields.h"
#include "core/unix_time.h"
#include "ftn/ftn_message.h"
#include "msgbase/area_list.h"
#include "msgbase/message_id_index.h"
#include "nntp/group_base.h"
#include "nntp/reply_codes.h"
#include "nntp/session.h"

namespace drav {

namespace {

// How many taken names the packet name search passes over before it gives up, and how
// many leftover temporary names of an earlier process with the same id are passed over.
constexpr int MaxNameAttempts = 65536;
constexpr int MaxTemporaryAttempts = 100;

// One article line as it arrived, with the doubled leading dot of the wire undone, into
// Text; the posting gate reads the article's charsets once it is whole. Past the size limit,
// or after a line longer than the line reader keeps, the article is dropped but still read
// to its end.
void TakeArticleLine(Session& slot, std::string_view line, bool tooLong) {
  if (!line.empty() && line.front() == '.') line.remove_prefix(1);
  slot.PostBytes += line.size() + 2;
  if (tooLong || slot.PostBytes > MaxArticleBytes) {
    slot.PostBytes = MaxArticleBytes + 1;
    slot.Text.clear();
    return;
  }
  slot.Text.emplace_back(line);
}

// The work file gets the article's lines under a temporary name first, so a failed write
// never leaves half a file under the real name. It lies in WorkPath, or in the current
// directory when none is set.
bool SaveWorkFile(const SettingsRecord& settings, const LineList& text) {
  const std::string path = settings.WorkPath + PostWorkFile;
  const std::string temporary = path + ".tmp";
  TextFile file;
  if (!OpenTextWrite(file, temporary)) return false;
  bool written = true;
  for (const std::string& line : text) {
    if (!WriteTextLine(file, line)) {
      written = false;
      break;
    }
  }
  written = CloseTextFile(file) && written;
  if (written && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  std::remove(temporary.c_str());
  return false;
}

// Writes the packet under a name of this process's own that no tosser picks up.
bool WriteTemporaryPacket(const SettingsRecord& settings, unsigned& serial,
                          const std::vector<FtnMessage>& messages, const DateTimeParts& when,
                          std::string& path) {
  const FtnAddress orig = ParseFtnAddress(settings.PktAddress);
  const FtnAddress dest = ParseFtnAddress(settings.FidoAddress);
  for (int attempt = 0; attempt < MaxTemporaryAttempts; ++attempt) {
    path = settings.MailerInbound + "drav" + std::to_string(::getpid()) + "-" +
           std::to_string(++serial) + ".tmp";
    if (WritePacket(path, orig, dest, when, messages)) return true;
    if (!FileExists(path)) return false;
  }
  return false;
}

// Gives the finished packet the first free name from the time on, into published; link
// never replaces an existing file, so a name taken meanwhile moves the search on to the next
// number.
bool PublishPacket(const std::string& inbound, const std::string& temporary, std::uint32_t seconds,
                   std::string& published) {
  for (int attempt = 0; attempt < MaxNameAttempts; ++attempt, ++seconds) {
    const std::string name = inbound + PacketFileName(seconds);
    if (::link(temporary.c_str(), name.c_str()) == 0) {
      ::unlink(temporary.c_str());
      published = name;
      return true;
    }
    if (errno != EEXIST) break;
  }
  ::unlink(temporary.c_str());
  return false;
}

// A MSGID of the gate's own, for an article that brings no usable Message-ID. Its serial
// counts on the system's UTC clock, which a change of the local offset never turns back.
std::string NewGateMsgId(ServiceState& state) {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  const double seconds = std::chrono::duration<double>(sinceEpoch).count();
  return NewMsgId(state.settings.FidoAddress, NextMsgIdSerial(state.msgIdSerials, seconds));
}

// The tags of the carried areas the article names, as the area list writes them, each once.
std::vector<std::string> CarriedAreaTags(const AreaList& areas, const std::vector<std::string>& newsgroups) {
  std::vector<std::string> tags;
  for (const std::string& group : newsgroups) {
    const Area* area = areas.Find(group);
    if (area == nullptr) continue;
    if (std::find(tags.begin(), tags.end(), area->tag) == tags.end()) tags.push_back(area->tag);
  }
  return tags;
}

// One message per carried area, all in one packet, whose path goes into packet.
bool WritePostedPacket(ServiceState& state, const FtnMessage& message, const std::vector<std::string>& tags,
                       std::string& packet) {
  const DaysSince1899 now = state.clock();
  std::vector<FtnMessage> messages;
  for (const std::string& tag : tags) messages.push_back(EchomailMessage(message, tag));
  std::string temporary;
  return WriteTemporaryPacket(state.settings, state.temporaryPackets, messages, DecodeDateTime(now), temporary) &&
         PublishPacket(state.settings.MailerInbound, temporary, static_cast<std::uint32_t>(DateTimeToUnix(now)),
                       packet);
}

// Each post appends the flag file's own path as one line; the file is created if needed.
void TouchPostFlag(const std::string& flag) {
  if (flag.empty()) return;
  TextFile file;
  if (!OpenTextAppend(file, flag) && !OpenTextWrite(file, flag)) return;
  WriteTextLine(file, flag);
  CloseTextFile(file);
}

// What became of a post: the reason it was refused (empty when it was posted in full), or
// the areas it went to and the packet that carries it.
struct PostOutcome {
  std::string refusal;
  std::vector<std::string> tags;
  std::string packet;
};

// A follow-up that names no recipient goes to the author of the message it follows up, when
// an area holds that message: FTN replies go to the parent's author, not to "All".
void AddressFollowUp(ServiceState& state, PostedArticle& posted) {
  if (posted.addressed || posted.parentMessageId.empty()) return;
  const MessageIdLocation parent =
      FindMessageId(state.messageIds, *state.areas, posted.parentMessageId);
  if (parent.area == nullptr) return;
  BaseReader base(parent.area->path, ReadMode::InBlocks);
  const std::int64_t offset = ArticleOffset(base, parent.area->kind, parent.article);
  StoredMessage message;
  if (offset == -1 || !ReadArticleHeader(base, parent.area->kind, offset, message) || message.From.empty()) return;
  posted.message.ToName = CutToField(ToFtnText(ToUtf8(message.From, CharsetOfChrs(message.Chrs))), FtnNameLength);
}

// A charset name as a reply shows it: what a peer sent, printable ASCII only and cut short.
std::string ShownCharsetName(std::string_view name) {
  constexpr std::size_t longest = 40;
  std::string shown;
  for (const char c : name.substr(0, longest)) shown += c > ' ' && c < 0x7F ? c : '?';
  return shown;
}

// Posts the complete article. Nothing is left of a refused post.
PostOutcome PostArticle(ServiceState& state, const LineList& article) {
  PostedArticle posted =
      ConvertArticle(article, state.settings.FidoAddress, NewGateMsgId(state), ServedCharsetOf(state.settings.Encoding));
  PostOutcome outcome;
  if (!posted.unknownCharset.empty()) {
    outcome.refusal = "unknown charset " + ShownCharsetName(posted.unknownCharset);
    return outcome;
  }
  AddressFollowUp(state, posted);
  outcome.tags = CarriedAreaTags(*state.areas, posted.newsgroups);
  if (outcome.tags.empty()) {
    outcome.refusal = "no such newsgroup";
  } else if (!SaveWorkFile(state.settings, article)) {
    outcome.refusal = "work file not written";
  } else if (!WritePostedPacket(state, posted.message, outcome.tags, outcome.packet)) {
    outcome.refusal = "packet not written";
  } else {
    TouchPostFlag(state.settings.PostFlag);
  }
  return outcome;
}

// The log's line for a post: the areas and the packet it was written to, or why it was
// refused.
std::string PostLogLine(const Session& slot, const PostOutcome& outcome) {
  const std::string start = "post " + std::string(outcome.refusal.empty() ? "accepted" : "refused") +
                            ": slot " + std::to_string(slot.SlotNo);
  if (!outcome.refusal.empty()) return start + ": " + outcome.refusal;
  std::string areas;
  for (const std::string& tag : outcome.tags) areas += (areas.empty() ? "" : ",") + tag;
  const std::size_t nameStart = outcome.packet.find_last_of(PathSeparator);
  return start + ", areas " + areas + ", packet " + outcome.packet.substr(nameStart + 1);
}

// The article is complete: it is posted in full, or nothing is left of it. Gives the reply.
std::string FinishPost(Session& slot, ServiceState& state) {
  slot.Text.emplace_back(".");
  const PostOutcome outcome =
      slot.PostBytes <= MaxArticleBytes ? PostArticle(state, slot.Text) : PostOutcome{"article too long", {}, {}};
  slot.Posting = false;
  slot.Text.clear();
  slot.PostBytes = 0;
  WriteLog(state.log, PostLogLine(slot, outcome));
  if (outcome.refusal.empty()) return ReplyLine(ReplyCode::ArticleReceived, "article successfully received");
  return ReplyLine(ReplyCode::PostingFailed, "posting failed: " + outcome.refusal);
}

}  // namespace

ReplyStream CmdPost(Session& slot, ServiceState& state, std::string) {
  if (!slot.PostAllowed) {
    WriteLog(state.log, PostLogLine(slot, PostOutcome{"posting not allowed", {}, {}}));
    co_yield ReplyLine(ReplyCode::PostingNotPermitted, "posting not allowed");
    co_return;
  }
  slot.Posting = true;
  slot.Text.clear();
  slot.PostBytes = 0;
  co_yield ReplyLine(ReplyCode::SendArticle, "posting allowed, continue pls");
}

std::string TakePostedLine(Session& slot, ServiceState& state, std::string_view line, bool tooLong) {
  if (line == ".") return FinishPost(slot, state);
  TakeArticleLine(slot, line, tooLong);
  return std::string();
}

void DropPost(Session& slot, ServiceState& state, std::string_view reason) {
  slot.Posting = false;
  slot.Text.clear();
  slot.PostBytes = 0;
  WriteLog(state.log, PostLogLine(slot, PostOutcome{std::string(reason), {}, {}}));
}

}  // namespace drav
