#include "Engine/EventQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace vellicor;

namespace
{
/** What the queue must hold, kept the plain way: a list in due order, equal due times in arrival order. */
class QueueModel
{
public:
    struct Entry
    {
        std::int64_t due;
        std::int64_t inputTime;
        juce::uint8 status;
        juce::uint8 number;
        std::int32_t noteId;
        bool givesWay;
        int arrival = 0;
    };

    /** An entry passes the entries due later than it, at most maxInsertSwaps of them; one that would
        pass more takes the due time of the entry it then follows. Returns its due time. */
    std::int64_t insert (Entry e)
    {
        e.arrival = arrivals++;
        auto passed = 0;

        while (passed < (int)entries.size() && entries[entries.size() - 1 - (size_t)passed].due > e.due)
            ++passed;

        if (passed > EventQueue::maxInsertSwaps)
        {
            passed = EventQueue::maxInsertSwaps;
            e.due = entries[entries.size() - 1 - (size_t)passed].due;
        }

        entries.insert (entries.end() - passed, e);
        numGivingWay += e.givesWay ? 1 : 0;
        return e.due;
    }

    void popFront()
    {
        numGivingWay -= entries.front().givesWay ? 1 : 0;
        entries.erase (entries.begin());
    }

    void removeOldestGivingWay()
    {
        auto oldest = entries.end();

        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->givesWay && (oldest == entries.end() || it->arrival < oldest->arrival))
                oldest = it;

        ASSERT_NE (oldest, entries.end());
        entries.erase (oldest);
        --numGivingWay;
    }

    bool hasEntryThatGivesWay() const { return numGivingWay > 0; }

    std::vector<Entry> entries;

private:
    int arrivals = 0;
    int numGivingWay = 0;
};

::testing::AssertionResult holdsTheSame (const EventQueue& queue, const QueueModel& model)
{
    if (queue.size() != (int)model.entries.size())
        return ::testing::AssertionFailure() << "size " << queue.size() << ", expected " << model.entries.size();

    size_t i = 0;

    for (auto it = queue.begin(); it != queue.end(); ++it, ++i)
    {
        const auto e = *it;
        const auto& expected = model.entries[i];

        if (e.due != expected.due || it.due() != expected.due || e.inputTime != expected.inputTime ||
            e.message.data[0] != expected.status || e.message.data[1] != expected.number ||
            e.noteId != expected.noteId || it.noteId() != expected.noteId)
            return ::testing::AssertionFailure()
                   << "entry " << i << " is due " << e.due << " (input " << e.inputTime << ", note id " << e.noteId
                   << "), expected due " << expected.due << " (input " << expected.inputTime << ", note id "
                   << expected.noteId << ")";

        if (it.cameInBy (e.inputTime - 1) || ! it.cameInBy (e.inputTime))
            return ::testing::AssertionFailure() << "entry " << i << " came in at " << e.inputTime;
    }

    return ::testing::AssertionSuccess();
}
} // namespace

