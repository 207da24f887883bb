#include "EngineHarness.h"

#include <cmath>

using namespace vellicor;
using namespace engine_harness;

// Lanes at 44.1 kHz: a glide of 30 ms is 1323 samples; lane and phrase ticks come every 256 samples.
// The default curve (0, 0.3), (0.35, 1), (1, 0.55) scaled into 20..100 gives 44 at the note's start,
// 100 at 35 % and 64 at its end.
namespace
{
struct LaneSetup
{
    int target = 1;
    int mode = 0;
    int minValue = 20;
    int maxValue = 100;
    int glideMs = 0;
    int variation = 0;

    LaneSetup withTarget (int v) const { return testkit::withMember (*this, &LaneSetup::target, v); }
    LaneSetup withMode (int v) const { return testkit::withMember (*this, &LaneSetup::mode, v); }
    LaneSetup withMin (int v) const { return testkit::withMember (*this, &LaneSetup::minValue, v); }
    LaneSetup withMax (int v) const { return testkit::withMember (*this, &LaneSetup::maxValue, v); }
    LaneSetup withGlideMs (int v) const { return testkit::withMember (*this, &LaneSetup::glideMs, v); }
    LaneSetup withVariation (int v) const { return testkit::withMember (*this, &LaneSetup::variation, v); }
};

void configureLane (SlotEngine& engine, int index, const LaneSetup& setup)
{
    updateSettings (engine,
                    [&] (EngineSettings& s)
                    {
                        s.lanes[(size_t)index] = { true,           setup.target,  setup.mode,     setup.minValue,
                                                   setup.maxValue, setup.glideMs, setup.variation };
                    });
}

/** A window of 10000 samples and a long-note threshold of 1000. */
EngineSetup laneEngine (int slot = 0, juce::int64 window = 10000)
{
    EngineSetup setup;
    setup.slot = slot;
    setup.window = window;
    setup.threshold = 1000;
    return setup;
}

std::unique_ptr<SlotEngine> makeLaneEngine (const LaneSetup& lane, const EngineSetup& setup = laneEngine())
{
    auto engine = makeEngine (setup);
    configureLane (*engine, 0, lane);
    return engine;
}

/** The curve's values at the ticks of a 5120-sample note, 20..100: 20 ticks of 5 %. */
const int replaceTicks[] = { 44, 52, 60, 68, 76, 84, 92, 100, 97, 94, 92, 89, 86, 83, 81, 78, 75, 72, 70, 67, 64 };

/** Glide back from the curve's end (64) at 15120 towards the goal, over 1323 samples. */
Stream glideBack (std::initializer_list<int> values, juce::int64 firstTick = 15376)
{
    Stream s;
    auto t = firstTick;

    for (auto v : values)
    {
        s.push_back (cc (t, 1, v));
        t += 256;
    }

    return s;
}

Stream join (std::initializer_list<Stream> parts)
{
    Stream s;

    for (const auto& p : parts)
        s.insert (s.end(), p.begin(), p.end());

    return s;
}

/** A 5120-sample note at 0 (due 10000), the curve drawn at every tick where it changes. */
Stream replaceNote (int firstValue)
{
    Stream s { cc (10000, 1, firstValue), on (10000, 60) };

    for (int k = 1; k <= 20; ++k)
        if (replaceTicks[k] != replaceTicks[k - 1])
            s.push_back (cc (10000 + 256 * k, 1, replaceTicks[k]));

    s.push_back (off (15120, 60));
    return s;
}

struct StreamCase
{
    const char* name;
    LaneSetup lane;
    EngineSetup setup;
    Stream input;
    Stream expected;
};

void PrintTo (const StreamCase& c, std::ostream* os)
{
    *os << c.name;
}

class LaneStreams : public ::testing::TestWithParam<StreamCase>
{
};

TEST_P (LaneStreams, WriteTheExpectedStream)
{
    const auto& c = GetParam();
    auto engine = makeLaneEngine (c.lane, c.setup);
    EXPECT_EQ (render (*engine, c.input, c.setup.blockSize, 40000), c.expected);
}

const StreamCase streamCases[] = {
    { "ReplaceDrawsTheCurveOverTheNote", {}, laneEngine(), { on (0, 60), off (5120, 60) }, replaceNote (44) },
    { "ShortNoteIsLeftAlone",
      {},
      laneEngine(),
      { on (0, 60), off (999, 60), cc (2000, 1, 30) },
      { on (10000, 60), off (10999, 60), cc (12000, 1, 30) } },
    // A controller the player never sent has no value to glide back to: the lane stays where it ended.
    { "ControllerLaneWithoutThePlayersValueDoesNotGlideBack",
      { 1, 0, 20, 100, 30 },
      laneEngine(),
      { on (0, 60), off (5120, 60) },
      replaceNote (44) },
    { "NoteAtTheThresholdIsLong",
      {},
      laneEngine(),
      { on (0, 60), off (1000, 60) },
      { cc (10000, 1, 44), on (10000, 60), cc (10256, 1, 85), cc (10512, 1, 91), cc (10768, 1, 77), cc (11000, 1, 64),
        off (11000, 60) } },
    { "NoteBelowTheKeyswitchThresholdIsNeverLong",
      {},
      laneEngine().withLowNote (36),
      { on (0, 30), off (5120, 30) },
      { on (10000, 30), off (15120, 30) } },
    // Between long notes a jump of the player's value becomes a 30 ms ramp.
    { "JumpBetweenNotesBecomesAGlide",
      LaneSetup().withMin (0).withMax (127).withGlideMs (30),
      laneEngine(),
      { cc (0, 1, 10), cc (3000, 1, 100) },
      { cc (10000, 1, 10), cc (13256, 1, 27), cc (13512, 1, 45), cc (13768, 1, 62), cc (14024, 1, 80),
        cc (14280, 1, 97), cc (14536, 1, 100) } },
    { "WithoutGlideAJumpPassesAtOnce",
      LaneSetup().withMin (0).withMax (127),
      laneEngine(),
      { cc (0, 1, 10), cc (3000, 1, 100) },
      { cc (10000, 1, 10), cc (13000, 1, 100) } },
    // The player's 90 is where the note glides in from, and where the lane glides back to after it.
    { "GlidesInFromThePlayersValueAndBackToIt",
      LaneSetup().withGlideMs (30),
      laneEngine(),
      { cc (0, 1, 90), on (0, 60), off (5120, 60) },
      join ({ { cc (10000, 1, 90), cc (10000, 1, 90), on (10000, 60), cc (10256, 1, 83), cc (10512, 1, 78),
                cc (10768, 1, 77), cc (11024, 1, 79), cc (11280, 1, 84) },
              []
              {
                  Stream s;

                  for (int k = 6; k <= 20; ++k)
                      if (replaceTicks[k] != replaceTicks[k - 1] || k == 6)
                          s.push_back (cc (10000 + 256 * k, 1, replaceTicks[k]));

                  return s;
              }(),
              { off (15120, 60) },
              glideBack ({ 69, 74, 79, 84, 89, 90 }) }) },
    // During the note the player's controllers are withheld; during the glide back they retarget it.
    { "PlayersControllersAreWithheldAndRetargetTheGlide",
      LaneSetup().withGlideMs (30),
      laneEngine(),
      { on (0, 60), cc (2000, 1, 90), off (5120, 60), cc (5500, 1, 30) },
      join ({ replaceNote (44), glideBack ({ 69, 51, 44, 38, 31, 30 }) }) },
};

INSTANTIATE_TEST_SUITE_P (LaneShaping, LaneStreams, ::testing::ValuesIn (streamCases),
                          [] (const auto& test) { return std::string (test.param.name); });

struct MomentCase
{
    const char* name;
    LaneSetup lane;
    EngineSetup setup;
    Stream input;
    std::vector<Stream> moments; // each one everything written at its time, in order
    bool phraseOn = false;       // phrase shaping on controller 1
};

void PrintTo (const MomentCase& c, std::ostream* os)
{
    *os << c.name;
}

class LaneMoments : public ::testing::TestWithParam<MomentCase>
{
};

TEST_P (LaneMoments, WriteTheExpectedValues)
{
    const auto& c = GetParam();
    auto engine = makeLaneEngine (c.lane, c.setup);
    updateSettings (*engine, [&c] (EngineSettings& s) { s.phrase.enabled = c.phraseOn; });
    const auto output = render (*engine, c.input, 64, 40000);

    for (const auto& moment : c.moments)
        EXPECT_EQ (at (output, moment.front().time), moment);
}

// 35 % of the 5120-sample note is the tick at 10000 + 1792.
const MomentCase momentCases[] = {
    { "ScaleModeScalesByThePlayersValue",
      LaneSetup().withMode (1),
      laneEngine(),
      { cc (0, 1, 64), on (0, 60), off (5120, 60) },
      { { cc (10000, 1, 64), cc (10000, 1, 22), on (10000, 60) },
        { cc (11792, 1, 50) },
        { cc (15120, 1, 32), off (15120, 60) } } },
    { "ScaleModeRescalesAtOnceDuringTheNote",
      LaneSetup().withMode (1).withGlideMs (30),
      laneEngine(),
      { on (0, 60), cc (1792, 1, 64), off (5120, 60) },
      { { cc (10000, 1, 44), on (10000, 60) }, { cc (11792, 1, 100), cc (11792, 1, 50) } } },
    { "PitchBendLane",
      LaneSetup().withTarget (128),
      laneEngine(),
      { on (0, 60), off (5120, 60) },
      { { bend (10000, 5676), on (10000, 60) }, { bend (11792, 12900) }, { bend (15120, 8256), off (15120, 60) } } },
    { "InvertedRange",
      LaneSetup().withMin (127).withMax (0),
      laneEngine(),
      { on (0, 60), off (5120, 60) },
      { { cc (10000, 1, 89), on (10000, 60) }, { cc (11792, 1, 0) }, { cc (15120, 1, 57), off (15120, 60) } } },
    // The note-off comes in after the note-on is due: the note counts as held for the whole window.
    { "NoteHeldBeyondTheWindowLastsTheWindow",
      {},
      laneEngine (0, 10240),
      { on (0, 60), off (15000, 60) },
      { { cc (10240, 1, 44), on (10240, 60) }, { cc (13824, 1, 100) }, { cc (20480, 1, 64) }, { off (25240, 60) } } },
    // A long note of 1024 samples due at 10240, on the phrase ticks' grid, the phrase's only note: its
    // release fades the player's 100 to 50 at 11008, where a lane tick (75 % of the curve into 20..100:
    // 77.85) and a queued program change fall too. Lane tick first, then phrase tick, then the event.
    { "LaneTickPhraseTickAndQueuedEventAtOneSample",
      { 7, 0, 20, 100, 0 },
      laneEngine(),
      { cc (0, 1, 100), on (240, 60), raw (1008, { 0xC0, 5 }), off (1264, 60) },
      { { cc (11008, 7, 78), cc (11008, 1, 50), raw (11008, { 0xC0, 5 }) } },
      true },
    // Note 62 is due 180 samples after note 60 has ended, within the glide time of the ticks from 14096
    // on: the look-ahead stops at note 60's own note-off, so note 60 draws its curve to the end, and note
    // 62 glides in from where it ended.
    { "GlideOutStopsAtTheLongNotesOwnNoteOff",
      { 1, 0, 20, 100, 30 },
      laneEngine(),
      { on (0, 60), off (5120, 60), on (5300, 62), off (10420, 62) },
      { { cc (14096, 1, 75) },
        { cc (14352, 1, 72) },
        { cc (14608, 1, 70) },
        { cc (14864, 1, 67) },
        { cc (15120, 1, 64), off (15120, 60) },
        { cc (15300, 1, 64), on (15300, 62) } } },
};

INSTANTIATE_TEST_SUITE_P (LaneShaping, LaneMoments, ::testing::ValuesIn (momentCases),
                          [] (const auto& test) { return std::string (test.param.name); });

Stream after (const Stream& s, juce::int64 t)
{
    Stream result;
    std::copy_if (s.begin(), s.end(), std::back_inserter (result), [t] (const Timed& e) { return e.time > t; });
    return result;
}
} // namespace

