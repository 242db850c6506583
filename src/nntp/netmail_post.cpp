// The netmail post: its addressee found (the parent's sender, or the article's X-Comment-To
// and X-FTN-To), the message made from the user's own name and address, and its packet.
#include "nntp/netmail_post.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>

#include "core/charsets.h"
#include "core/mime_text.h"
#include "core/text_fields.h"
#include "ftn/ftn_address.h"
#include "ftn/netmail_message.h"
#include "msgbase/base_reader.h"
#include "nntp/cmd_post.h"
#include "nntp/group_base.h"
#include "nntp/group_rights.h"

namespace drav {

namespace {

// True for an address written as digits and the separators alone, "2:5020/1.7": a value with
// anything else is not taken, so nothing but the numbers of a header reaches a kludge.
bool IsPlainFtnAddress(const std::string& text) {
  return IsFtnAddress(text) && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || c == ':' || c == '/' || c == '.';
         });
}

// The addressee of a follow-up: the sender of the user's own netmail message it follows up,
// at that message's origin address (its INTL and FMPT, else its MSGID's address), and that
// message's MSGID for the REPLY. Nothing when the parent is not his netmail.
struct Addressee {
  std::string name;   // CP866
  FtnAddress address;
  std::string reply;
  bool found = false;
  bool addressed = false;  // the parent names an address to reply to
};

Addressee ParentSender(const Session& slot, ServiceState& state, const AreaList& areas, const Area& netmail,
                       const std::string& parentMessageId) {
  Addressee addressee;
  if (parentMessageId.empty()) return addressee;
  const std::int32_t number = state.messageIds.IndexOf(netmail.path, netmail.kind, netmail.tag)->ArticleOf(parentMessageId);
  if (number == 0) return addressee;
  BaseReader base(netmail.path, ReadMode::AsAsked);
  ServeBaseTo(slot, areas, base);
  const std::int64_t offset = ArticleOffset(base, netmail.kind, number);
  StoredMessage parent;
  if (offset == -1 || !ReadArticleHeader(base, netmail.kind, offset, parent)) return addressee;
  addressee.found = true;
  addressee.name = ToFtnText(ToUtf8(parent.From, CharsetOfChrs(parent.Chrs)));
  const CharSet blanks(" \t");
  const std::string origin = parent.FromAddr.substr(0, parent.FromAddr.find('@'));
  const std::string msgIdAddress = ExtractField(1, parent.MsgId, blanks);
  const std::string& chosen = IsFtnAddress(origin) ? origin : msgIdAddress;
  addressee.addressed = IsFtnAddress(chosen.substr(0, chosen.find('@')));
  addressee.address = ParseFtnAddress(chosen);
  if (HasMsgId(parent.MsgId)) addressee.reply = parent.MsgId;
  return addressee;
}

// The value of the article's X-FTN-To header, read from its unfolded head; empty for none.
Sliced<std::string> FtnToOf(const LineList& article) {
  const std::span<const std::string> lines(article);
  std::size_t headEnd = 0;
  while (headEnd < lines.size() && !lines[headEnd].empty()) ++headEnd;
  const LineList fields = co_await UnfoldHeader(lines.first(headEnd));
  co_return TrimControls(FieldValue(fields, "X-FTN-To").value_or(""));
}

}  // namespace

bool NamesNetmailGroup(const Session& slot, const AreaList& areas, const std::vector<std::string>& newsgroups) {
  const Area* netmail = areas.Netmail();
  if (netmail == nullptr || !HasNetmail(slot)) return false;
  return std::any_of(newsgroups.begin(), newsgroups.end(),
                     [&areas, netmail](const std::string& group) { return areas.FindPosted(group) == netmail; });
}

Sliced<NetmailOutcome> PostNetmail(const Session& slot, ServiceState& state, const SettingsRecord& settings,
                                   const AreaList& areas, const LineList& article, const PostedArticle& posted) {
  NetmailOutcome outcome;
  const Area* netmail = areas.Netmail();
  if (netmail == nullptr || !HasNetmail(slot)) {
    outcome.refusal = "no such newsgroup";
    co_return outcome;
  }
  if (posted.newsgroups.size() != 1) {
    outcome.refusal = "netmail goes to " + areas.NameOf(*netmail) + " alone, not crossposted";
    co_return outcome;
  }
  Addressee to = ParentSender(slot, state, areas, *netmail, posted.parentMessageId);
  if (to.found && !to.addressed) {
    outcome.refusal = "the article followed up names no address of its sender";
    co_return outcome;
  }
  if (!to.found) {
    const std::string ftnTo = co_await FtnToOf(article);
    if (!posted.addressed || TrimControls(posted.message.ToName).empty()) {
      outcome.refusal = "netmail needs the addressee's name in X-Comment-To";
      co_return outcome;
    }
    if (!IsPlainFtnAddress(ftnTo)) {
      outcome.refusal = "netmail needs the addressee's address in X-FTN-To, as 2:5020/1.7";
      co_return outcome;
    }
    to.name = posted.message.ToName;
    to.address = ParseFtnAddress(ftnTo);
  }
  const NetmailEnds ends{ToFtnText(slot.Mail.name), slot.Mail.address, to.name, to.address};
  const FtnMessage message =
      NetmailMessage(posted.message, ends, NewMsgIdAt(state, FtnAddressText(slot.Mail.address)), to.reply);
  outcome.addressee = CutToField(to.name, FtnNameLength) + " at " + FtnAddressText(to.address);
  if (!co_await WritePostedPacket(state, settings, message, {}, outcome.packet, outcome.cause)) {
    outcome.refusal = "packet not written";
    co_return outcome;
  }
  TouchPostFlag(settings.PostFlag);
  co_return outcome;
}

}  // namespace drav
