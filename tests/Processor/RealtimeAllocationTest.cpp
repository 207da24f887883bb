// The sanitizers' runtimes own malloc, so the allocation counter exists only in plain builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VH_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VH_SANITIZED_BUILD 1
#endif
#endif

#ifndef VH_SANITIZED_BUILD

#include "ProcessorHarness.h"
#include "Rack/RackTestPlugins.h"
#include "RandomMidi.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <link.h>
#include <new>
#include <pthread.h>
#include <unistd.h>

using namespace vellicor;

// Every heap allocation of the process goes through these replacements; only those made on a thread
// inside a CountAllocations scope are counted.
extern "C" void* __libc_malloc (std::size_t size);
extern "C" void* __libc_calloc (std::size_t count, std::size_t size);
extern "C" void* __libc_realloc (void* pointer, std::size_t size);

namespace
{
thread_local bool countingThisThread = false;
std::atomic<int> allocations { 0 };

// The render pool's workers render slots for the audio thread, so while a block is counted their
// allocations count too. They are known by their thread name, read without allocating.
std::atomic<bool> countingRenderWorkers { false };
thread_local bool knownRenderWorker = false;
constexpr auto renderWorkerName = "VH RenderPool";

bool isRenderWorker() noexcept
{
    if (! knownRenderWorker)
    {
        // Not cached while false: a thread gets its name only once it runs.
        char name[16] {};
        knownRenderWorker =
            pthread_getname_np (pthread_self(), name, sizeof (name)) == 0 && std::strcmp (name, renderWorkerName) == 0;
    }

    return knownRenderWorker;
}

// Where the first counted allocation came from, printed when a test fails.
constexpr int maxFrames = 48;
void* firstAllocationFrames[maxFrames] {};
std::atomic<int> numFirstAllocationFrames { 0 };

// Code of hosted plug-in modules: what a hosted plug-in allocates in its own block is its own affair
// (JUCE 7.0.5's VST3 client, inside every JUCE plug-in, allocates in each block of an effect), so
// allocations made inside it are left out while ignoreHostedModules is set.
struct CodeRange
{
    std::uintptr_t start = 0, end = 0;
};

constexpr int maxHostedRanges = 64;
CodeRange hostedRanges[maxHostedRanges] {};
std::atomic<int> numHostedRanges { 0 };
std::atomic<bool> ignoreHostedModules { false };

bool madeInsideAHostedModule (void* const* frames, int numFrames) noexcept
{
    const auto numRanges = numHostedRanges.load();

    for (int f = 0; f < numFrames; ++f)
        for (int r = 0; r < numRanges; ++r)
            if ((std::uintptr_t)frames[f] >= hostedRanges[r].start && (std::uintptr_t)frames[f] < hostedRanges[r].end)
                return true;

    return false;
}

void noteAllocation() noexcept
{
    if (! (countingThisThread || (countingRenderWorkers.load (std::memory_order_relaxed) && isRenderWorker())))
        return;

    void* frames[maxFrames];
    const auto numFrames = backtrace (frames, maxFrames);

    if (ignoreHostedModules.load (std::memory_order_relaxed) && madeInsideAHostedModule (frames, numFrames))
        return;

    if (allocations.fetch_add (1, std::memory_order_relaxed) == 0)
    {
        std::memcpy (firstAllocationFrames, frames, sizeof (void*) * (size_t)numFrames);
        numFirstAllocationFrames = numFrames;
    }
}

/** Notes the code of every loaded module whose path contains pathPart. */
void noteHostedModules (const char* pathPart)
{
    numHostedRanges = 0;
    dl_iterate_phdr (
        [] (dl_phdr_info* info, std::size_t, void* part) -> int
        {
            if (info->dlpi_name == nullptr || std::strstr (info->dlpi_name, static_cast<const char*> (part)) == nullptr)
                return 0;

            for (int i = 0; i < info->dlpi_phnum && numHostedRanges < maxHostedRanges; ++i)
                if (info->dlpi_phdr[i].p_type == PT_LOAD && (info->dlpi_phdr[i].p_flags & PF_X) != 0)
                {
                    const auto start = (std::uintptr_t)info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
                    hostedRanges[numHostedRanges++] = { start, start + info->dlpi_phdr[i].p_memsz };
                }

            return 0;
        },
        const_cast<char*> (pathPart));
}

/** The unwinder that records where an allocation came from loads itself on first use: before counting. */
const bool unwinderLoaded = []
{
    void* frames[4];
    return backtrace (frames, 4) > 0;
}();

void printFirstAllocation()
{
    if (const auto n = numFirstAllocationFrames.load(); n > 0)
    {
        const char heading[] = "first allocation:\n";
        [[maybe_unused]] const auto written = write (STDERR_FILENO, heading, sizeof (heading) - 1);
        backtrace_symbols_fd (firstAllocationFrames, n, STDERR_FILENO);
    }
}

void* allocateOrThrow (std::size_t size)
{
    noteAllocation();

    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    const auto align = (std::size_t)alignment;

    if (auto* p = std::aligned_alloc (align, (size + align - 1) / align * align))
        return p;

    throw std::bad_alloc();
}

/** Counts the allocations of the current thread, and of the render pool's workers, while it lives. */
struct CountAllocations
{
    CountAllocations()
    {
        allocations = 0;
        numFirstAllocationFrames = 0;
        countingThisThread = true;
        countingRenderWorkers = true;
    }