// Note 60 from 20000 for 8000 samples, note 62 from 26000 while 60 still sounds: within the glide before
// 62 starts the lane heads for the curve's start, and 62 glides in from where it got to.
TEST (LaneShaping, LegatoLongNotesGlideOutAndIn)
{
    auto engine = makeLaneEngine (LaneSetup().withGlideMs (30), laneEngine (0, 20000));
    const auto output = render (*engine, { on (0, 60), on (6000, 62), off (8000, 60), off (16000, 62) }, 64, 30000);

    const Stream expected[] = {
        { cc (24608, 1, 87) }, // 1323 samples before 26000 the glide out has not begun
        { cc (24864, 1, 80) },
        { cc (25120, 1, 71) },
        { cc (25376, 1, 62) },
        { cc (25632, 1, 54) },
        { cc (25888, 1, 47) },
        { cc (26000, 1, 47), on (26000, 62) },
        {},
        { cc (26512, 1, 49) },
        { cc (26768, 1, 52) },
        { cc (27024, 1, 57) },
        { cc (27280, 1, 63) },
        { cc (27536, 1, 69) }, // the glide in is over: the curve itself
        { off (28000, 60) },   // no longer the long note
    };
    const juce::int64 times[] = { 24608, 24864, 25120, 25376, 25632, 25888, 26000,
                                  26256, 26512, 26768, 27024, 27280, 27536, 28000 };

    for (size_t i = 0; i < std::size (times); ++i)
        EXPECT_EQ (at (output, times[i]), expected[i]) << "at " << times[i];
}

