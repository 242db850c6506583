// The POST command: the article collected up to its "." line and posted through the gate,
// with the bounds and the work file it keeps.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/date_time.h"
#include "core/line_list.h"
#include "core/settings.h"
#include "core/sliced_work.h"
#include "ftn/ftn_message.h"
#include "nntp/session.h"
#include "nntp/reply_stream.h"

namespace drav {

// A posted article longer than this (its lines with their line ends) is dropped.
inline constexpr std::size_t MaxArticleBytes = 1024 * 1024;

// The name of the work file in WorkPath that keeps a copy of the last posted article.
inline constexpr const char* PostWorkFile = "post.msg";

// What the posting gate shares with netmail. WritePostedPacket writes one message per area
// tag (netmail once), all in one packet, under a temporary name in the mailer inbound that
// it renames once the packet is whole; the packet's path goes into packet, and failure says
// why it was not written. TouchPostFlag appends the flag file's own path to it as one line
// (the file is created if needed; nothing for an empty name). NewMsgIdAt gives a new MSGID
// at the address, its serial the gate's own.
Sliced<bool> WritePostedPacket(ServiceState& state, const SettingsRecord& settings, const FtnMessage& message,
                               const std::vector<std::string>& tags, std::string& packet, std::string& failure);
void TouchPostFlag(const std::string& flag);
std::string NewMsgIdAt(ServiceState& state, std::string_view address);

// Where an article comes from: a reader's POST, or a news server's feed (IHAVE, TAKETHIS).
enum class ArticleOrigin { Reader, Feed };

// What became of an article sent through the gate: the reason it was refused (empty when it
// was written in full) with, for the log, the file and the system's error behind it, or the
// areas it went to and the packet that carries it.
struct PostOutcome {
  std::string refusal;
  std::string cause;
  std::vector<std::string> tags;
  std::string packet;
  bool temporary = false;  // refused as the work file or packet could not be written
};

// Sends the complete article (its lines as received, the "." last) through the gate into FTN,
// in slices: the one path from the news side into the mailer inbound. A reader's article goes
// to the carried areas its Newsgroups name by served name or tag within the connection's read
// and post rights; a feed's to those it names by served name. The work file and the packet are
// written, the posting flag touched. Nothing is left of a refused article. The settings and
// the area list are those in force when it began, whatever a reload does meanwhile.
Sliced<PostOutcome> PostArticle(const Session& slot, ServiceState& state, const LineList& article,
                                ArticleOrigin source);

// Sets the slot to take the lines of an article that follows a command of that kind (with the
// Message-ID the command named, for a feed's).
void StartReceivingArticle(Session& slot, IncomingArticle kind, std::string messageId);
// The article the slot received in whole, the "." line last; tooLong when it outgrew
// MaxArticleBytes (its lines are then dropped). The slot takes commands again.
LineList TakeReceivedArticle(Session& slot, bool& tooLong);

// POST itself: refused, or the slot set to take the article's lines. The settings in force
// give the addresses, the directories and the flag file; the service's clock dates the packet.
ReplyStream CmdPost(Session& slot, ServiceState& state, std::string line);
// One line of the article, as the line reader gave it; true for the "." line, which ends it.
bool TakePostedLine(Session& slot, std::string_view line, bool tooLong);
// The reply to the article the slot received in whole: it is posted through the gate in
// slices of work, between which other connections are served, and answered 240 or 441.
ReplyStream PostReceivedArticle(Session& slot, ServiceState& state);
// Drops the article being received before its "." line: nothing of it is written, and the
// log gives the reason as that of a refused post or fed article.
void DropPost(Session& slot, ServiceState& state, std::string_view reason);

}  // namespace drav