    ~CountAllocations()
    {
        countingThisThread = false;
        countingRenderWorkers = false;
    }

    int count() const { return allocations.load(); }
};
} // namespace

extern "C" void* malloc (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* pointer, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}

void* operator new (std::size_t size)
{
    return allocateOrThrow (size);
}

void* operator new[] (std::size_t size)
{
    return allocateOrThrow (size);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}

void* operator new (std::size_t size, std::align_val_t alignment)
{
    return allocateAlignedOrThrow (size, alignment);
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocateAlignedOrThrow (size, alignment);
}

using namespace harness;

namespace
{
void* volatile keep = nullptr;

int allocationsOf (void (*what)())
{
    const CountAllocations counter;
    what();
    return counter.count();
}

TEST (AllocationCounter, SeesEveryKindOfAllocation)
{
    EXPECT_GT (allocationsOf ([] { delete static_cast<int*> (keep = new int (3)); }), 0);
    EXPECT_GT (allocationsOf ([] { std::free (keep = std::malloc (64)); }), 0);
    EXPECT_GT (allocationsOf ([] { std::free (keep = std::calloc (4, 16)); }), 0);
    EXPECT_GT (allocationsOf (
                   []
                   {
                       keep = std::malloc (16);
                       std::free (keep = std::realloc (keep, 4096));
                   }),
               1);
    EXPECT_GT (allocationsOf (
                   []
                   {
                       juce::MidiBuffer midi;
                       midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)1), 0);
                   }),
               0);
    EXPECT_EQ (allocationsOf ([] {}), 0);
}

// Items the render pool's workers take count as well; the ones the calling thread takes count as its own.
TEST (AllocationCounter, SeesTheRenderWorkers)
{
    const auto pool = RenderPool::getShared();
    ASSERT_GE (pool->getNumWorkers(), 1);

    struct AllocateOnce : public RenderPool::Task
    {
        std::atomic<int> itemsOnWorkers { 0 };

        void perform (int, RenderPool::Piece) override
        {
            if (isRenderWorker())
                ++itemsOnWorkers;

            delete static_cast<int*> (keep = new int (1));
            juce::Thread::sleep (2);
        }
    } allocateOnce;

    std::vector<int> items (32);

    for (size_t i = 0; i < items.size(); ++i)
        items[i] = (int)i;

    const CountAllocations counter;
    ASSERT_TRUE (pool->dispatch (allocateOnce, items.data(), (int)items.size(), { 0, 64 }));
    EXPECT_GT (allocateOnce.itemsOnWorkers.load(), 0);
    EXPECT_EQ (counter.count(), (int)items.size());
}