// A lane the player never bent glides back to the centre, on the channel it shaped.
TEST (LaneShaping, PitchBendLaneWithoutInputGlidesBackToTheCentreOnTheNotesChannel)
{
    auto engine = makeLaneEngine (LaneSetup().withTarget (128).withGlideMs (30));
    const auto output = render (*engine, { on (0, 60, 3), off (5120, 60, 3) }, 64, 20000);

    EXPECT_EQ (at (output, 10000), (Stream { bend (10000, 5676, 3), on (10000, 60, 3) }));
    EXPECT_EQ (after (output, 15000),
               (Stream { bend (15120, 8256, 3), off (15120, 60, 3), bend (15376, 8244, 3), bend (15632, 8231, 3),
                         bend (15888, 8219, 3), bend (16144, 8206, 3), bend (16400, 8194, 3), bend (16656, 8192, 3) }));
    EXPECT_FALSE (SlotEngineTestAccess::glideBackActive (*engine));
}

TEST (LaneShaping, PitchBendIsWithheldDuringALongNoteAndPassesOtherwise)
{
    auto engine = makeLaneEngine (LaneSetup().withTarget (128));
    const auto output =
        render (*engine, { on (0, 60), bend (2000, 1000), off (5120, 60), bend (8000, 300) }, 64, 20000);

    EXPECT_TRUE (at (output, 12000).empty());
    EXPECT_EQ (after (output, 15120), (Stream { bend (18000, 300) }));
}

