#pragma once

#include "DelayedEvent.h"

#include <cstdint>
#include <vector>

namespace vellicor
{
/** The look-ahead queue of one slot engine: events ordered by due time, equal due times in arrival order.

    The events stay in a fixed pool of records and the ring holds their record numbers, each with a copy
    of its entry's due time, so the ordered insert reads and moves small places in contiguous memory
    instead of messages, and a record keeps its number however the order changes. The ring always holds
    every record number once: the places from head up to tail are the waiting entries in due order, the
    others hold the free records. Everything is allocated at construction. Audio thread only.
*/
class EventQueue
{
public:
    /** Bounds the work of placing one event; an event that would need more waits for its predecessor. */
    static constexpr int maxInsertSwaps = 128;

    /** The capacity is rounded up to a power of two. */
    explicit EventQueue (int requestedCapacity);

    int capacity() const { return capacityValue; }
    int size() const { return count; }
    bool isEmpty() const { return count == 0; }
    bool isFull() const { return count == capacityValue; }

    /** Forgets every waiting entry. */
    void clear();

    /** The entry i places behind the head (0 is the next one due); i must be below size(). */
    const DelayedEvent& fromHead (int i) const { return atPosition ((head + i) & mask); }

    /** Takes the entry due next out of the queue. The reference stays valid until the next insert, which
        may reuse its record. */
    const DelayedEvent& popFront();

    /** A record number names an entry for as long as it waits, wherever the order moves it. */
    DelayedEvent& record (std::int32_t recordNumber) { return pool[(size_t)recordNumber]; }

    struct Inserted
    {
        std::int32_t record;
        bool raised; // the entry had to wait for its predecessor, whose due time it now has
    };

    /** Adds an entry in due order, past at most maxInsertSwaps entries due later; an entry that would
        have to pass more takes the due time of the one before it. The queue must not be full. */
    Inserted insert (const juce::MidiMessage& message, std::int64_t due, std::int32_t noteId);

private:
    /** One position of the ring. */
    struct Place
    {
        std::int64_t due = 0;    // the due time of its record's entry, while it waits
        std::int32_t record = 0; // index into pool
    };

    const DelayedEvent& atPosition (int position) const { return pool[(size_t)ring[(size_t)position].record]; }

    /** Moves the n places from ring position first on up by one position each. */
    void shiftUp (int first, int n);

    int capacityValue;
    int mask;
    std::vector<DelayedEvent> pool; // the records
    std::vector<Place> ring;        // in ring order
    int head = 0;                   // ring position of the entry due next
    int tail = 0;                   // ring position the next inserted entry takes
    int count = 0;

    JUCE_DECLARE_NON_COPYABLE (EventQueue)
};
} // namespace vellicor
