// The POST command: collects the article up to its "." line, keeps a copy in the work file,
// writes it as an FTN packet into the mailer inbound and touches the posting flag file.
#include "nntp/cmd_post.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/charsets.h"
#include "core/event_log.h"
#include "core/files.h"
#include "core/settings.h"
#include "core/sliced_work.h"
#include "core/text_fields.h"
#include "core/unix_time.h"
#include "ftn/ftn_message.h"
#include "msgbase/area_list.h"
#include "msgbase/message_id_index.h"
#include "nntp/cmd_feed.h"
#include "nntp/group_base.h"
#include "nntp/group_rights.h"
#include "nntp/netmail_post.h"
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

// The work file gets the article's lines under a temporary name of this post's own first, so
// a failed write never leaves half a file under the real name, and posts converted at the
// same time never write into each other's. It lies in WorkPath, or in the current directory
// when none is set. When it cannot be written, failure names the file and the system's error.
Sliced<bool> SaveWorkFile(std::string workPath, unsigned serial, const LineList& text, std::string& failure) {
  const std::string path = workPath + PostWorkFile;
  TemporaryFileGuard temporary(path + "." + std::to_string(serial) + ".tmp");
  TextFile file;
  if (!OpenTextWrite(file, temporary.Path())) {
    failure = "cannot create " + temporary.Path() + ": " + SystemErrorText();
    co_return false;
  }
  bool written = true;
  for (const std::string& line : text) {
    if (!WriteTextLine(file, line)) {
      written = false;
      break;
    }
    co_await WorkDone{line.size() + 2};
  }
  written = CloseTextFile(file) && written;
  if (!written) {
    failure = "cannot write " + temporary.Path() + ": " + SystemErrorText();
    co_return false;
  }
  if (std::rename(temporary.Path().c_str(), path.c_str()) != 0) {
    failure = "cannot rename " + temporary.Path() + " to " + path + ": " + SystemErrorText();
    co_return false;
  }
  temporary.Keep();
  co_return true;
}

// Writes the packet under a name of this process's own that no tosser picks up.
Sliced<bool> WriteTemporaryPacket(const SettingsRecord& settings, unsigned& serial, const FtnMessage& message,
                                  const std::vector<std::string>& tags, DateTimeParts when, std::string& path,
                                  std::string& failure) {
  // A packet goes from and to the gate's own addresses; none is made up for it.
  for (const auto& [name, value] : {std::pair<const char*, const std::string&>{"FidoAddress", settings.FidoAddress},
                                    {"PktAddress", settings.PktAddress}}) {
    if (!IsFtnAddress(value)) {
      failure = std::string(name) + " \"" + value + "\" is not an FTN address";
      co_return false;
    }
  }
  const FtnAddress orig = ParseFtnAddress(settings.PktAddress);
  const FtnAddress dest = ParseFtnAddress(settings.FidoAddress);
  for (int attempt = 0; attempt < MaxTemporaryAttempts; ++attempt) {
    path = settings.MailerInbound + "drav" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".tmp";
    if (co_await WriteEchomailPacket(path, orig, dest, when, message, tags, failure)) co_return true;
    if (!FileExists(path)) co_return false;
  }
  co_return false;
}

// Gives the finished packet the first free name from the time on, into published; link
// never replaces an existing file, so a name taken meanwhile moves the search on to the next
// number. When no name can be had, failure says why.
bool PublishPacket(const std::string& inbound, const std::string& temporary, std::uint32_t seconds,
                   std::string& published, std::string& failure) {
  for (int attempt = 0; attempt < MaxNameAttempts; ++attempt, ++seconds) {
    const std::string name = inbound + PacketFileName(seconds);
    if (::link(temporary.c_str(), name.c_str()) == 0) {
      ::unlink(temporary.c_str());
      published = name;
      return true;
    }
    if (errno != EEXIST) {
      failure = "cannot link " + temporary + " to " + name + ": " + SystemErrorText();
      break;
    }
  }
  if (failure.empty()) failure = "no free packet name in " + inbound;
  ::unlink(temporary.c_str());
  return false;
}

// A MSGID of the gate's own, for an article that brings no usable Message-ID.
std::string NewGateMsgId(ServiceState& state) { return NewMsgIdAt(state, state.settings.FidoAddress); }

