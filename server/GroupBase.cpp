// The base reader of a group's kind: JAM for 'J', Squish otherwise, so that every command
// reads both kinds of base through the same four calls.
#include "bases/Jam.h"
#include "bases/Squish.h"
#include "server/NntpSrv.h"

namespace drav {

std::int32_t MessageCount(NNServ& slot, char kind, const std::string& tag) {
  return kind == 'J' ? JamMsgCount(slot, tag) : SquishMsgCount(slot, tag);
}

std::int32_t AreaMessageCount(NNServ& slot, char kind, AreaWalk& walk, std::size_t index, const std::string& tag) {
  return kind == 'J' ? JamAreaCount(slot, walk, index, tag) : SquishAreaCount(slot, walk, index, tag);
}

std::int64_t ArticleOffset(NNServ& slot, char kind, std::int32_t article) {
  return kind == 'J' ? JamHeaderOffset(slot, article) : SquishFrameOffset(slot, article);
}

void ReadArticleHeader(NNServ& slot, char kind, std::int64_t offset) {
  if (kind == 'J') {
    ReadJamHeader(slot, offset);
  } else {
    ReadSquishHeader(slot, offset);
  }
}

void ReadArticleMessage(NNServ& slot, char kind, std::int64_t offset) {
  if (kind == 'J') {
    ReadJamMessage(slot, offset);
  } else {
    ReadSquishMessage(slot, offset);
  }
}

}  // namespace drav