// The strike at 3000 repeats the sounding note 60; the note-off at 3100 ends the repeat. The first strike
// was a long note of 3000 samples that no note-off will ever end.
TEST (LaneShaping, ARepeatedStrikeEndsTheEarlierLongNote)
{
    auto engine = makeLaneEngine ({});
    const auto output = render (*engine, { on (0, 60), on (3000, 60), off (3100, 60), cc (5000, 1, 77) }, 64, 20000);

    Stream expected { cc (10000, 1, 44), on (10000, 60) };
    const int ticks[] = { 58, 71, 85, 99, 96, 91, 86, 82, 77, 72, 67 };

    for (int k = 1; k <= 11; ++k)
        expected.push_back (cc (10000 + 256 * k, 1, ticks[k - 1]));

    // The repeat is too short to be a long note itself; the lanes let the player's controller through.
    const Stream end { cc (13000, 1, 64), on (13000, 60), off (13100, 60), cc (15000, 1, 77) };
    expected.insert (expected.end(), end.begin(), end.end());
    EXPECT_EQ (output, expected);
    EXPECT_FALSE (SlotEngineTestAccess::longNote (*engine).active);
    EXPECT_EQ (SlotEngineTestAccess::envelope (*engine).soundingCount, 0);
    EXPECT_EQ (SlotEngineTestAccess::envelope (*engine).lastNoteEnd, 13100);
}

