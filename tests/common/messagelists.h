// The message list back to its start for tests: both lists empty, the counters, the filter and
// display settings off, and no hooks.
#pragma once

#include "core/messages.h"

inline void EmptyMessageLists()
{
    for (MessageLine& l : CurrentMessages)
        l = MessageLine{};
    for (MessageLine& l : PreviousMessages)
        l = MessageLine{};
    CurrentMessageCount = 0;
    MessageSequence = 0;
    MessageFilter = 0;
    MessageDisplay = 0;
    MessagesChanged = 0;
    NetworkDebug = 0;
    MessageLogOn = 0;
    MessageHooks = MessageHookTable{};
}