// The carried areas the article names, each once: a reader's post by served name or bare tag,
// an area outside the connection's read right not existing for it; a feed by served name
// alone, as news servers know the groups, whatever the rights of readers. The netmail base
// is never among them: echomail never goes there.
Sliced<std::vector<const Area*>> CarriedAreas(const Session& slot, const AreaList& areas,
                                              const std::vector<std::string>& newsgroups, ArticleOrigin source) {
  std::vector<const Area*> carried;
  std::unordered_set<const Area*> taken;
  for (const std::string& group : newsgroups) {
    const Area* area = source == ArticleOrigin::Feed ? areas.FindByName(group) : areas.FindPosted(group);
    const bool exists = area != nullptr && area != areas.Netmail() &&
                        (source == ArticleOrigin::Feed || MayRead(slot, areas, *area));
    if (exists && taken.insert(area).second) carried.push_back(area);
    co_await WorkDone{group.size() + 1};
  }
  co_return carried;
}

// Why the connection may not post to the areas: the first one outside its post right. A
// feed has the right to all of them.
std::string PostRightRefusal(const Session& slot, const AreaList& areas, const std::vector<const Area*>& carried,
                             ArticleOrigin source) {
  if (source == ArticleOrigin::Feed) return std::string();
  for (const Area* area : carried) {
    if (!MayPost(slot, areas, *area)) return "no right to post to " + areas.NameOf(*area);
  }
  return std::string();
}

}  // namespace

Sliced<bool> WritePostedPacket(ServiceState& state, const SettingsRecord& settings, const FtnMessage& message,
                               const std::vector<std::string>& tags, std::string& packet, std::string& failure) {
  const DaysSince1899 now = state.clock();
  std::string temporary;
  if (!co_await WriteTemporaryPacket(settings, state.temporaryFiles, message, tags, DecodeDateTime(now), temporary,
                                     failure)) {
    co_return false;
  }
  co_return PublishPacket(settings.MailerInbound, temporary, static_cast<std::uint32_t>(DateTimeToUnix(now)), packet,
                          failure);
}

void TouchPostFlag(const std::string& flag) {
  if (flag.empty()) return;
  TextFile file;
  if (!OpenTextAppend(file, flag) && !OpenTextWrite(file, flag)) return;
  WriteTextLine(file, flag);
  CloseTextFile(file);
}

// Its serial counts on the system's UTC clock, which a change of the local offset never
// turns back.
std::string NewMsgIdAt(ServiceState& state, std::string_view address) {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  const double seconds = std::chrono::duration<double>(sinceEpoch).count();
  return NewMsgId(address, NextMsgIdSerial(state.msgIdSerials, seconds));
}

namespace {

// The REPLY kludge of a follow-up to a message a base holds: the parent's MSGID as the base
// stores it, so that FTN readers thread it, in place of the one References mapped to (which
// names no MSGID when the parent came from a news server, or is a form the gate made for a
// MSGID that makes no msg-id); nothing for a value that could break the kludge line.
void AddParentReply(FtnMessage& message, std::string_view parentMsgId) {
  const bool printable = std::all_of(parentMsgId.begin(), parentMsgId.end(),
                                     [](char c) { return static_cast<unsigned char>(c) >= ' '; });
  if (parentMsgId.empty() || !printable || message.Text.empty()) return;
  const std::string reply = "\x01REPLY: " + std::string(parentMsgId);
  const auto found = std::find_if(message.Text.begin(), message.Text.end(),
                                  [](const std::string& line) { return line.starts_with("\x01REPLY: "); });
  if (found != message.Text.end()) {
    *found = reply;
    return;
  }
  // The MSGID kludge comes first; REPLY follows it.
  message.Text.insert(message.Text.begin() + 1, reply);
}

// A follow-up to a message an area holds: when it names no recipient it goes to the author of
// that message (FTN replies go to the parent's author, not to "All"), and its REPLY names the
// parent's MSGID where its References could not.
Sliced<bool> AddressFollowUp(const Session& slot, ServiceState& state, const AreaList& areas, PostedArticle& posted,
                             ArticleOrigin source) {
  if (posted.parentMessageId.empty()) co_return false;
  AreaFilter readable = nullptr;
  if (source == ArticleOrigin::Reader) {
    readable = [&slot, &areas](const Area& area) { return MayRead(slot, areas, area); };
  }
  const MessageIdLocation parent = state.allMessageIds.Find(state.messageIds, areas, posted.parentMessageId, readable);
  if (parent.area == nullptr) co_return false;
  BaseReader base(parent.area->path, ReadMode::InBlocks);
  const std::int64_t offset = ArticleOffset(base, parent.area->kind, parent.article);
  StoredMessage message;
  if (offset == -1 || !ReadArticleHeader(base, parent.area->kind, offset, message)) co_return false;
  AddParentReply(posted.message, message.MsgId);
  if (!posted.addressed && !message.From.empty()) {
    posted.message.ToName = CutToField(ToFtnText(ToUtf8(message.From, CharsetOfChrs(message.Chrs))), FtnNameLength);
  }
  co_return true;
}

// A charset name as a reply shows it: what a peer sent, printable ASCII only and cut short.
std::string ShownCharsetName(std::string_view name) {
  constexpr std::size_t longest = 40;
  std::string shown;
  for (const char c : name.substr(0, longest)) shown += c > ' ' && c < 0x7F ? c : '?';
  return shown;
}

}  // namespace