TEST (LaneShaping, RepeatedStrikesKeepThePhraseNoteCountBalanced)
{
    auto engine = makeLaneEngine ({});
    render (*engine, { on (0, 60), on (100, 60), on (200, 60), off (300, 60), on (400, 62) }, 64, 10320);
    EXPECT_EQ (SlotEngineTestAccess::envelope (*engine).soundingCount, 0);
    EXPECT_EQ (SlotEngineTestAccess::envelope (*engine).lastNoteEnd, 10300);
    render (*engine, {}, 64, 200);
    EXPECT_EQ (SlotEngineTestAccess::envelope (*engine).soundingCount, 1) << "note 62";
}

namespace
{
struct Snapshots
{
    std::vector<CurvePoint> firstNote[2], secondNote[2]; // per lane
    Stream output;
};

/** Two long notes with lanes 0 and 1 on; the snapshots are read while each note sounds. */
Snapshots renderSnapshots (int slot, int variation, const std::vector<CurvePoint>& curve = {})
{
    std::array<LaneCurve, 2> curves;
    auto engine = makeEngine (laneEngine (slot));

    for (int j = 0; j < 2; ++j)
    {
        configureLane (*engine, j, LaneSetup().withTarget (j == 0 ? 1 : 7).withVariation (variation));

        if (! curve.empty())
            curves[(size_t)j].setPoints (curve);

        engine->setLaneCurve (j, &curves[(size_t)j]);
    }

    const Stream input { on (0, 60), off (5120, 60), on (6000, 62), off (11120, 62) };
    Snapshots result;
    const auto read = [&] (std::vector<CurvePoint>* target)
    {
        for (int j = 0; j < 2; ++j)
            target[j] = SlotEngineTestAccess::snapshot (*engine, j);
    };

    result.output = render (*engine, input, 64, 10064);
    read (result.firstNote);
    const auto rest = render (*engine, input, 64, 6000);
    read (result.secondNote);
    result.output.insert (result.output.end(), rest.begin(), rest.end());
    return result;
}

} // namespace

// The default curve's inner point (0.35, 1) as each slot's lane draws it for note ids 1 and 2, worked
// out from the jitter's seed (note id * 8 + slot * 0x9E3779B9 + lane), the hash's finaliser and
// position += noise * (variation * 0.01) * 0.08, value += noise * (variation * 0.01) * 0.1 in double,
// stored as floats. The last rows lie where float arithmetic would round the other way.
struct JitteredPeak
{
    int slot;
    int variation;
    int lane;
    int noteId;
    float position;
    float value;
};

const JitteredPeak jitteredPeaks[] = {
    { 0, 25, 0, 1, 0x1.7603fcp-2f, 0x1.f71c42p-1f }, { 0, 25, 0, 2, 0x1.6fae06p-2f, 0x1.fd5ac0p-1f },
    { 0, 25, 1, 1, 0x1.657ebcp-2f, 0x1.062e10p+0f }, { 0, 25, 1, 2, 0x1.6359cap-2f, 0x1.f6a424p-1f },
    { 2, 25, 0, 1, 0x1.7a3896p-2f, 0x1.0223acp+0f }, { 2, 25, 0, 2, 0x1.743f04p-2f, 0x1.039520p+0f },
    { 2, 25, 1, 1, 0x1.586ab8p-2f, 0x1.00f938p+0f }, { 2, 25, 1, 2, 0x1.6d7610p-2f, 0x1.02f9acp+0f },
    { 3, 25, 0, 1, 0x1.52ce28p-2f, 0x1.f9d14ep-1f }, { 3, 25, 0, 2, 0x1.55938ep-2f, 0x1.04e2aap+0f },
    { 3, 25, 1, 1, 0x1.5c0c2ep-2f, 0x1.fa6d5ap-1f }, { 3, 25, 1, 2, 0x1.6060aap-2f, 0x1.f48bd4p-1f },
    { 3, 17, 0, 1, 0x1.59135ap-2f, 0x1.fbcbc6p-1f }, { 2, 21, 0, 1, 0x1.770cb8p-2f, 0x1.01cc0ap+0f },
};

