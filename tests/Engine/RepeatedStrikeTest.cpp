#include "EngineHarness.h"

using namespace vellicor;
using namespace engine_harness;

// Slot 3 at 10 ms of ensemble timing and 44.1 kHz moves note ids 1 to 12 by -406, +194, -45, +178,
// +242, -115, +255, +196, -305, -109, +347 and +259 samples (hashNoise of the id and the slot's seed
// 0x2C939430, times 441): a repeat of a sounding note can then be due before the strike it repeats.
namespace
{
constexpr int slot3Offsets[] = { 0, -406, 194, -45, 178, 242, -115, 255, 196, -305, -109, 347, 259 };

EngineSetup slot3 (juce::int64 threshold)
{
    EngineSetup setup;
    setup.slot = 3;
    setup.timingVarMs = 10;
    setup.window = 1000;
    setup.threshold = threshold;
    return setup;
}

/** Lane 0 draws the default curve into 20..100 on controller 1, without glides. */
std::unique_ptr<SlotEngine> makeRestrikeEngine (juce::int64 threshold)
{
    auto engine = makeEngine (slot3 (threshold));
    updateSettings (*engine, [] (EngineSettings& s) { s.lanes[0] = { true, 1, 0, 20, 100, 0, 0 }; });
    return engine;
}
} // namespace

// Note id 2 strikes note 60 at 2000 (due 3194), id 3 strikes it again at 2100 (due 3055) and is
// released at 2700 (due 3655): the repeat sounds first, a long note of 600 samples. The earlier strike,
// out at 3194, ended at the repeat and must neither end the repeat nor become a long note itself, and
// the lanes must let the player's controller through once the repeat has ended.
TEST (RepeatedStrike, AnEarlierStrikeDueAfterItsRepeatLeavesTheRepeatSounding)
{
    // Progress 256/600 and 512/600 of the default curve into 20..100: 95.75 and 72.12.
    const Stream expected { on (594, 48, 2),  off (604, 48, 2), cc (3055, 1, 44), on (3055, 60),  on (3194, 60),
                            cc (3311, 1, 96), cc (3567, 1, 72), cc (3655, 1, 64), off (3655, 60), cc (6000, 1, 77) };

    for (const juce::int64 threshold : { 500, 50 })
    {
        auto engine = makeRestrikeEngine (threshold);
        const auto output = render (
            *engine, { on (0, 48, 2), off (10, 48, 2), on (2000, 60), on (2100, 60), off (2700, 60), cc (5000, 1, 77) },
            64, 7000);

        EXPECT_EQ (output, expected) << "threshold " << threshold;
        EXPECT_FALSE (SlotEngineTestAccess::longNote (*engine).active);
        EXPECT_EQ (SlotEngineTestAccess::envelope (*engine).soundingCount, 0);
    }
}

namespace
{
struct RestrikeOrder
{
    const char* name; // the three strikes A, B, C in the order they are dispatched
    int firstNoteId;  // A's note id; B and C take the next two
    juce::int64 held; // how long C is held
};

void PrintTo (const RestrikeOrder& c, std::ostream* os)
{
    *os << c.name;
}

class RestrikeOrders : public ::testing::TestWithParam<RestrikeOrder>
{
};
} // namespace

// Note 60 struck at 1000 (A), 1050 (B) and 1100 (C) without a note-off between, then released once: the
// note-off is C's. At threshold 50 every strike is a long note. Short notes on channel 2 use up the note
// ids before A. Whatever order the offsets dispatch them in, C's note-off ends the long note (the lane
// reaches its end value, 64, at once), a strike dispatched after a later one writes nothing but its
// note-on, the phrase count comes back to 0 and the player's later controller passes.
TEST_P (RestrikeOrders, EveryStrikeEndsAndTheLanesGoOn)
{
    const auto& c = GetParam();
    Stream input;

    for (int i = 1; i < c.firstNoteId; ++i)
    {
        input.push_back (on (20 * i, 40, 2));
        input.push_back (off (20 * i + 10, 40, 2));
    }

    const juce::int64 strikeTimes[] = { 1000, 1050, 1100 };
    juce::int64 dues[3];

    for (int k = 0; k < 3; ++k)
    {
        input.push_back (on (strikeTimes[k], 60));
        dues[k] = strikeTimes[k] + 1000 + slot3Offsets[c.firstNoteId + k];
    }

    const auto releaseDue = dues[2] + c.held;
    input.push_back (off (1100 + c.held, 60));
    input.push_back (cc (8000, 1, 77));

    auto engine = makeRestrikeEngine (50);
    const auto output = render (*engine, input, 64, 10000);

    EXPECT_EQ (at (output, releaseDue), (Stream { cc (releaseDue, 1, 64), off (releaseDue, 60) }));

    for (int k = 0; k < 2; ++k)
    {
        const auto dispatchedAfterALaterStrike = dues[k] > std::min (dues[k + 1], dues[2]);

        if (dispatchedAfterALaterStrike)
        {
            EXPECT_EQ (at (output, dues[k]), (Stream { on (dues[k], 60) })) << "strike " << k;
        }
    }

    EXPECT_EQ (at (output, 9000), (Stream { cc (9000, 1, 77) }));
    EXPECT_FALSE (SlotEngineTestAccess::longNote (*engine).active);
    EXPECT_EQ (SlotEngineTestAccess::envelope (*engine).soundingCount, 0);
}

// Dues from the offsets above: ABC 1955, 2228, 2342; ACB 1594, 2244, 2055; BAC 2194, 2005, 2278;
// BCA 2196, 1745, 1991 (released at 2091, before A); CAB 2178, 2292, 1985; CBA 2255, 2246, 1795
// (released at 1895, before B and A).
const RestrikeOrder restrikeOrders[] = {
    { "ABC", 3, 600 }, { "ACB", 1, 600 }, { "BAC", 2, 600 }, { "BCA", 8, 100 }, { "CAB", 4, 600 }, { "CBA", 7, 100 },
};

INSTANTIATE_TEST_SUITE_P (RepeatedStrike, RestrikeOrders, ::testing::ValuesIn (restrikeOrders),
                          [] (const auto& test) { return std::string (test.param.name); });
