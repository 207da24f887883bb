#include "EngineHarness.h"

#include <set>

using namespace vellicor;
using namespace engine_harness;

// Phrases at 44.1 kHz with a window of 10000 samples: "phrase_gap" 100 ms is 4410 samples,
// "phrase_silence" 1000 ms is 44100, "phrase_octave" 70.
namespace
{
std::unique_ptr<SlotEngine> makePhraseEngine (int slot = 0, bool phraseOn = true)
{
    EngineSetup setup;
    setup.slot = slot;
    setup.window = 10000;
    setup.threshold = 1000;
    auto engine = makeEngine (setup);
    updateSettings (*engine,
                    [phraseOn] (EngineSettings& s)
                    {
                        s.phrase.enabled = phraseOn;
                        s.phrase.controller = 1;
                        s.phrase.gapMs = 100;
                        s.phrase.silenceMs = 1000;
                        s.phrase.octavePercent = 70;
                        s.phrase.variationPercent = 0;
                    });
    return engine;
}

constexpr juce::int64 noteLength = 8820;
const int melody[] = { 60, 72, 48, 36, 67 };

/** The player's controller 1 at 80, then the melody legato, 8820 samples a note; each note-on is due
    10000 + 8820 i, where the previous note's note-off is due too. */
Stream melodyInput()
{
    Stream s { cc (0, 1, 80) };

    for (size_t i = 0; i < std::size (melody); ++i)
    {
        const auto t = (juce::int64)i * noteLength;

        if (i > 0)
            s.push_back (off (t, melody[i - 1]));

        s.push_back (on (t, melody[i]));
    }

    s.push_back (off ((juce::int64)std::size (melody) * noteLength, melody[std::size (melody) - 1]));
    return s;
}

juce::int64 melodyDue (size_t i)
{
    return 10000 + (juce::int64)i * noteLength;
}

struct MelodyRun
{
    std::vector<float> targets; // the phrase's target gain after each note-on
    Stream output;
};

MelodyRun renderMelody (SlotEngine& engine)
{
    MelodyRun run;
    const auto input = melodyInput();

    for (size_t i = 0; i < std::size (melody); ++i)
    {
        const auto chunk = render (engine, input, 64, melodyDue (i) + 1 - engine.getClock());
        run.output.insert (run.output.end(), chunk.begin(), chunk.end());
        run.targets.push_back (SlotEngineTestAccess::envelope (engine).targetGain);
    }

    const auto rest = render (engine, input, 64, 70000 - engine.getClock());
    run.output.insert (run.output.end(), rest.begin(), rest.end());
    return run;
}

Stream controllersOnly (const Stream& s, int controller)
{
    Stream result;
    std::copy_if (s.begin(), s.end(), std::back_inserter (result),
                  [controller] (const Timed& e)
                  { return midi::isController (bytesOf (e)) && midi::numberOf (bytesOf (e)) == controller; });
    return result;
}
} // namespace

TEST (PhraseGain, Envelope)
{
    PhraseState phrase;
    SlotEngineTestAccess::setEnvelope (phrase, 0.5f, 1.5f, 100, 200, 0, 0);

    EXPECT_EQ (phrase.phraseGainAt (50), 0.5f);
    EXPECT_EQ (phrase.phraseGainAt (100), 0.5f);
    EXPECT_FLOAT_EQ (phrase.phraseGainAt (150), 1.0f);
    EXPECT_EQ (phrase.phraseGainAt (200), 1.5f);

    SlotEngineTestAccess::setEnvelope (phrase, 0.5f, 1.5f, 100, 200, 300, 400);
    EXPECT_EQ (phrase.phraseGainAt (299), 1.5f);
    EXPECT_EQ (phrase.phraseGainAt (300), 1.5f);
    EXPECT_FLOAT_EQ (phrase.phraseGainAt (375), 0.375f);
    EXPECT_EQ (phrase.phraseGainAt (400), 0.0f);
    EXPECT_EQ (phrase.phraseGainAt (100000), 0.0f);
}