TEST (LaneJitter, SeededByNoteSlotAndLane)
{
    for (const auto& peak : jitteredPeaks)
    {
        const auto snapshots = renderSnapshots (peak.slot, peak.variation);
        const auto& points = (peak.noteId == 1 ? snapshots.firstNote : snapshots.secondNote)[peak.lane];
        SCOPED_TRACE (testing::Message() << "slot " << peak.slot << ", variation " << peak.variation << ", lane "
                                         << peak.lane << ", note id " << peak.noteId);
        ASSERT_EQ (points.size(), 3u);
        EXPECT_EQ (points[1].position, peak.position);
        EXPECT_EQ (points[1].value, peak.value);
        EXPECT_EQ (points[0].position, 0.0f) << "the ends stay";
        EXPECT_EQ (points[0].value, 0.3f);
        EXPECT_EQ (points[2].position, 1.0f);
        EXPECT_EQ (points[2].value, 0.55f);
    }

    EXPECT_NE (renderSnapshots (2, 25).output, renderSnapshots (3, 25).output);
    EXPECT_EQ (renderSnapshots (2, 25).output, renderSnapshots (2, 25).output);
}

TEST (LaneJitter, WithoutVariationEverySlotDrawsTheSharedCurve)
{
    const auto slot2 = renderSnapshots (2, 0);
    EXPECT_TRUE (slot2.firstNote[0].empty());
    EXPECT_EQ (slot2.output, renderSnapshots (3, 0).output);
}

TEST (LaneJitter, JitteredPointsStayInOrder)
{
    const std::vector<CurvePoint> crowded {
        { 0.0f, 0.3f, 0.0f }, { 0.5f, 0.6f, 0.0f }, { 0.5f, 0.7f, 0.0f }, { 0.5f, 0.8f, 0.0f }, { 1.0f, 0.5f, 0.0f }
    };

    for (int slot : { 1, 2, 3, 4, 5 })
    {
        const auto& points = renderSnapshots (slot, 100, crowded).firstNote[0];
        ASSERT_EQ (points.size(), 5u);

        for (size_t i = 1; i + 1 < points.size(); ++i)
            EXPECT_GE (points[i].position, points[i - 1].position + 0.001f) << "slot " << slot << " point " << i;
    }
}

TEST (LaneJitter, ACurveOfMoreThan64PointsIsDrawnWithoutJitter)
{
    const auto curveOf = [] (int n)
    {
        std::vector<CurvePoint> points;

        for (int i = 0; i < n; ++i)
            points.push_back ({ (float)i / (float)(n - 1), (i % 2) == 0 ? 0.2f : 0.8f, 0.0f });

        return points;
    };

    const auto large2 = renderSnapshots (2, 100, curveOf (65));
    EXPECT_TRUE (large2.firstNote[0].empty());
    EXPECT_EQ (large2.output, renderSnapshots (3, 100, curveOf (65)).output);

    const auto fits2 = renderSnapshots (2, 100, curveOf (64));
    EXPECT_EQ (fits2.firstNote[0].size(), 64u);
    EXPECT_NE (fits2.output, renderSnapshots (3, 100, curveOf (64)).output);
}

// Whether the note-off is already queued when its note-on is due depends on the host's block size; only
// input that came in by then counts, so every block size draws the same note.
TEST (LaneShaping, ANoteOffAfterTheNoteOnIsDueCountsAtNoBlockSize)
{
    const Stream input { on (0, 60), off (10100, 60) };
    Stream outputs[2];
    const int blockSizes[] = { 32, 512 };

    for (int i = 0; i < 2; ++i)
    {
        auto setup = laneEngine();
        setup.blockSize = blockSizes[i];
        auto engine = makeLaneEngine ({}, setup);
        outputs[i] = render (*engine, input, setup.blockSize, 10240);
        EXPECT_EQ (SlotEngineTestAccess::longNote (*engine).length, 10000)
            << "held for the window, block size " << blockSizes[i];
        outputs[i] = join ({ outputs[i], render (*engine, input, setup.blockSize, 20000) });
    }

    EXPECT_EQ (outputs[0], outputs[1]);
}

