#include "RackFixture.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

using namespace vellicor;

// Which threads render a rack's slots, and in which floating-point mode. The probes are plug-in instances
// built into the test program, so that ThreadSanitizer sees every access (the suite runs there too).

namespace
{
using Role = InstrumentRack::PluginRole;

/** What the probes' renders of one block wait for: each waits until two renders of the block have
    started (for at most timeoutMs), so a block that the pool spreads is rendered by at least two threads
    at once, whichever thread is quickest; a block rendered serially waits out the time-out at its first
    probe. */
struct Meeting
{
    static constexpr int timeoutMs = 10000;
    static constexpr int expected = 2;

    std::atomic<int> arrived { 0 };

    void arriveAndWait()
    {
        arrived.fetch_add (1);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

        while (arrived.load() < expected && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
    }
};

/** Notes, for each of its renders, the thread and whether denormals were disabled there, and renders a
    value that depends on that mode: 1e-30 x 1e-10 is below the smallest normal float, so with denormals
    disabled it is flushed to 0 before it is scaled back up by 1e30. */
class ThreadProbe : public racktest::SilentInstance
{
public:
    struct Render
    {
        std::thread::id thread;
        bool onRenderWorker = false;
        bool denormalsDisabled = false;
    };

    /** Joins the meeting if there is one, else holds its render for holdMs. */
    explicit ThreadProbe (Meeting* meetingToJoin, int holdMsToUse = 0)
        : meeting (meetingToJoin)
        , holdMs (holdMsToUse)
    {
        renders.reserve (64);
    }

    static float modeDependentValue()
    {
        volatile float tiny = 1.0e-30f, scale = 1.0e-10f, huge = 1.0e30f;
        const float flushedOrNot = tiny * scale;
        return flushedOrNot * huge;
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const auto* thread = juce::Thread::getCurrentThread();
        renders.push_back ({ std::this_thread::get_id(),
                             thread != nullptr && thread->getThreadName() == "VH RenderPool",
                             juce::FloatVectorOperations::areDenormalsDisabled() });

        if (meeting != nullptr)
            meeting->arriveAndWait();
        else if (holdMs > 0)
            juce::Thread::sleep (holdMs);

        const auto value = modeDependentValue();

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, buffer.getNumSamples());
    }

    std::vector<Render> renders;

private:
    Meeting* const meeting;
    const int holdMs;
};

/** Sets the calling thread's denormal mode for as long as it lives. */
struct ScopedDenormalMode
{
    explicit ScopedDenormalMode (bool disabled)
        : previous (juce::FloatVectorOperations::areDenormalsDisabled())
    {
        juce::FloatVectorOperations::disableDenormalisedNumberSupport (disabled);
    }

    ~ScopedDenormalMode() { juce::FloatVectorOperations::disableDenormalisedNumberSupport (previous); }

    const bool previous;
};
} // namespace

class RackRenderThreads : public RackFixture
{
protected:
    /** Probes in slots 3, 7, 11 and 15, as many as asked for; then the rack is prepared. */
    static std::vector<ThreadProbe*> installProbes (InstrumentRack& target, int numProbes, Meeting* meeting,
                                                    int holdMs = 0)
    {
        std::vector<ThreadProbe*> probes;

        for (int i = 0; i < numProbes; ++i)
        {
            auto probe = std::make_unique<ThreadProbe> (meeting, holdMs);
            probes.push_back (probe.get());
            target.setPlugin (3 + 4 * i, Role::instrument, std::move (probe));
        }

        target.prepare (44100.0, 64, false);
        return probes;
    }
};

TEST_F (RackRenderThreads, SlotsRenderOnPoolWorkersOnlyFromTwoSlotsWithMulticoreOn)
{
    struct Case
    {
        const char* what;
        int numSlots;
        bool multicore;
        bool onWorkers;
    };

    const Case cases[] = {
        { "two slots, multicore on", 2, true, true },
        { "four slots, multicore on", 4, true, true },
        { "one slot, multicore on", 1, true, false },
        { "three slots, multicore off", 3, false, false },
    };

    const auto audioThread = std::this_thread::get_id();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        InstrumentRack caseRack;
        Meeting meeting;
        // Where only the audio thread may render, each render holds it long enough for any woken worker
        // to take the next slot: a rack that used the pool there would show it.
        const auto probes =
            installProbes (caseRack, c.numSlots, c.onWorkers ? &meeting : nullptr, c.onWorkers ? 0 : 50);
        caseRack.setMulticore (c.multicore);
        racktest::renderBlock (caseRack, midi, 64);

        int onWorkers = 0;
        std::vector<std::thread::id> threads;

        for (const auto* probe : probes)
        {
            ASSERT_EQ (probe->renders.size(), 1u) << "each slot renders once per block";
            const auto& r = probe->renders.front();
            onWorkers += r.onRenderWorker ? 1 : 0;
            threads.push_back (r.thread);

            if (! c.onWorkers)
            {
                EXPECT_EQ (r.thread, audioThread) << "only the audio thread renders";
            }
        }

        if (c.onWorkers)
        {
            EXPECT_GE (onWorkers, 1) << "the pool's workers render slots";
            std::sort (threads.begin(), threads.end());
            EXPECT_GE (std::unique (threads.begin(), threads.end()) - threads.begin(), 2) << "at once on two threads";
        }
    }
}

TEST_F (RackRenderThreads, EveryThreadThatRendersASlotHasTheAudioThreadsDenormalMode)
{
    Meeting meeting;
    const auto probes = installProbes (rack, 2, &meeting);

    // The workers take on the caller's mode, also when it changes back.
    for (const auto disabled : { true, false, true })
    {
        SCOPED_TRACE (disabled ? "denormals disabled" : "denormals enabled");
        const ScopedDenormalMode mode (disabled);
        meeting.arrived = 0;

        for (auto* probe : probes)
            probe->renders.clear();

        const auto out = render (64);
        auto onWorkers = 0;

        for (const auto* probe : probes)
        {
            ASSERT_EQ (probe->renders.size(), 1u);
            EXPECT_EQ (probe->renders.front().denormalsDisabled, disabled);
            onWorkers += probe->renders.front().onRenderWorker ? 1 : 0;
        }

        EXPECT_GE (onWorkers, 1) << "a slot rendered on a worker";

        // Each slot gives the value its mode gives on this thread: 0 with denormals disabled.
        const auto value = ThreadProbe::modeDependentValue();
        EXPECT_EQ (value == 0.0f, disabled);
        EXPECT_TRUE (channelIs (out, 0, value + value));
        EXPECT_TRUE (channelIs (out, 1, value + value));
    }
}