// Phrase started on 60: 72 targets 1.7, 48 0.3, 36 0 (clamped from -0.4), 67 1 + 7/12 * 0.7. With the
// player at 80 each note ramps the controller over its first half; the last note fades it to 0 over
// its second half.
TEST (PhraseShaping, ScalePerOctaveOverAPhrase)
{
    auto engine = makePhraseEngine();
    const auto run = renderMelody (*engine);

    ASSERT_EQ (run.targets.size(), 5u);
    EXPECT_EQ (run.targets[0], 1.0f);
    EXPECT_NEAR (run.targets[1], 1.7f, 1.0e-6f);
    EXPECT_NEAR (run.targets[2], 0.3f, 1.0e-6f);
    EXPECT_EQ (run.targets[3], 0.0f);
    EXPECT_NEAR (run.targets[4], 1.4083f, 1.0e-4f);

    const auto& out = run.output;
    EXPECT_EQ (at (out, 10000), (Stream { cc (10000, 1, 80), on (10000, 60) })) << "the phrase starts at gain 1";
    EXPECT_EQ (at (out, 18820), (Stream { off (18820, 60), on (18820, 72) })) << "the ramp starts at the old gain";
    EXPECT_EQ (at (out, 18944), (Stream { cc (18944, 1, 82) })); // 1 + 0.7 * 124 / 4410
    EXPECT_EQ (at (out, 22528), (Stream { cc (22528, 1, 127) })) << "80 * 1.58 is clamped";

    const auto cc1 = controllersOnly (out, 1);
    const auto lastBefore = [&] (juce::int64 t)
    {
        Timed last { -1, {} };

        for (const auto& e : cc1)
            if (e.time < t)
                last = e;

        return last;
    };

    EXPECT_EQ (lastBefore (melodyDue (2)), cc (22528, 1, 127));
    EXPECT_EQ (lastBefore (melodyDue (3)), cc (32256, 1, 24)) << "80 * 0.3";
    EXPECT_EQ (lastBefore (melodyDue (4)), cc (40960, 1, 0));
    // The last note peaks at its middle (49690) and fades to 0 at its end (54100).
    EXPECT_EQ (at (out, 49664), (Stream { cc (49664, 1, 112) }));
    EXPECT_EQ (at (out, 49920), (Stream { cc (49920, 1, 107) }));
    EXPECT_EQ (cc1.back(), cc (54272, 1, 0));
    EXPECT_EQ (SlotEngineTestAccess::envelope (*engine).releaseStart, 49690);
    EXPECT_EQ (SlotEngineTestAccess::envelope (*engine).releaseEnd, 54100);
}

TEST (PhraseShaping, FollowersTrackTheShapedController)
{
    auto engine = makePhraseEngine();
    updateSettings (*engine,
                    [&] (EngineSettings& s)
                    {
                        s.phrase.depthController = 11;
                        s.phrase.depthScale = 40;
                        s.phrase.rateController = 12;
                        s.phrase.rateScale = 200;
                    });
    const auto out = renderMelody (*engine).output;

    EXPECT_EQ (at (out, 10000),
               (Stream { cc (10000, 1, 80), cc (10000, 11, 32), cc (10000, 12, 127), on (10000, 60) }));

    // A follower is written only right after a value of controller 1, at its time.
    const auto isFollower = [] (const Timed& e)
    { return e.bytes[0] == 0xB0 && (e.bytes[1] == 11 || e.bytes[1] == 12); };

    for (size_t i = 0; i < out.size(); ++i)
    {
        if (! isFollower (out[i]))
            continue;

        auto j = i;

        while (j > 0 && isFollower (out[j - 1]) && out[j - 1].time == out[i].time)
            --j;

        ASSERT_GT (j, 0u);
        EXPECT_EQ (out[j - 1].time, out[i].time);
        EXPECT_EQ (out[j - 1].bytes[1], 1) << "a follower without its phrase controller value at " << out[i].time;
    }

    // After each phrase controller value w the followers hold w * 0.4 and w * 2 (at most 127), rounded.
    struct Moment
    {
        juce::int64 time;
        int phrase, depth, rate;
    };

    const Moment moments[] = { { 18944, 82, 33, 127 }, { 22528, 127, 51, 127 }, { 32256, 24, 10, 48 },
                               { 40960, 0, 0, 0 },     { 49664, 112, 45, 127 }, { 49920, 107, 43, 127 },
                               { 54272, 0, 0, 0 } };
    const auto lastValueBy = [&out] (int controller, juce::int64 t)
    {
        int value = -1;

        for (const auto& e : out)
            if (e.time <= t && e.bytes[0] == 0xB0 && e.bytes[1] == controller)
                value = e.bytes[2];

        return value;
    };

    for (const auto& m : moments)
    {
        EXPECT_EQ (at (out, m.time).front(), cc (m.time, 1, m.phrase));
        EXPECT_EQ (lastValueBy (11, m.time), m.depth) << "at " << m.time;
        EXPECT_EQ (lastValueBy (12, m.time), m.rate) << "at " << m.time;
    }

    EXPECT_EQ (controllersOnly (out, 12).back(), cc (54272, 12, 0));
}