/** Every lane and phrase shaping on, with ensemble timing, both vibrato followers and pitch bend. */
void shapeEverything (VellicorHostProcessor& processor)
{
    setParameter (processor, parameterIds::timingVar, 50.0f);
    setParameter (processor, parameterIds::phraseOn, 1.0f);
    setParameter (processor, parameterIds::phraseDepthCc, 21.0f);
    setParameter (processor, parameterIds::phraseRateCc, 22.0f);

    for (int j = 0; j < numLanes; ++j)
    {
        setParameter (processor, laneParameterId (j, laneSuffix::on), 1.0f);
        setParameter (processor, laneParameterId (j, laneSuffix::variation), 50.0f);
    }

    setParameter (processor, laneParameterId (7, laneSuffix::cc), 128.0f);
}
} // namespace

// 16 humanizing slots with every lane and phrase shaping on, dense notes, controllers, pitch bend and
// system exclusive, capture on, activity changes, and a window long enough to overflow the queues.
TEST_F (ProcessorTest, ProcessBlockNeverAllocates)
{
    shapeEverything (processor);
    processor.monitor.captureEnabled = true;
    PlayHead head;
    processor.setPlayHead (&head);

    constexpr int blockSize = 256;
    constexpr int blocksPerPhase = 400;
    constexpr int eventsPerBlock = 48;
    juce::Random random (5);

    // Notes, keyswitches, controllers, pitch bend and system exclusive in turn, evenly spread; the
    // system exclusive is longer than a MidiMessage holds in place, so a copy of it would allocate.
    const auto mix = randommidi::Mix::notesAndControllers()
                         .withKeyswitches (1)
                         .withSystemExclusives (1)
                         .withNotes (12, 111)
                         .withHighestController (127)
                         .withKindsInTurn()
                         .withEvenSpacing();

    std::vector<juce::MidiBuffer> blocks ((size_t)blocksPerPhase);

    for (auto& midi : blocks)
        midi = randommidi::block (random, blockSize, eventsPerBlock, mix);

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer hostMidi;
    hostMidi.ensureSize (8192);
    std::vector<MonitorEvent> drained (MonitorCapture::capacity);

    struct Phase
    {
        float window;
        int numBlocks;
        bool changesActivity;
    };

    // 40 queued events per block: the second phase fills the 16384 places after about 410 blocks.
    for (const auto& phase : { Phase { 0.5f, 400, true }, Phase { 10.0f, 600, false } })
    {
        setParameter (processor, parameterIds::window, phase.window);

        for (int b = 0; b < phase.numBlocks; ++b)
        {
            head.playing = ! phase.changesActivity || (b / 100) % 2 == 0;
            globalDisabled = phase.changesActivity && b % 150 == 149;
            hostMidi.clear();
            hostMidi.addEvents (blocks[(size_t)(b % blocksPerPhase)], 0, blockSize, 0);

            int count;
            {
                const CountAllocations counter;
                processor.processBlock (audio, hostMidi);
                count = counter.count();
            }

            ASSERT_EQ (count, 0) << "block " << b << ", window " << phase.window;
            processor.monitor.read (drained.data(), (int)drained.size());
        }
    }

    EXPECT_EQ (processor.engines[15]->getNumQueued(), processor.engines[15]->getQueueCapacity())
        << "the long window filled the queue";
    processor.setPlayHead (nullptr);
}

/** A block of host MIDI that keeps well inside what the slot buffers hold: notes, controllers and pitch
    bend on every channel, no system exclusive (copying it is an allocation the design allows). */
void fillHostMidi (juce::MidiBuffer& midi, juce::Random& random, int numSamples)
{
    static const auto mix = randommidi::Mix::notesAndControllers().withNotes (24, 113).withKindsInTurn();

    midi.clear();
    midi.addEvents (randommidi::block (random, numSamples, 12, mix), 0, -1, 0);
}