Sliced<PostOutcome> PostArticle(const Session& slot, ServiceState& state, const LineList& article,
                                ArticleOrigin source) {
  const SettingsRecord settings = state.settings;
  const AreaListSnapshot areas = state.areas;
  const unsigned serial = ++state.temporaryFiles;
  PostedArticle posted =
      co_await ConvertArticle(article, settings.FidoAddress, settings.UucpGateAddress, NewGateMsgId(state),
                              ServedCharsetOf(settings.Encoding));
  PostOutcome outcome;
  if (!posted.unknownCharset.empty()) {
    outcome.refusal = "unknown charset " + ShownCharsetName(posted.unknownCharset);
    co_return outcome;
  }
  // An article a reader posts to the netmail group is netmail or nothing; no other article,
  // and nothing a feed sends, makes netmail.
  if (source == ArticleOrigin::Reader && NamesNetmailGroup(slot, *areas, posted.newsgroups)) {
    const NetmailOutcome netmail = co_await PostNetmail(slot, state, settings, *areas, article, posted);
    co_return PostOutcome{netmail.refusal, netmail.cause, {"netmail to " + netmail.addressee}, netmail.packet};
  }
  co_await AddressFollowUp(slot, state, *areas, posted, source);
  if (settings.FtnQuotes && !posted.parentMessageId.empty()) {
    co_await MakeFtnQuotes(posted.message, QuoteInitials(posted.message.ToName));
  }
  const std::vector<const Area*> carried = co_await CarriedAreas(slot, *areas, posted.newsgroups, source);
  if (carried.empty()) {
    outcome.refusal = "no such newsgroup";
    co_return outcome;
  }
  outcome.refusal = PostRightRefusal(slot, *areas, carried, source);
  if (!outcome.refusal.empty()) co_return outcome;
  for (const Area* area : carried) outcome.tags.push_back(area->tag);
  if (!co_await SaveWorkFile(settings.WorkPath, serial, article, outcome.cause)) {
    outcome.refusal = "work file not written";
    outcome.temporary = true;
    co_return outcome;
  }
  if (!co_await WritePostedPacket(state, settings, posted.message, outcome.tags, outcome.packet, outcome.cause)) {
    outcome.refusal = "packet not written";
    outcome.temporary = true;
    co_return outcome;
  }
  TouchPostFlag(settings.PostFlag);
  co_return outcome;
}