// A follower that is Off, on the phrase controller or (rate) on the depth controller is skipped: the
// output is that of the remaining followers alone.
TEST (PhraseShaping, FollowersThatAreOffOrCollideAreSkipped)
{
    const auto outputWith = [] (int depth, int rate)
    {
        auto engine = makePhraseEngine();
        updateSettings (*engine,
                        [&] (EngineSettings& s)
                        {
                            s.phrase.depthController = depth;
                            s.phrase.depthScale = 40;
                            s.phrase.rateController = rate;
                            s.phrase.rateScale = 200;
                        });
        return renderMelody (*engine).output;
    };

    const auto alone = outputWith (-1, -1);
    std::set<int> controllers;

    for (const auto& e : alone)
        if (midi::isController (bytesOf (e)))
            controllers.insert (midi::numberOf (bytesOf (e)));

    EXPECT_EQ (controllers, std::set<int> { 1 });
    EXPECT_EQ (outputWith (1, 12), outputWith (-1, 12)) << "depth on the phrase controller";
    EXPECT_EQ (outputWith (11, 11), outputWith (11, -1)) << "rate on the depth controller";
    EXPECT_EQ (outputWith (11, 1), outputWith (11, -1)) << "rate on the phrase controller";
    EXPECT_NE (outputWith (-1, 12), alone);
    EXPECT_NE (outputWith (11, -1), alone);
}

TEST (PhraseShaping, VariationLeavesSlot0AloneAndVariesOtherSlotsRepeatably)
{
    const auto targetsOf = [] (int slot)
    {
        auto engine = makePhraseEngine (slot);
        updateSettings (*engine, [&] (EngineSettings& s) { s.phrase.variationPercent = 50; });
        return renderMelody (*engine).targets;
    };

    const auto plain = renderMelody (*makePhraseEngine()).targets;
    EXPECT_EQ (targetsOf (0), plain);

    // Note 72 is note id 2, 0.7 above 1 at the phrase's first note 60, varied by up to half of that:
    // hashNoise (2, 3) = 0.68406940 gives 1 + 0.7 * 1.34203470, hashNoise (2, 4) = 0.25471699 gives
    // 1 + 0.7 * 1.12735850.
    const std::pair<int, float> variedTargets[] = { { 3, 0x1.f07e1ep+0f }, { 4, 0x1.ca05ccp+0f } };

    for (const auto& [slot, target] : variedTargets)
    {
        const auto varied = targetsOf (slot);
        EXPECT_EQ (varied, targetsOf (slot));
        EXPECT_EQ (varied[0], 1.0f) << "a phrase's first note is not varied";
        EXPECT_EQ (varied[1], target) << "slot " << slot;
    }

    EXPECT_NE (targetsOf (3), targetsOf (4));
}

TEST (PhraseShaping, PhrasesAreTrackedWhileTheOutputIsOff)
{
    auto engine = makePhraseEngine (0, false);
    updateSettings (*engine, [&] (EngineSettings& s) { s.phrase.depthController = 11; });
    const auto run = renderMelody (*engine);

    EXPECT_NEAR (run.targets[1], 1.7f, 1.0e-6f);
    EXPECT_EQ (controllersOnly (run.output, 1), (Stream { cc (10000, 1, 80) })) << "passes unchanged";
    EXPECT_TRUE (controllersOnly (run.output, 11).empty());
}

