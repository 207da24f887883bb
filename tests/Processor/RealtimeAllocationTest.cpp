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

#include <atomic>
#include <cstdlib>
#include <new>

// Every heap allocation of the process goes through these replacements; only those made on a thread
// inside a CountAllocations scope are counted.
extern "C" void* __libc_malloc (std::size_t size);
extern "C" void* __libc_calloc (std::size_t count, std::size_t size);
extern "C" void* __libc_realloc (void* pointer, std::size_t size);

namespace
{
thread_local bool countingThisThread = false;
std::atomic<int> allocations { 0 };

void noteAllocation() noexcept
{
    if (countingThisThread)
        allocations.fetch_add (1, std::memory_order_relaxed);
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

/** Counts the allocations of the current thread while it lives. */
struct CountAllocations
{
    CountAllocations()
    {
        allocations = 0;
        countingThisThread = true;
    }

    ~CountAllocations() { countingThisThread = false; }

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
} // namespace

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

// 16 humanizing slots with every lane and phrase shaping on, dense notes, controllers, pitch bend and
// system exclusive, capture on, activity changes, and a window long enough to overflow the queues.
TEST_F (ProcessorTest, ProcessBlockNeverAllocates)
{
    setParameter (processor, "timing_var", 50.0f);
    setParameter (processor, "phrase_on", 1.0f);
    setParameter (processor, "phrase_depth_cc", 21.0f);
    setParameter (processor, "phrase_rate_cc", 22.0f);

    for (int j = 0; j < numLanes; ++j)
    {
        setParameter (processor, laneParameterId (j, "on"), 1.0f);
        setParameter (processor, laneParameterId (j, "variation"), 50.0f);
    }

    setParameter (processor, laneParameterId (7, "cc"), 128.0f);
    processor.monitor.captureEnabled = true;
    PlayHead head;
    processor.setPlayHead (&head);

    constexpr int blockSize = 256;
    constexpr int blocksPerPhase = 400;
    constexpr int eventsPerBlock = 48;
    // Longer than the 8 bytes a MidiMessage holds in place: a copy of it would allocate.
    const juce::uint8 sysex[] = { 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0x00, 0x00, 0x01, 0xF7 };
    juce::Random random (5);

    std::vector<juce::MidiBuffer> blocks ((size_t)blocksPerPhase);

    for (auto& midi : blocks)
    {
        for (int i = 0; i < eventsPerBlock; ++i)
        {
            const auto pos = i * blockSize / eventsPerBlock;
            const auto ch = 1 + random.nextInt (16);

            switch (i % 6)
            {
                case 0:
                    midi.addEvent (juce::MidiMessage::noteOn (ch, 12 + random.nextInt (100), (juce::uint8)100), pos);
                    break;
                case 1:
                    midi.addEvent (juce::MidiMessage::noteOff (ch, 12 + random.nextInt (100)), pos);
                    break;
                case 2:
                    midi.addEvent (juce::MidiMessage::noteOn (ch, random.nextInt (12), (juce::uint8)100), pos);
                    break;
                case 3:
                    midi.addEvent (juce::MidiMessage::controllerEvent (ch, random.nextInt (128), random.nextInt (128)),
                                   pos);
                    break;
                case 4:
                    midi.addEvent (juce::MidiMessage::pitchWheel (ch, random.nextInt (16384)), pos);
                    break;
                default:
                    midi.addEvent (sysex, (int)sizeof (sysex), pos);
                    break;
            }
        }
    }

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
        setParameter (processor, "window", phase.window);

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

    EXPECT_EQ (processor.engines[15]->queue.count, processor.engines[15]->queue.capacity)
        << "the long window filled the queue";
    processor.setPlayHead (nullptr);
}

#endif