namespace {

// The log's line for a post: the areas and the packet it was written to, or why it was
// refused.
std::string PostLogLine(const Session& slot, const PostOutcome& outcome) {
  const std::string start = "post " + std::string(outcome.refusal.empty() ? "accepted" : "refused") +
                            ": slot " + std::to_string(slot.SlotNo);
  if (!outcome.refusal.empty()) {
    return start + ": " + outcome.refusal + (outcome.cause.empty() ? "" : ": " + outcome.cause);
  }
  std::string areas;
  for (const std::string& tag : outcome.tags) areas += (areas.empty() ? "" : ",") + tag;
  const std::size_t nameStart = outcome.packet.find_last_of(PathSeparator);
  return start + ", areas " + areas + ", packet " + outcome.packet.substr(nameStart + 1);
}

// Who a post counts for in the rate limit: the logged-in user, else the peer's address.
std::string PosterOf(const Session& slot) {
  return slot.Authenticated ? "user " + slot.UserName : "address " + slot.PeerIP;
}

// The clock's time in seconds, to the millisecond, so that a day's fraction never makes a
// bound of whole seconds fall a little short.
double SecondsOf(DaysSince1899 time) { return std::round(time * 86400.0 * 1000.0) / 1000.0; }

// The reply to the whole article: it is posted in full, or nothing is left of it. The work
// gives the loop back between its slices, as the long reader commands do.
ReplyStream PostArticleReply(Session& slot, ServiceState& state, LineList article, bool tooLong) {
  const std::string poster = PosterOf(slot);
  const PostRateLimits limits{state.settings.PostsPerMinute, state.settings.PostsPerHour};
  const int wait = SecondsUntilPostAllowed(state.postTimes, poster, SecondsOf(state.clock()), limits);
  PostOutcome outcome{"article too long", {}, {}, {}, false};
  if (wait > 0) {
    outcome.refusal = "rate limit, try again in " + std::to_string(wait) + " s";
  } else if (!tooLong) {
    Sliced<PostOutcome> work = PostArticle(slot, state, article, ArticleOrigin::Reader);
    while (work.Resume()) co_await Checkpoint{};
    outcome = work.Result();
    if (outcome.refusal.empty()) NotePost(state.postTimes, poster, SecondsOf(state.clock()));
  }
  WriteLog(state.log, PostLogLine(slot, outcome));
  if (outcome.refusal.empty()) {
    co_yield ReplyLine(ReplyCode::ArticleReceived, "article successfully received");
  } else {
    co_yield ReplyLine(ReplyCode::PostingFailed, "posting failed: " + outcome.refusal);
  }
}

}  // namespace

ReplyStream CmdPost(Session& slot, ServiceState& state, std::string) {
  if (!slot.PostAllowed) {
    WriteLog(state.log, PostLogLine(slot, PostOutcome{"posting not allowed", {}, {}, {}, false}));
    co_yield ReplyLine(ReplyCode::PostingNotPermitted, "posting not allowed");
    co_return;
  }
  StartReceivingArticle(slot, IncomingArticle::Post, std::string());
  co_yield ReplyLine(ReplyCode::SendArticle, "posting allowed, continue pls");
}

void StartReceivingArticle(Session& slot, IncomingArticle kind, std::string messageId) {
  slot.Posting = true;
  slot.Incoming = kind;
  slot.IncomingId = std::move(messageId);
  slot.Text.clear();
  slot.PostBytes = 0;
}

bool TakePostedLine(Session& slot, std::string_view line, bool tooLong) {
  if (line == ".") return true;
  TakeArticleLine(slot, line, tooLong);
  return false;
}

LineList TakeReceivedArticle(Session& slot, bool& tooLong) {
  LineList article = std::move(slot.Text);
  article.emplace_back(".");
  tooLong = slot.PostBytes > MaxArticleBytes;
  slot.Posting = false;
  slot.Text.clear();
  slot.PostBytes = 0;
  return article;
}

ReplyStream PostReceivedArticle(Session& slot, ServiceState& state) {
  bool tooLong = false;
  LineList article = TakeReceivedArticle(slot, tooLong);
  return PostArticleReply(slot, state, std::move(article), tooLong);
}

void DropPost(Session& slot, ServiceState& state, std::string_view reason) {
  slot.Posting = false;
  slot.Text.clear();
  slot.PostBytes = 0;
  const PostOutcome outcome{std::string(reason), {}, {}, {}, false};
  WriteLog(state.log, slot.Incoming == IncomingArticle::Post ? PostLogLine(slot, outcome)
                                                             : FeedLogLine(slot, slot.IncomingId, reason));
}

}  // namespace drav
