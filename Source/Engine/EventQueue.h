#pragma once

#include "DelayedEvent.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vellicor
{
/** The look-ahead queue of one slot engine: events ordered by due time, equal due times in arrival order.

    The events live in a pool of compact records allocated at construction, linked in due order, so an
    event keeps its record however the order changes and leaves from anywhere in the queue at once.
    Controllers, pitch bend and pressure are linked a second time, in arrival order: when the queue is
    full the oldest of them makes room, so notes are lost only when notes alone fill the queue. A record
    holds its due time's low 32 bits, rebuilt against the engine's clock (every waiting event is due
    within 2^31 samples of it), and a message of up to three bytes; a longer one (which no channel
    message is) is kept on the heap. Audio thread only.
*/
class EventQueue
{
public:
    /** Bounds the work of placing one event; an event that would need more waits for its predecessor. */
    static constexpr int maxInsertSwaps = 128;
    /** The record number an entry keeps while it waits; none = -1. */
    using Handle = std::int32_t;
    static constexpr Handle none = -1;

    /** The capacity is rounded up to a power of two, at most 32768. */
    explicit EventQueue (int requestedCapacity);
    ~EventQueue();

    int capacity() const { return capacityValue; }
    int size() const { return count; }
    bool isEmpty() const { return count == 0; }
    bool isFull() const { return count == capacityValue; }

    /** The engine time the 32-bit due times are read against: the engine's clock. */
    void setTime (std::int64_t now) { referenceTime = now; }

    /** Forgets every waiting entry. */
    void clear();

    /** Controllers, pitch bend and pressure: they give way when the queue is full. */
    static bool givesWay (MidiBytes message)
    {
        if (message.size < 1 || message.size > 3)
            return false;

        const auto status = message.data[0] & 0xF0;
        return status == 0xA0 || status == midi::controllerStatus || status == 0xD0 || status == midi::pitchBendStatus;
    }

    /** Whether a waiting controller, pitch bend or pressure message can make room. */
    bool hasEventThatGivesWay() const { return oldestGivingWay != none; }
    /** Takes out the waiting controller, pitch bend or pressure message that came in first. */
    void removeOldestGivingWay();

    std::int64_t frontDue() const { return dueOf (head); }
    /** Takes the entry due next out of the queue. */
    DelayedEvent popFront();

    /** Adds an entry in due order, past at most maxInsertSwaps entries due later; an entry that would
        have to pass more takes the due time of the one before it. The queue must not be full. */
    struct Inserted
    {
        Handle handle;
        std::int64_t due; // raised when it had to wait for its predecessor
        bool raised;
    };

    Inserted insert (MidiBytes message, std::int64_t inputTime, std::int64_t due, std::int32_t noteId);

    /** Records a note-on's length, if the entry still is the waiting note-on with this note id. */
    void setLength (Handle handle, std::int32_t noteId, std::int64_t length);

    /** The waiting entries from the one due next on. Scans that pass over many entries read their due
        time, input time and note id first and the whole event only where they need it. */
    class Iterator
    {
    public:
        DelayedEvent operator*() const { return queue->eventAt (handle); }
        std::int64_t due() const { return queue->dueOf (handle); }
        /** As DelayedEvent::cameInBy. */
        bool cameInBy (std::int64_t time) const { return due() - queue->records[(size_t)handle].delay <= time; }
        /** As the event's noteId: 0 for everything but notes. */
        std::int32_t noteId() const { return queue->noteIdOf (queue->records[(size_t)handle]); }
        Iterator& operator++()
        {
            handle = queue->records[(size_t)handle].next;
            handle = handle == noLink ? none : handle;
            return *this;
        }
        bool operator!= (const Iterator& other) const { return handle != other.handle; }

    private:
        friend class EventQueue;
        Iterator (const EventQueue* q, Handle h)
            : queue (q)
            , handle (h)
        {
        }

        const EventQueue* queue;
        Handle handle;
    };

    Iterator begin() const { return { this, head }; }
    Iterator end() const { return { this, none }; }

private:
    static constexpr std::uint16_t noLink = 0xFFFF;

    /** One queue entry: 24 bytes. */
    struct Record
    {
        std::uint32_t dueTime; // the low 32 bits of the due time
        std::int32_t delay;    // due time - input time
        std::uint16_t next;    // due order (the free records chain through it too)
        std::uint16_t previous;
        std::uint8_t size; // 1..3: bytes holds the message; 0: a longer message on the heap
        std::uint8_t bytes[3];

        union
        {
            struct
            {
                std::int32_t noteId;
                std::int32_t length;
            } note; // every short message that does not give way (noteId 0 but for notes)
            struct
            {
                std::uint16_t next;
                std::uint16_t previous;
            } givingWay;              // controllers, pitch bend, pressure: arrival order
            juce::uint8* longMessage; // size, as an int, then the bytes
        };
    };

    static_assert (sizeof (Record) == 24, "a queue entry takes 24 bytes");

    std::int64_t dueOf (Handle h) const
    {
        const auto low = records[(size_t)h].dueTime;
        return referenceTime + (std::int32_t) (low - (std::uint32_t)referenceTime);
    }

    // Inline: the engine's scans read a few fields of many entries.
    DelayedEvent eventAt (Handle h) const
    {
        const auto& r = records[(size_t)h];
        const auto due = dueOf (h);

        if (r.size == 0)
        {
            std::int32_t longSize = 0;
            std::memcpy (&longSize, r.longMessage, sizeof (longSize));
            return { MidiBytes (r.longMessage + sizeof (longSize), longSize), due, 0, -1, due - r.delay };
        }

        const MidiBytes message (r.bytes, r.size);

        if (givesWay (message))
            return { message, due, 0, -1, due - r.delay };

        return { message, due, r.note.noteId, (std::int64_t)r.note.length, due - r.delay };
    }

    static std::int32_t noteIdOf (const Record& r) { return r.size != 0 && ! recordGivesWay (r) ? r.note.noteId : 0; }

    static bool recordGivesWay (const Record& r) { return r.size != 0 && givesWay (MidiBytes (r.bytes, r.size)); }
    Handle takeFreeRecord();
    void freeRecord (Handle h);
    void unlink (Handle h);
    void releaseLongMessage (Record& r);

    /** The last entries in due order, with their due times, side by side: an insert never passes
        more than maxInsertSwaps entries, so it finds its place by bisection here instead of walking
        records spread over the pool. The window slides along storage twice its size, so an entry joins
        at the back or leaves at the front without moving the others, and moving them in one block
        when the window reaches the end of the storage costs a place per entry that joined. */
    struct Place
    {
        std::int64_t due;
        Handle handle;
    };

    static constexpr int tailPlaces = maxInsertSwaps + 1;
    static constexpr int tailStorage = 2 * tailPlaces;

    /** The window's place i, 0 being its first (the earliest due). */
    Place& tailAt (int i) { return tailWindow[(size_t)(tailStart + i)]; }
    const Place& tailAt (int i) const { return tailWindow[(size_t)(tailStart + i)]; }
    /** Moves n places of the storage from place from to place to; the ranges may overlap. */
    void moveTailPlaces (int from, int to, int n);
    void dropFirstOfTail();
    void prependToTail (Place place);
    /** Puts place at window position i, moving the places before it or the places from it on, whichever
        are fewer; the window must have room. */
    void insertIntoTail (int i, Place place);
    void removeFromTail (Handle h);

    int capacityValue;
    std::vector<Record> records;
    std::array<Place, tailStorage> tailWindow {};
    int tailStart = 0; // the storage place of the window's first place
    int tailCount = 0; // the last tailCount entries of the queue are in tailWindow
    Handle head = none;
    Handle tail = none;
    int count = 0;
    Handle oldestGivingWay = none; // the arrival-order chain of controllers, pitch bend and pressure
    Handle newestGivingWay = none;
    Handle firstFree = none; // records freed since the last clear, chained through next in the order freed
    Handle lastFree = none;
    int neverUsed = 0;    // records from here on have not been used since the last clear
    int longMessages = 0; // records whose message is on the heap
    std::int64_t referenceTime = 0;

    JUCE_DECLARE_NON_COPYABLE (EventQueue)
};
} // namespace vellicor
