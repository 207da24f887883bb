#pragma once

#include <cstdint>

namespace vellicor
{
/** One sounding input note of a channel and note number. */
struct HeldNote
{
    std::int64_t inputTime = 0;
    std::int64_t due = 0;         // due time given to its note-on
    std::int32_t noteId = 0;      // 0 = empty
    std::int32_t queueIndex = -1; // the queue's record of its note-on, -1 none; it stays while the queue reorders
};
} // namespace vellicor
