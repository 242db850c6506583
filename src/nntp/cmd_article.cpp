// ARTICLE, HEAD, BODY and STAT: an article of the selected group named by its number or the
// current one, sent whole, as its head, its body or its status line alone.
#include "core/text_fields.h"
#include "nntp/article_head.h"
#include "nntp/article_lookup.h"
#include "nntp/article_text.h"
#include "nntp/commands.h"
#include "nntp/dispatch.h"
#include "nntp/group_base.h"
#include "nntp/placed_article.h"

namespace drav {

namespace {

enum class ArticlePart { Whole, Head, Body, Status };

ReplyCode CodeFor(ArticlePart part) {
  switch (part) {
    case ArticlePart::Whole: return ReplyCode::ArticleFollows;
    case ArticlePart::Head: return ReplyCode::HeadFollows;
    case ArticlePart::Body: return ReplyCode::BodyFollows;
    case ArticlePart::Status: break;
  }
  return ReplyCode::ArticleSelected;
}

const char* TextFor(ArticlePart part) {
  switch (part) {
    case ArticlePart::Whole: return " article retrieved - head and body follow";
    case ArticlePart::Head: return " article retrieved - head follows";
    case ArticlePart::Body: return " article retrieved - body follows";
    case ArticlePart::Status: break;
  }
  return " article retrieved - request text separately";
}

// The article a command names: the number given, the current article without one, or a
// Message-ID. A number asked for becomes the current article, also when it is refused; a
// Message-ID leaves the current article as it is, and the reply gives the article's number
// when it lies in the selected group, else 0.
ReplyStream SendArticle(Session& slot, ServiceState& state, std::string line, std::size_t wordLength,
                        ArticlePart part) {
  const std::string argument = ArgumentsAfter(line, wordLength);
  const AreaListSnapshot areas = state.areas;
  ArticlePlace place;
  std::int32_t shownNumber = 0;
  if (IsMessageIdArgument(argument)) {
    const std::optional<ArticlePlace> found = FindArticleById(slot, state, *areas, argument);
    if (!found) {
      co_yield ReplyLine(ReplyCode::NoSuchArticle, "no such article found");
      co_return;
    }
    place = *found;
    shownNumber = place.inSelectedGroup ? place.number : 0;
  } else {
    if (slot.Group.empty()) {
      co_yield ReplyLine(ReplyCode::NoGroupSelected, "no newsgroup has been selected");
      co_return;
    }
    std::int32_t number = 0;
    if (!ReadInteger(argument, number)) number = 0;
    if (argument.empty()) {
      if (slot.ArticleNo == 0) {
        co_yield ReplyLine(ReplyCode::NoCurrentArticle, "no current article has been selected");
        co_return;
      }
      number = slot.ArticleNo;
    }
    slot.ArticleNo = number;
    place = SelectedGroupArticle(slot, *areas, number);
    shownNumber = number;
  }
  PlacedArticle article = ReadPlacedArticle(slot, state, place);
  if (!article.found) {
    if (IsMessageIdArgument(argument)) {
      co_yield ReplyLine(ReplyCode::NoSuchArticle, "no such article found");
    } else {
      co_yield ReplyLine(ReplyCode::NoSuchArticleNumber, "no such article number in this group");
    }
    co_return;
  }

  std::string first = ReplyStart(CodeFor(part)) + std::to_string(shownNumber) + ' ';
  AppendHeaderValue(first, article.head.MessageId);
  first += TextFor(part);
  co_yield first;
  if (part == ArticlePart::Status) co_return;
  StoredMessage& message = article.source.message;
  const ArticleContext context = ArticleContextFor(state.settings, place.name);
  const BodySize body = MeasureBody(message, context);
  if (part != ArticlePart::Body) {
    for (const std::string& headLine : ComposeHead(article.head, context, body)) {
      for (std::string& piece : FoldedHeadLine(headLine)) co_yield piece;
    }
  }
  if (part == ArticlePart::Whole) co_yield std::string();
  if (part != ArticlePart::Head) {
    for (std::string& bodyLine : ComposeBody(message, body)) co_yield DotStuffed(std::move(bodyLine));
  }
  co_yield std::string(".");
}

}  // namespace

ReplyStream CmdArticle(Session& slot, ServiceState& state, std::string line) {
  return SendArticle(slot, state, std::move(line), 7, ArticlePart::Whole);
}

ReplyStream CmdHead(Session& slot, ServiceState& state, std::string line) {
  return SendArticle(slot, state, std::move(line), 4, ArticlePart::Head);
}

ReplyStream CmdBody(Session& slot, ServiceState& state, std::string line) {
  return SendArticle(slot, state, std::move(line), 4, ArticlePart::Body);
}

ReplyStream CmdStat(Session& slot, ServiceState& state, std::string line) {
  return SendArticle(slot, state, std::move(line), 4, ArticlePart::Status);
}

}  // namespace drav
