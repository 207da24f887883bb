#include "EventQueue.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vellicor
{
namespace
{
constexpr int maxCapacity = 32768; // record numbers are 16 bits, one value is "none"

std::int32_t toInt32 (std::int64_t v)
{
    return (std::int32_t)juce::jlimit<std::int64_t> (std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max(), v);
}
} // namespace

EventQueue::EventQueue (int requestedCapacity)
    : capacityValue (juce::nextPowerOfTwo (juce::jlimit (1, maxCapacity, requestedCapacity)))
    , records ((size_t)capacityValue) // zeroed here, so the audio thread never meets a fresh page
{
}

EventQueue::~EventQueue()
{
    clear();
}

void EventQueue::releaseLongMessage (Record& r)
{
    if (r.size != 0 || r.longMessage == nullptr)
        return;

    delete[] r.longMessage;
    r.longMessage = nullptr;
    --longMessages;
}

void EventQueue::clear()
{
    if (longMessages > 0)
        for (int i = 0; i < neverUsed; ++i)
            releaseLongMessage (records[(size_t)i]);

    head = none;
    tail = none;
    count = 0;
    oldestGivingWay = none;
    newestGivingWay = none;
    firstFree = none;
    lastFree = none;
    neverUsed = 0;
    tailStart = 0;
    tailCount = 0;
}

EventQueue::Handle EventQueue::takeFreeRecord()
{
    if (firstFree != none)
    {
        const auto h = firstFree;
        const auto next = records[(size_t)h].next;
        firstFree = next == noLink ? none : next;

        if (firstFree == none)
            lastFree = none;

        return h;
    }

    jassert (neverUsed < capacityValue);
    return neverUsed++;
}

void EventQueue::freeRecord (Handle h)
{
    // Only the link is written: the record's message stays readable until it is taken again. Records are
    // taken again in the order they were freed, which is mostly the order they were taken, so the last
    // entries of the queue, which an insert walks back over, mostly lie side by side.
    records[(size_t)h].next = noLink;

    if (lastFree == none)
        firstFree = h;
    else
        records[(size_t)lastFree].next = (std::uint16_t)h;

    lastFree = h;
}

void EventQueue::unlink (Handle h)
{
    auto& r = records[(size_t)h];

    if (r.previous == noLink)
        head = r.next == noLink ? none : r.next;
    else
        records[r.previous].next = r.next;

    if (r.next == noLink)
        tail = r.previous == noLink ? none : r.previous;
    else
        records[r.next].previous = r.previous;

    if (recordGivesWay (r))
    {
        const auto previous = r.givingWay.previous;
        const auto next = r.givingWay.next;

        if (previous == noLink)
            oldestGivingWay = next == noLink ? none : next;
        else
            records[previous].givingWay.next = next;

        if (next == noLink)
            newestGivingWay = previous == noLink ? none : previous;
        else
            records[next].givingWay.previous = previous;
    }

    --count;
}

void EventQueue::moveTailPlaces (int from, int to, int n)
{
    if (n > 0)
        std::memmove (tailWindow.data() + to, tailWindow.data() + from, (size_t)n * sizeof (Place));
}

void EventQueue::dropFirstOfTail()
{
    jassert (tailCount > 0);
    ++tailStart;
    --tailCount;
}

void EventQueue::prependToTail (Place place)
{
    jassert (tailCount < tailPlaces);

    if (tailStart == 0)
    {
        // Room at both ends afterwards.
        const auto start = (tailStorage - tailCount) / 2;
        moveTailPlaces (0, start, tailCount);
        tailStart = start;
    }

    --tailStart;
    ++tailCount;
    tailAt (0) = place;
}

void EventQueue::insertIntoTail (int i, Place place)
{
    jassert (tailCount < tailPlaces && i >= 0 && i <= tailCount);

    if (i < tailCount - i && tailStart > 0)
    {
        moveTailPlaces (tailStart, tailStart - 1, i);
        --tailStart;
    }
    else
    {
        if (tailStart + tailCount == tailStorage)
        {
            moveTailPlaces (tailStart, 0, tailCount);
            tailStart = 0;
        }

        moveTailPlaces (tailStart + i, tailStart + i + 1, tailCount - i);
    }

    ++tailCount;
    tailAt (i) = place;
}

void EventQueue::removeFromTail (Handle h)
{
    // Called after h is unlinked. The window keeps the last entries: one that leaves it is replaced by
    // the entry before the window's first, so the window stays whole.
    int i = tailCount - 1;

    while (i >= 0 && tailAt (i).handle != h)
        --i;

    if (i < 0)
        return;

    // Close the gap from the nearer end.
    if (i < tailCount / 2)
    {
        moveTailPlaces (tailStart, tailStart + 1, i);
        dropFirstOfTail();
    }
    else
    {
        moveTailPlaces (tailStart + i + 1, tailStart + i, tailCount - 1 - i);
        --tailCount;
    }

    if (count > tailCount)
    {
        const auto first = tailCount > 0 ? records[(size_t)tailAt (0).handle].previous : (std::uint16_t)tail;
        jassert (first != noLink);
        prependToTail ({ dueOf (first), (Handle)first });
    }
}

DelayedEvent EventQueue::popFront()
{
    jassert (head != none);
    const auto h = head;
    const auto event = eventAt (h);
    unlink (h);

    if (tailCount > count) // the window held every entry, the one due next among them
        dropFirstOfTail();

    freeRecord (h);
    return event;
}

void EventQueue::removeOldestGivingWay()
{
    jassert (oldestGivingWay != none);
    const auto h = oldestGivingWay;
    const auto inWindow = tailCount > 0 && dueOf (h) >= tailAt (0).due;
    unlink (h);

    if (inWindow)
        removeFromTail (h);

    freeRecord (h);
}

EventQueue::Inserted EventQueue::insert (MidiBytes message, std::int64_t inputTime, std::int64_t due,
                                         std::int32_t noteId)
{
    jassert (count < capacityValue);
    const auto h = takeFreeRecord();
    auto& r = records[(size_t)h];
    releaseLongMessage (r);

    if (message.size <= 3)
    {
        r.size = (std::uint8_t)message.size;

        for (int i = 0; i < message.size; ++i) // at most three: no call into the library for it
            r.bytes[i] = message.data[i];
    }
    else
    {
        // Only messages that no MIDI channel carries are longer; keeping them allocates, as copying
        // them into a juce::MidiMessage would.
        r.size = 0;
        r.longMessage = new juce::uint8[sizeof (std::int32_t) + (size_t)message.size];
        std::memcpy (r.longMessage, &message.size, sizeof (std::int32_t));
        std::memcpy (r.longMessage + sizeof (std::int32_t), message.data, (size_t)message.size);
        ++longMessages;
    }

    if (recordGivesWay (r))
    {
        r.givingWay.previous = newestGivingWay == none ? noLink : (std::uint16_t)newestGivingWay;
        r.givingWay.next = noLink;

        if (newestGivingWay == none)
            oldestGivingWay = h;
        else
            records[(size_t)newestGivingWay].givingWay.next = (std::uint16_t)h;

        newestGivingWay = h;
    }
    else if (r.size != 0)
    {
        r.note.noteId = noteId;
        r.note.length = -1;
    }

    // Equal due times keep their arrival order: the new entry passes the last entries due later. They
    // are the window's last places, and a bisection finds how many of them it passes.
    int passed = 0;
    int mostPassed = tailCount > 0 && tailAt (tailCount - 1).due > due ? std::min (maxInsertSwaps, tailCount) : 0;

    while (passed < mostPassed)
    {
        const auto mid = (passed + mostPassed + 1) / 2;

        if (tailAt (tailCount - mid).due > due)
            passed = mid;
        else
            mostPassed = mid - 1;
    }

    // The window holds every entry or more than maxInsertSwaps, so the one before lies in it, if any.
    const auto position = tailCount - passed;
    const auto before = position > 0 ? tailAt (position - 1).handle : none;
    jassert (before != none || tailCount == count);

    auto raised = false;

    if (passed == maxInsertSwaps && before != none)
    {
        const auto dueBefore = dueOf (before);

        if (due < dueBefore)
        {
            due = dueBefore;
            raised = true;
        }
    }

    // A raised entry keeps its input time: its delay grows with its due time.
    r.dueTime = (std::uint32_t)due;
    r.delay = toInt32 (due - inputTime);

    if (before == none)
    {
        r.previous = noLink;
        r.next = head == none ? noLink : (std::uint16_t)head;

        if (head != none)
            records[(size_t)head].previous = (std::uint16_t)h;
        else
            tail = h;

        head = h;
    }
    else
    {
        auto& b = records[(size_t)before];
        r.previous = (std::uint16_t)before;
        r.next = b.next;

        if (b.next == noLink)
            tail = h;
        else
            records[b.next].previous = (std::uint16_t)h;

        b.next = (std::uint16_t)h;
    }

    ++count;

    if (tailCount < tailPlaces)
    {
        insertIntoTail (position, { due, h });
    }
    else
    {
        // Full: the first place leaves the window (position is at least 1: an insert passes fewer
        // entries than the window holds).
        dropFirstOfTail();
        insertIntoTail (position - 1, { due, h });
    }

    return { h, due, raised };
}

void EventQueue::setLength (Handle handle, std::int32_t noteId, std::int64_t length)
{
    if (handle < 0 || handle >= neverUsed)
        return;

    auto& r = records[(size_t)handle];

    if (r.size == 0 || recordGivesWay (r) || r.note.noteId != noteId)
        return;

    r.note.length = toInt32 (length);
}
} // namespace vellicor