TEST (PhraseShaping, NothingIsWrittenWithoutThePlayersController)
{
    auto engine = makePhraseEngine();
    auto input = melodyInput();
    input.erase (input.begin());
    const auto out = render (*engine, input, 64, 70000);

    for (const auto& e : out)
        EXPECT_FALSE (midi::isController (bytesOf (e)));

    EXPECT_EQ (out.size(), 10u);
}

// 60 and 72 form a phrase; 72's end is not followed by a queued note, so it fades out.
TEST (PhraseShaping, GapsEndOrContinueThePhrase)
{
    const auto phraseAfter = [] (juce::int64 pause)
    {
        auto engine = makePhraseEngine();
        const auto next = 2 * noteLength + pause;
        render (*engine,
                { on (0, 60), off (noteLength, 60), on (noteLength, 72), off (2 * noteLength, 72), on (next, 67),
                  off (next + noteLength, 67) },
                64, next + 10001);
        return engine;
    };

    // Within the gap after 72 has ended: the phrase goes on from gain 0.
    {
        const auto engine = phraseAfter (2000);
        EXPECT_TRUE (SlotEngineTestAccess::envelope (*engine).inPhrase);
        EXPECT_EQ (SlotEngineTestAccess::envelope (*engine).startGain, 0.0f);
        EXPECT_NEAR (SlotEngineTestAccess::envelope (*engine).targetGain, 1.4083f, 1.0e-4f);
        EXPECT_EQ (SlotEngineTestAccess::envelope (*engine).referenceNote, 60);
    }

    // Longer than the gap, shorter than the silence: outside any phrase, back to 1 over the first half.
    {
        const auto engine = phraseAfter (22050);
        EXPECT_FALSE (SlotEngineTestAccess::envelope (*engine).inPhrase);
        EXPECT_EQ (SlotEngineTestAccess::envelope (*engine).startGain, 0.0f);
        EXPECT_EQ (SlotEngineTestAccess::envelope (*engine).targetGain, 1.0f);
        EXPECT_EQ (SlotEngineTestAccess::envelope (*engine).attackEnd,
                   SlotEngineTestAccess::envelope (*engine).attackStart + noteLength / 2);
    }

    // After the silence a new phrase starts on 67, at gain 1 at once.
    {
        const auto engine = phraseAfter (44100);
        EXPECT_TRUE (SlotEngineTestAccess::envelope (*engine).inPhrase);
        EXPECT_EQ (SlotEngineTestAccess::envelope (*engine).referenceNote, 67);
        EXPECT_EQ (SlotEngineTestAccess::envelope (*engine).startGain, 1.0f);
        EXPECT_EQ (SlotEngineTestAccess::envelope (*engine).targetGain, 1.0f);
        EXPECT_EQ (SlotEngineTestAccess::envelope (*engine).attackEnd,
                   SlotEngineTestAccess::envelope (*engine).attackStart);
    }
}

TEST (PhraseShaping, ANoteHeldBeyondTheWindowFadesOverTheWindow)
{
    auto engine = makePhraseEngine();
    render (*engine, { on (0, 60), off (30000, 60) }, 64, 10064);
    EXPECT_EQ (SlotEngineTestAccess::envelope (*engine).releaseStart, 15000);
    EXPECT_EQ (SlotEngineTestAccess::envelope (*engine).releaseEnd, 20000);
}

