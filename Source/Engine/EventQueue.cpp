#include "EventQueue.h"

#include <algorithm>
#include <cstring>

namespace vellicor
{
namespace
{
// Once the queue has reordered, neighbouring places of the ring name records far apart in the pool, so
// the records about to be used are fetched a few places ahead.
constexpr int recordsPrefetchedAhead = 8;

void prefetch (const DelayedEvent& record)
{
#if defined(__GNUC__)
    __builtin_prefetch (&record);
#else
    juce::ignoreUnused (record);
#endif
}
} // namespace

EventQueue::EventQueue (int requestedCapacity)
    : capacityValue (juce::nextPowerOfTwo (std::max (1, requestedCapacity)))
    , mask (capacityValue - 1)
    , pool ((size_t)capacityValue)
    , ring ((size_t)capacityValue)
{
    for (int i = 0; i < capacityValue; ++i)
        ring[(size_t)i].record = i;
}

void EventQueue::clear()
{
    head = 0;
    tail = 0;
    count = 0;
}

const DelayedEvent& EventQueue::popFront()
{
    jassert (count > 0);
    const auto& entry = atPosition (head);
    prefetch (fromHead (std::min (count - 1, recordsPrefetchedAhead)));
    head = (head + 1) & mask;
    --count;
    return entry;
}

void EventQueue::shiftUp (int first, int n)
{
    auto* places = ring.data();
    const auto lastTarget = first + n;

    if (lastTarget < capacityValue)
    {
        std::memmove (places + first + 1, places + first, (size_t)n * sizeof (Place));
        return;
    }

    // The moved places wrap round the ring's end: the wrapped part first, then across the end.
    const auto wrapped = lastTarget - capacityValue;
    std::memmove (places + 1, places, (size_t)wrapped * sizeof (Place));
    places[0] = places[capacityValue - 1];
    std::memmove (places + first + 1, places + first, (size_t)(capacityValue - 1 - first) * sizeof (Place));
}

EventQueue::Inserted EventQueue::insert (const juce::MidiMessage& message, std::int64_t due, std::int32_t noteId)
{
    jassert (count < capacityValue);

    // Copy-assigning releases whatever the record's earlier message may still hold on the heap.
    const auto newPosition = tail;
    const auto recordNumber = ring[(size_t)newPosition].record;
    auto& entry = pool[(size_t)recordNumber];
    entry.message = message;
    entry.due = due;
    entry.noteId = noteId;
    entry.length = -1;
    tail = (tail + 1) & mask;
    ++count;

    // Equal due times keep their arrival order. The queue is in due order (the raise below keeps it so),
    // so the entries due later are its last ones, and a bisection over their places finds how many of
    // them a walk back from the tail would pass.
    const auto dueBack = [this, newPosition] (int k) { return ring[(size_t)((newPosition - k) & mask)].due; };
    // The entries 1..passed places back are due later; none beyond mostPassed is passed.
    int passed = 0;
    int mostPassed = count > 1 && dueBack (1) > due ? std::min (maxInsertSwaps, count - 1) : 0;

    while (passed < mostPassed)
    {
        const auto mid = (passed + mostPassed + 1) / 2;

        if (dueBack (mid) > due)
            passed = mid;
        else
            mostPassed = mid - 1;
    }

    const auto index = (newPosition - passed) & mask;

    if (passed > 0)
        shiftUp (index, passed);

    auto& place = ring[(size_t)index];
    place = { due, recordNumber };
    prefetch (pool[(size_t)ring[(size_t)((tail + recordsPrefetchedAhead) & mask)].record]);

    if (passed == maxInsertSwaps && index != head)
    {
        const auto dueBefore = ring[(size_t)((index - 1) & mask)].due;

        if (due < dueBefore)
        {
            entry.due = dueBefore;
            place.due = dueBefore;
            return { recordNumber, true };
        }
    }

    return { recordNumber, false };
}
} // namespace vellicor
