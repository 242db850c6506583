// The reply codes the service answers with, named for what they mean (RFC 3977, RFC 2980 for
// the X commands, RFC 4643 and 4642 for AUTHINFO and STARTTLS, RFC 4644 for streaming); every
// reply line starts with one of them.
#pragma once

#include <string>
#include <string_view>

namespace drav {

enum class ReplyCode {
  HelpFollows = 100,
  CapabilitiesFollow = 101,
  ServerDate = 111,
  PostingAllowed = 200,
  PostingProhibited = 201,
  StreamingPermitted = 203,
  ClosingConnection = 205,
  GroupSelected = 211,
  ListFollows = 215,
  ArticleFollows = 220,
  HeadersFollow = 221,  // XHDR's
  HeadFollows = 221,
  BodyFollows = 222,
  ArticleSelected = 223,
  OverviewFollows = 224,
  HdrFollows = 225,
  NewArticlesFollow = 230,
  NewGroupsFollow = 231,
  ArticleTransferred = 235,
  ArticleWanted = 238,     // CHECK
  ArticleTaken = 239,      // TAKETHIS
  ArticleReceived = 240,
  AuthenticationAccepted = 281,
  SendTransferredArticle = 335,
  SendArticle = 340,
  PasswordRequired = 381,
  ContinueWithTls = 382,
  ServiceUnavailable = 400,
  NoSuchGroup = 411,
  NoGroupSelected = 412,
  NoCurrentArticle = 420,
  NoNextArticle = 421,
  NoPreviousArticle = 422,
  NoSuchArticleNumber = 423,
  NoSuchArticle = 430,
  TryCheckLater = 431,
  ArticleNotWanted = 435,
  TransferFailed = 436,
  TransferRejected = 437,
  ArticleNotWantedStreaming = 438,
  TakethisRejected = 439,
  PostingNotPermitted = 440,
  PostingFailed = 441,
  AuthenticationFailed = 481,
  AuthenticationOutOfSequence = 482,
  EncryptionRequired = 483,
  UnknownCommand = 500,
  SyntaxError = 501,
  CommandUnavailable = 502,
  FeatureNotSupported = 503,
  AccessDenied = 550,
  TlsNotPossible = 580,
};

// The start of a reply line: the code's three digits and a blank.
inline std::string ReplyStart(ReplyCode code) { return std::to_string(static_cast<int>(code)) + ' '; }

// A whole status line: the code and its text.
inline std::string ReplyLine(ReplyCode code, std::string_view text) { return ReplyStart(code).append(text); }

}  // namespace drav