// A lane on the phrase controller is multiplied by the phrase gain: 72 continues the phrase that 60
// started, so its ramp goes from 1 to 1.7 over its first half (2560 samples).
TEST (PhraseShaping, LanesOnThePhraseControllerFollowThePhraseGain)
{
    auto engine = makePhraseEngine();
    updateSettings (*engine, [] (EngineSettings& s) { s.lanes[0] = { true, 1, 0, 20, 100, 0, 0 }; });

    const auto out = render (
        *engine, { on (0, 60), off (500, 60), on (500, 72), off (5620, 72), on (5620, 74), off (6000, 74) }, 64, 20000);

    EXPECT_EQ (at (out, 10500), (Stream { off (10500, 60), cc (10500, 1, 44), on (10500, 72) }));
    EXPECT_EQ (at (out, 11780), (Stream { cc (11780, 1, 113) })) << "84 * 1.35";
    EXPECT_EQ (at (out, 12036), (Stream { cc (12036, 1, 127) })) << "92 * 1.42, clamped";
    EXPECT_TRUE (at (out, 12292).empty()) << "100 * 1.49 stays clamped";
    EXPECT_EQ (at (out, 15620), (Stream { cc (15620, 1, 109), off (15620, 72), on (15620, 74) })) << "64 * 1.7";
}

// The continuing note's target is (note - first note) / 12.0 * (octave * 0.01) + 1.0, varied by
// (hashNoise * (variation * 0.01) + 1.0) * (target - 1.0) + 1.0: double arithmetic, stored as a float
// after each step. Worked out that way the targets are the floats nearest 0.7, 0.4 and 0.84, where
// float arithmetic lands one step above or below.
TEST (PhraseShaping, TargetsRoundAsWritten)
{
    struct Case
    {
        int note;
        int octavePercent;
        int slot;
        int variationPercent;
        float expected;
    };

    const Case cases[] = {
        { 36, 15, 0, 0, 0x1.666666p-1f },  // 1 - 2 * 0.15 = 0.7
        { 36, 30, 0, 0, 0x1.99999ap-2f },  // 1 - 2 * 0.30 = 0.4
        { 36, 8, 0, 0, 0x1.ae147ap-1f },   // 1 - 2 * 0.08 = 0.84
        { 72, 70, 0, 0, 0x1.b33334p+0f },  // 1 + 0.7 = 1.7
        { 67, 70, 0, 0, 0x1.688888p+0f },  // 1 + 7 / 12 * 0.7 = 1.408333...
        { 72, 70, 3, 50, 0x1.f07e1ep+0f }, // hashNoise (2, 3) = 0.68406940: (0.34203470 + 1) * 0.70000005 + 1
        { 36, 15, 5, 40, 0x1.4f9f0ap-1f }, // hashNoise (2, 5) = 0.37074780: (0.14829912 + 1) * -0.30000001 + 1
    };

    for (const auto& c : cases)
    {
        auto engine = makePhraseEngine (c.slot);
        updateSettings (*engine,
                        [&c] (EngineSettings& s)
                        {
                            s.phrase.octavePercent = c.octavePercent;
                            s.phrase.variationPercent = c.variationPercent;
                        });
        // Note 60 starts the phrase; the second note, note id 2, follows it legato.
        render (*engine, { on (0, 60), off (noteLength, 60), on (noteLength, c.note), off (2 * noteLength, c.note) },
                64, 10000 + noteLength + 1);
        EXPECT_EQ (SlotEngineTestAccess::envelope (*engine).targetGain, c.expected)
            << "note " << c.note << ", octave " << c.octavePercent << ", slot " << c.slot;
    }
}

// Note 62 comes in on the very sample note 60 goes out (10000) and is due within the gap after note 60
// ends: it has come in by then, so it continues the phrase and note 60 gets no release. The player's
// 100 stays at gain 1 up to note 62.
TEST (PhraseShaping, ANoteArrivingAsThePreviousOneGoesOutContinuesThePhrase)
{
    auto engine = makePhraseEngine();
    const Stream input { cc (0, 1, 100), on (0, 60), off (10000, 60), on (10000, 62), off (20000, 62) };
    auto out = render (*engine, input, 64, 10001);
    const auto envelope = SlotEngineTestAccess::envelope (*engine);
    EXPECT_LE (envelope.releaseEnd, envelope.releaseStart) << "no release for note 60";

    const auto rest = render (*engine, input, 64, 10000);
    out.insert (out.end(), rest.begin(), rest.end());
    EXPECT_EQ (out, (Stream { cc (10000, 1, 100), on (10000, 60), off (20000, 60), on (20000, 62) }));
}