TEST (LaneShaping, RoundingMatchesLroundfOverTheValueRange)
{
    std::vector<float> values { 0.0f, -0.0f, 0.5f, -0.5f, 1.5f, -1.5f, 2.5f, 63.5f, 127.5f, 16383.5f, -16383.5f };

    for (float x = -40000.0f; x <= 40000.0f; x += 0.125f)
        values.push_back (x);

    for (float x = 0.25f; x < 40000.0f; x *= 1.37f)
        for (auto v : { x, -x })
            for (auto near : { std::nextafter (v, -1.0e9f), v, std::nextafter (v, 1.0e9f) })
                values.push_back (near);

    for (auto v : { 0.49999997f, -0.49999997f, 8388607.5f, 16777215.0f, -16777215.0f })
        values.push_back (v);

    for (auto x : values)
        ASSERT_EQ (roundHalfAway (x), std::lroundf (x)) << x;
}

TEST (LaneShaping, GlideTimesInSamplesMatchLlroundAtEveryRate)
{
    // 44100 and 88200 Hz put every odd multiple of 10 ms on a half sample (5 ms = 220.5 samples).
    for (double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0, 12345.678 })
        for (int ms = -20000; ms <= 20000; ++ms)
            ASSERT_EQ (millisecondsToSamples (ms, rate), std::llround ((double)ms * 0.001 * rate))
                << ms << " ms at " << rate << " Hz";
}

// Scale mode multiplies the lane value by the player's value over 127.0, a double: the product is
// rounded to float only where it is stored, then lroundf rounds it. A flat curve at value v makes the
// lane value x = min + (max - min) * v exactly; each case lies at a rounding edge where working in float
// would give the other neighbour.
TEST (LaneShaping, ScaleModeRoundsAtTheEdgesAsWritten)
{
    struct Case
    {
        float curveValue;
        int playerValue;
        int expected;
    };

    const Case cases[] = {
        { 0x1.fffffep-2f, 9, 4 },  // 127 * (0.5 - 2^-25) = 63.4999962 as a float; * 9 / 127 = 4.4999997
        { 0x1.745d16p-5f, 11, 0 }, // 127 * v = 5.7727270 as a float; * 11 / 127 = 0.49999998
        { 0x1.e1e1e2p-6f, 17, 1 }, // 127 * v = 3.7352941 as a float; * 17 / 127 = 0.4999999981, 0.5 as a float
    };

    for (const auto& c : cases)
    {
        LaneCurve flat;
        flat.setPoints ({ { 0.0f, c.curveValue, 0.0f }, { 1.0f, c.curveValue, 0.0f } });
        auto engine = makeLaneEngine ({ 1, 1, 0, 127, 0 });
        engine->setLaneCurve (0, &flat);
        const auto output = render (*engine, { cc (0, 1, c.playerValue), on (100, 60), off (5120, 60) }, 64, 10200);
        EXPECT_EQ (at (output, 10100), (Stream { cc (10100, 1, c.expected), on (10100, 60) }))
            << "player " << c.playerValue;
    }
}

// Whether a following long note is already queued when a lane tick looks ahead for it must not depend
// on the host's block size: at window 0.5 s, glide 500 ms and ensemble timing 100 ms, note 62 arrives
// while note 60 sounds, in the middle of a 4096-sample block, and slots that play it early would see it
// from ticks before its arrival if the look-ahead took in what came in later.
TEST (LaneShaping, TheGlideOutSeesOnlyWhatHasComeIn)
{
    const Stream input { on (0, 60), on (40100, 62), off (88200, 60), off (130000, 62) };

    for (int slot = 1; slot < 16; ++slot)
    {
        Stream outputs[2];
        const int blockSizes[] = { 1, 4096 };

        for (int i = 0; i < 2; ++i)
        {
            EngineSetup setup;
            setup.slot = slot;
            setup.timingVarMs = 100;
            setup.window = 22050;
            setup.threshold = 441;
            setup.blockSize = blockSizes[i];
            auto engine = makeLaneEngine ({ 1, 0, 20, 100, 500 }, setup);
            outputs[i] = render (*engine, input, setup.blockSize, 200000);
        }

        EXPECT_EQ (outputs[0], outputs[1]) << "slot " << slot;
    }
}