/** Renders numBlocks blocks of random sizes up to twice the prepared 512 (the rack renders those in two
    pieces) with every block counted when count is set; returns the first block that allocated, or -1. */
int firstAllocatingBlock (VellicorHostProcessor& processor, int numBlocks, bool count)
{
    constexpr int maxBlock = 1024;
    juce::AudioBuffer<float> audio (2, maxBlock);
    juce::MidiBuffer hostMidi;
    hostMidi.ensureSize (8192);
    juce::Random random (11);

    for (int b = 0; b < numBlocks; ++b)
    {
        const auto n = b % 7 == 0 ? maxBlock : 1 + random.nextInt (512);
        audio.setSize (2, n, false, false, true);
        fillHostMidi (hostMidi, random, n);

        if (! count)
        {
            processor.processBlock (audio, hostMidi);
            continue;
        }

        const CountAllocations counter;
        processor.processBlock (audio, hostMidi);

        if (counter.count() != 0)
        {
            printFirstAllocation();
            return b;
        }
    }

    return -1;
}

class HostedSlotsTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        ASSERT_NE (RackTestAccess::renderPool (processor.rack), nullptr);
        ASSERT_GE (RackTestAccess::renderPool (processor.rack)->getNumWorkers(), 1);
        shapeEverything (processor);
        setParameter (processor, parameterIds::multicore, 1.0f);
        setParameter (processor, parameterIds::window, 0.5f);
        processor.setPlayHead (&head);
    }

    void TearDown() override
    {
        ignoreHostedModules = false;
        processor.setPlayHead (nullptr);
        ProcessorTest::TearDown();
    }

    PlayHead head;
};

// 16 slots of plug-ins that live in this process (instrument and, in every fourth slot, an insert),
// rendering on the render pool while every engine humanizes with all shaping on: from the very first
// block, nothing allocates, on the audio thread or on a render worker.
TEST_F (HostedSlotsTest, RackAndPoolNeverAllocate)
{
    for (int s = 0; s < numSlots; ++s)
    {
        processor.rack.setPlugin (s, InstrumentRack::PluginRole::instrument,
                                  std::make_unique<racktest::ToneInstance> (TestPluginSettings()));

        if (s % 4 == 0)
            processor.rack.setPlugin (s, InstrumentRack::PluginRole::insert,
                                      std::make_unique<racktest::GainInstance> (0.5f));
    }

    EXPECT_EQ (firstAllocatingBlock (processor, 600, true), -1);
}

// The same with the test plug-ins hosted as VST3 modules, as a user's plug-ins are: once JUCE's VST3
// hosting has grown its per-instance event and channel lists to the blocks it is given (a first run of
// the same blocks; it grows them on an instance's first block and whenever a block brings more events
// than any before), no block allocates. What the hosted modules allocate inside their own code is theirs.
TEST_F (HostedSlotsTest, HostedVst3SlotsNeverAllocate)
{
    for (int s = 0; s < numSlots; ++s)
    {
        auto instrument = racktest::load ("VhTestSynth");
        ASSERT_NE (instrument, nullptr);
        processor.rack.setPlugin (s, InstrumentRack::PluginRole::instrument, std::move (instrument));

        if (s % 4 == 0)
        {
            auto insert = racktest::load ("VhTestFx");
            ASSERT_NE (insert, nullptr);
            processor.rack.setPlugin (s, InstrumentRack::PluginRole::insert, std::move (insert));
        }
    }

    noteHostedModules ("/tests/plugins/");
    ASSERT_GT (numHostedRanges.load(), 0);

    // Preparing again restarts the engines, so the counted run hands every plug-in the very blocks of the
    // first one (the hosted instances, prepared for the same rate and size, keep what JUCE grew).
    firstAllocatingBlock (processor, 300, false);
    processor.prepareToPlay (sampleRate, 512);
    ignoreHostedModules = true;
    EXPECT_EQ (firstAllocatingBlock (processor, 300, true), -1);
}

#endif