// Random traffic against the plain model: notes moving past up to a few hundred waiting entries (the
// insert's bound and the raise beyond it), the queue filling up so that controllers make room (the
// oldest one, wherever it waits, also among the last entries), entries leaving from the front, and a
// clock past 2^32 samples. The capacities put the queue's whole content inside the window of its last
// entries, or far beyond it.
TEST (EventQueue, KeepsDueOrderArrivalOrderAndItsBoundsUnderRandomTraffic)
{
    for (const auto capacity : { 64, 128, 256, 1024 })
    {
        for (const auto startTime : { std::int64_t (0), (std::int64_t (1) << 32) - 5000 })
        {
            SCOPED_TRACE ("capacity " + std::to_string (capacity) + ", clock from " + std::to_string (startTime));
            EventQueue queue (capacity);
            QueueModel model;
            juce::Random random (capacity + startTime);
            auto now = startTime;
            std::int32_t noteIds = 0;
            queue.setTime (now);

            for (int step = 0; step < 30000; ++step)
            {
                const auto choice = random.nextInt (100);

                if (choice < 60)
                {
                    // A controller goes to the back, a note anywhere up to 400 entries forward or far back.
                    // Stretches of mostly notes leave the oldest controllers among the last entries.
                    const auto mostlyNotes = (step / 3000) % 2 == 1;
                    const auto isNote = mostlyNotes ? random.nextInt (20) != 0 : random.nextInt (3) == 0;
                    const auto spread = random.nextInt (4) == 0 ? 20000 : 400;
                    const auto due = now + 3000 + (isNote ? random.nextInt (spread) - spread / 2 : 0);
                    const juce::uint8 status = isNote ? 0x90 : (random.nextBool() ? 0xB0 : 0xE0);
                    const auto number = (juce::uint8)random.nextInt (128);
                    const juce::uint8 bytes[] = { status, number, 100 };

                    if (queue.isFull())
                    {
                        ASSERT_EQ (queue.hasEventThatGivesWay(), model.hasEntryThatGivesWay());

                        if (! queue.hasEventThatGivesWay())
                            continue;

                        queue.removeOldestGivingWay();
                        model.removeOldestGivingWay();
                    }

                    const auto noteId = isNote ? ++noteIds : 0;
                    const auto inserted = queue.insert (MidiBytes (bytes, 3), now, due, noteId);
                    const auto expectedDue = model.insert ({ due, now, status, number, noteId, ! isNote });
                    ASSERT_EQ (inserted.due, expectedDue) << "step " << step;
                    ASSERT_EQ (inserted.raised, expectedDue != due) << "step " << step;
                }
                else if (choice < 90)
                {
                    if (queue.isEmpty())
                        continue;

                    ASSERT_EQ (queue.frontDue(), model.entries.front().due);
                    queue.popFront();
                    model.popFront();
                }
                else if (queue.hasEventThatGivesWay())
                {
                    queue.removeOldestGivingWay();
                    model.removeOldestGivingWay();
                }

                now += random.nextInt (3); // the input times stay in order, as the engine's do
                queue.setTime (now);

                // A short queue is compared whole every step, since its entries soon leave; a long one
                // every 16 steps (over every entry of every step a sanitizer build takes minutes).
                ASSERT_EQ (queue.size(), (int)model.entries.size()) << "step " << step;

                if (queue.size() <= 128 || step % 16 == 0)
                {
                    ASSERT_TRUE (holdsTheSame (queue, model)) << "step " << step;
                }
            }

            ASSERT_TRUE (holdsTheSame (queue, model));
            queue.clear();
            EXPECT_TRUE (queue.isEmpty());
            EXPECT_EQ (queue.begin() != queue.end(), false);
        }
    }
}

// A long queue of notes where each controller leaves right after it came in, from among the last
// entries, while notes keep joining at the back and leaving at the front: the window of the last entries
// slides along its storage, closes the controller's gap from its back and takes in the entry before it
// at every place it can be.
TEST (EventQueue, AControllerLeavingFromAmongTheLastEntriesKeepsTheOrder)
{
    EventQueue queue (256);
    QueueModel model;
    std::int64_t now = 0;
    std::int32_t noteIds = 0;

    const auto add = [&] (juce::uint8 status, std::int64_t due)
    {
        const juce::uint8 bytes[] = { status, 60, 100 };
        const auto noteId = status == 0x90 ? ++noteIds : 0;
        queue.insert (MidiBytes (bytes, 3), now, due, noteId);
        model.insert ({ due, now, status, 60, noteId, status != 0x90 });
    };

    for (int i = 0; i < 250; ++i, ++now)
        add (0x90, now + 1000);

    // The controller leaves as the last entry, or with a note behind it.
    for (int step = 0; step < 600; ++step, ++now)
    {
        const auto noteBehind = step % 3 == 0;
        add (0x90, now + 1000);
        add (0xB0, now + 1000);

        if (noteBehind)
            add (0x90, now + 1000);

        queue.removeOldestGivingWay();
        model.removeOldestGivingWay();

        for (int i = 0; i < (noteBehind ? 2 : 1); ++i)
        {
            queue.popFront();
            model.popFront();
        }

        ASSERT_TRUE (holdsTheSame (queue, model)) << "step " << step;
    }
}
