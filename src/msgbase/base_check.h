// The consistency scan of a message base: index records that point outside the header or
// data file, message headers or texts that run past the end of their files, and counts that
// disagree, so that a base cut short by a crash or a full disk is told as damaged.
#pragma once

#include <string>
#include <vector>

#include "msgbase/area_list.h"

namespace drav {

// What is wrong with the base of the area, one finding a sentence naming the file; empty
// when its files agree with each other. A base whose files cannot be opened gives no
// finding here (that is told as unreadable).
std::vector<std::string> BaseDamage(const Area& area);

}  // namespace drav
