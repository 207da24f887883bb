/*
 * Checks the InstrumentRack from the outside through the fixture's rack, per-slot MIDI and render
 * helpers, with a few internals read or set through RackTestAccess. The tests cover how a slot
 * renders its instrument and then its insert, and how slot and master gains ramp within a block.
 * They also cover the silent blocks given while the lock is busy or the rack is unprepared, and
 * the note releases held across those blocks. The rest covers blocks split into pieces, preparing
 * and notifying listeners, handing on the play head, multicore rendering against serial rendering,
 * and the serial fallback when every pool record is taken.
 */
#include "PoolBlocker.h"
#include "RackFixture.h"
#include "RackTestAccess.h"

#include <thread>

using namespace vellicor;

namespace
{
using Role = InstrumentRack::PluginRole;

// A VhTestSynth with these settings puts out a constant 0.5 on channel 0 and 0.25 on channel 1, as
// the "instrument alone" case shows; the expected values in most tests start from these two
// numbers.
const auto dc = racktest::Settings().withDcLeft (0.5f).withDcRight (0.25f);

/** A plug-in instance that logs what happens to it, to watch the order of the rack's steps. */
class TracedInstance : public racktest::SilentInstance
{
public:
    // The log is held by reference, so it must outlive the instance; the test that uses it unloads
    // every traced instance before its log goes out of scope.
    TracedInstance (juce::StringArray& logToUse, juce::String nameToUse)
        : log (logToUse)
        , name (std::move (nameToUse))
    {
    }

    // The deletion entry shows whether the rack destroys a replaced instance before or after it
    // notifies its listeners.
    ~TracedInstance() override { log.add (name + " deleted"); }

    void prepareToPlay (double, int) override { log.add (name + " prepared"); }
    void releaseResources() override { log.add (name + " released"); }

private:
    juce::StringArray& log;
    juce::String name;
};

// Writes to the same log as the traced instances, so notifications fall in between the plug-in
// events in the order they happen.
struct LoggingListener : public juce::ChangeListener
{
    explicit LoggingListener (juce::StringArray& l)
        : log (l)
    {
    }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { log.add ("listeners told"); }
    juce::StringArray& log;
};

/** A play head that is never asked; the rack only hands it on. */
struct StillPlayHead : public juce::AudioPlayHead
{
    // Returns an empty Optional, since only the pointer's identity is checked.
    juce::Optional<PositionInfo> getPosition() const override { return {}; }
};

// Expected channel-0 level of one sounding recorder note: 0.25 scaled by velocity over 127.
// Velocity 127 gives 0.25 and velocity 100 gives about 0.197, and notes that sound together add
// up.
float recorderLeft (int velocity)
{
    return 0.25f * (float)velocity / 127.0f;
}
} // namespace

class InstrumentRackTest : public RackFixture
{
};

TEST_F (InstrumentRackTest, SlotsRenderTheirInstrumentThenTheirInsert)
{
    // One rendering setup with the constant levels expected on channels 0 and 1 of the rack's
    // output.
    struct Case
    {
        const char* what;
        const char* instrument;
        const char* insert;
        racktest::Settings insertSettings;
        float left, right;
    };

    // Worked numbers: VhTestFx halves 0.5/0.25 to 0.25/0.125, and with swap it gives 0.125/0.25. A
    // mono insert is expected to give 0.25 on both channels. Inserts with no buses or no inputs
    // leave the instrument's 0.5/0.25 untouched.
    const Case cases[] = {
        { "instrument alone", "VhTestSynth", nullptr, {}, 0.5f, 0.25f },
        { "stereo insert halves both channels", "VhTestSynth", "VhTestFx", {}, 0.25f, 0.125f },
        { "insert runs on the instrument's output", "VhTestSynth", "VhTestFx", racktest::Settings().withSwap (true),
          0.125f, 0.25f },
        { "flexible insert is given stereo", "VhTestSynth", "VhTestFlex", {}, 0.25f, 0.125f },
        { "mono insert on a stereo instrument", "VhTestSynth", "VhTestFxMono", {}, 0.25f, 0.25f },
        { "insert without buses is bypassed", "VhTestSynth", "VhTestFxNoBuses", {}, 0.5f, 0.25f },
        { "insert without inputs is bypassed", "VhTestSynth", "VhTestSynth",
          racktest::Settings().withDcLeft (0.125f).withDcRight (0.125f), 0.5f, 0.25f },
        { "one-output instrument leaves channel 1 silent", "VhTestSynthMono", nullptr, {}, 0.5f, 0.0f },
        { "insert on a one-output instrument", "VhTestSynthMono", "VhTestFx", {}, 0.25f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh rack per case, so no insert or gain state carries over from the case before.
        InstrumentRack caseRack;
        install (caseRack, 3, Role::instrument, c.instrument, dc);

        if (c.insert != nullptr)
            install (caseRack, 3, Role::insert, c.insert, c.insertSettings);

        // The instrument buffer is given two channels even for the one-output synth, and the
        // insert buffer is given sixteen.
        caseRack.prepare (44100.0, 64, false);
        EXPECT_EQ (caseRack.slots()[3].instrumentBuffer.getNumChannels(), 2);
        EXPECT_EQ (caseRack.slots()[3].instrumentBuffer.getNumSamples(), 64);

        if (c.insert != nullptr)
        {
            EXPECT_EQ (caseRack.slots()[3].insertBuffer.getNumChannels(), 16);
        }

        // A second block checks that the result holds after the first, once any ramp has settled.
        for (int block = 0; block < 2; ++block)
        {
            const auto out = racktest::renderBlock (caseRack, midi, 64);
            EXPECT_TRUE (channelIs (out, 0, c.left));
            EXPECT_TRUE (channelIs (out, 1, c.right));
        }
    }
}

TEST_F (InstrumentRackTest, GainsRampLinearlyOverEachBlock)
{
    // A block size of 4 makes every ramp step exact: the gain moves by (target − previous) / 4 per
    // sample, starting at the previous value.
    install (0, Role::instrument, "VhTestSynth", dc);
    rack.prepare (44100.0, 4, false);

    EXPECT_TRUE (channelIs (render (4), 0, 0.5f));

    rack.setSlotGain (0, 0.0f);
    // Slot gain 1 to 0 over four samples gives 1, 0.75, 0.5 and 0.25, times the DC of 0.5.
    EXPECT_TRUE (samplesAre (render (4), 0, { 0.5f, 0.375f, 0.25f, 0.125f })) << "1.0, 0.75, 0.5, 0.25";
    EXPECT_TRUE (channelIs (render (4), 0, 0.0f)) << "the target holds from the next block on";

    rack.setSlotGain (0, 1.0f);
    const auto rising = render (4);
    EXPECT_TRUE (samplesAre (rising, 0, { 0.0f, 0.125f, 0.25f, 0.375f }));
    // The same 0, 0.25, 0.5, 0.75 ramp applied to the right DC of 0.25.
    EXPECT_TRUE (samplesAre (rising, 1, { 0.0f, 0.0625f, 0.125f, 0.1875f })) << "each channel ramps alike";

    rack.setMasterGain (0.5f);
    // The slot gain is steady at 1 now, so the master gain steps 1, 0.875, 0.75, 0.625, times 0.5.
    EXPECT_TRUE (samplesAre (render (4), 0, { 0.5f, 0.4375f, 0.375f, 0.3125f })) << "master 1.0 to 0.5";
    EXPECT_TRUE (channelIs (render (4), 0, 0.25f));
    // After the block the stored master gain equals its target, which is where the next ramp will
    // start.
    EXPECT_EQ (RackTestAccess::lastMasterGain (rack), 0.5f);
}

TEST_F (InstrumentRackTest, SlotsWithoutAnInstrumentReachTheirGainTargetsToo)
{
    // The gains change while slot 0 is empty; an instrument installed there afterwards starts at the
    // targets (slot 0.5, master 0.25) instead of ramping from the old 1.0. With an empty rack the master
    // ramp is skipped, yet its target is taken all the same.
    struct Case
    {
        const char* what;
        bool anotherSlotRenders;
    };

    for (const auto& c : { Case { "another slot renders", true }, Case { "the rack is empty", false } })
    {
        SCOPED_TRACE (c.what);
        InstrumentRack caseRack;

        if (c.anotherSlotRenders)
            install (caseRack, 5, Role::instrument, "VhTestSynth", { 0.5f, false, 0.0f, 0.0f, 0 }); // silent

        caseRack.prepare (44100.0, 4, false);
        caseRack.setSlotGain (0, 0.5f);
        caseRack.setMasterGain (0.25f);
        // Nothing audible has been rendered yet: slot 5's synth is silent or the rack is empty.
        EXPECT_TRUE (channelIs (racktest::renderBlock (caseRack, midi, 4), 0, 0.0f));

        install (caseRack, 0, Role::instrument, "VhTestSynth", dc);
        const auto out = racktest::renderBlock (caseRack, midi, 4);
        // DC 0.5 × slot 0.5 × master 0.25 = 0.0625 on every sample; it is constant because no ramp
        // from 1.0 is left over.
        EXPECT_TRUE (channelIs (out, 0, 0.5f * 0.5f * 0.25f));
        EXPECT_TRUE (channelIs (out, 1, 0.25f * 0.5f * 0.25f));
    }
}

TEST_F (InstrumentRackTest, ABusyLockOrAnUnpreparedRackGivesASilentBlock)
{
    install (0, Role::instrument, "VhTestSynth", dc);

    // An unprepared rack still returns a block of the asked length, cleared.
    auto beforePrepare = render (8);
    EXPECT_TRUE (beforePrepare.hasBeenCleared());
    EXPECT_TRUE (channelIs (beforePrepare, 0, 0.0f));

    rack.prepare (44100.0, 4, false);
    EXPECT_TRUE (channelIs (render (4), 0, 0.5f));

    rack.setSlotGain (0, 0.0f);
    rack.setMasterGain (0.5f);

    {
        // While another holder keeps the rack's lock, rendering gives up and returns silence
        // instead of waiting.
        const racktest::LockHolder busy (rack);
        const auto silent = render (4);
        EXPECT_TRUE (silent.hasBeenCleared());
        EXPECT_TRUE (channelIs (silent, 0, 0.0f));
        // setNonRealtime needs the same lock; it reports false and changes nothing.
        EXPECT_FALSE (rack.setNonRealtime (true)) << "the offline flag is not taken either";
    }

    // The targets were set to 0 and 0.5, but a silent block leaves the stored gains at 1.0.
    EXPECT_EQ (RackTestAccess::lastGain (rack, 0), 1.0f) << "a silent block leaves the ramps where they were";
    EXPECT_EQ (RackTestAccess::lastMasterGain (rack), 1.0f);
    EXPECT_FALSE (RackTestAccess::nonRealtime (rack));

    // After release, rendering is silent again, but the plug-ins and their buffers stay in place.
    rack.release();
    EXPECT_TRUE (channelIs (render (4), 0, 0.0f));
    EXPECT_NE (rack.slots()[0].instrument, nullptr) << "release keeps the hosted plug-ins";
    EXPECT_EQ (rack.slots()[0].instrumentBuffer.getNumSamples(), 4);

    // Sample i uses slot gain 1 − i/4 and master gain 1 − i/8. For example, sample 1 is 0.5 × 0.75
    // × 0.875.
    rack.prepare (44100.0, 4, false);
    // The ramp starts where the last rendered block ended: slot 1.0 -> 0.0, master 1.0 -> 0.5.
    EXPECT_TRUE (
        samplesAre (render (4), 0, { 0.5f, 0.5f * 0.75f * 0.875f, 0.5f * 0.5f * 0.75f, 0.5f * 0.25f * 0.625f }));
}

TEST_F (InstrumentRackTest, ReleasesOfASilentBlockReachThePluginsAtTheStartOfTheNextRenderedOne)
{
    // Three recorder instances, so each slot's notes can be heard and added up separately.
    for (int slot : { 0, 1, 2 })
        install (rack, slot, Role::instrument, racktest::load (racktest::recorderBundle()));

    rack.prepare (44100.0, 32, false);

    midi[0].addEvent (racktest::noteOn (1, 60, 127), 0);
    midi[1].addEvent (racktest::noteOn (2, 64, 127), 0);
    midi[1].addEvent (racktest::noteOn (2, 67, 127), 0);
    midi[2].addEvent (racktest::noteOn (3, 72, 100), 0);
    // Slot 1 holds two notes at velocity 127, so it counts twice in the sum.
    EXPECT_TRUE (channelIs (render (32), 0, recorderLeft (127) + 2.0f * recorderLeft (127) + recorderLeft (100)));

    // Adds the releases for one silent block, renders it and checks that it is silent.
    const auto silentBlockWith = [this] (auto&& addReleases)
    {
        addReleases();
        const auto out = render (32);
        EXPECT_TRUE (channelIs (out, 0, 0.0f));
    };

    // Busy lock: a note-off in slot 0 and an all-notes-off in slot 1; slot 2's note is not released.
    {
        const racktest::LockHolder busy (rack);
        silentBlockWith (
            [this]
            {
                midi[0].addEvent (juce::MidiMessage::noteOff (1, 60), 10);
                midi[1].addEvent (juce::MidiMessage::allNotesOff (2), 5);
            });
    }

    // The note-off in slot 0 and the all-notes-off in slot 1 were held during the silent block;
    // they take effect from sample 0 here, so only slot 2's velocity-100 note is left.
    EXPECT_TRUE (channelIs (render (32), 0, recorderLeft (100))) << "released from the first sample on";

    // Unprepared: the same holds.
    midi[2].addEvent (juce::MidiMessage::noteOn (3, 74, (juce::uint8)127), 0);
    EXPECT_TRUE (channelIs (render (32), 0, recorderLeft (100) + recorderLeft (127)));
    rack.release();
    // Status 0x92 with velocity 0 is a MIDI note-on that counts as a note-off; it goes on channel
    // 3, which slot 2 uses.
    silentBlockWith ([this] { midi[2].addEvent (juce::MidiMessage (0x92, 74, 0), 3); }); // note-on, velocity 0
    rack.prepare (44100.0, 32, false);
    EXPECT_TRUE (channelIs (render (32), 0, recorderLeft (100)));

    // The held releases are delivered once: a new note of the same number sounds.
    midi[0].addEvent (racktest::noteOn (1, 60, 127), 0);
    // If the held note-off were delivered a second time, it would cut this new note 60; the sum
    // shows the new note sounding.
    EXPECT_TRUE (channelIs (render (32), 0, recorderLeft (100) + recorderLeft (127)));
}

TEST_F (InstrumentRackTest, BlocksLongerThanThePreparedSizeRenderInPieces)
{
    // The recorder goes into slot 0 and a DC synth into slot 1, which adds a steady 0.5 to channel
    // 0 below.
    install (rack, 0, Role::instrument, racktest::load (racktest::recorderBundle()));
    install (1, Role::instrument, "VhTestSynth", dc);
    rack.prepare (44100.0, 4, false);
    EXPECT_TRUE (channelIs (render (4), 1, 0.25f));

    // Slot 0: a note from sample 6, ramping from 1 to 0 over the whole 10-sample block; slot 1 stays at 1.
    rack.setSlotGain (0, 0.0f);
    midi[0].addEvent (racktest::noteOn (1, 64, 127), 6);
    // An event at sample 10 lies just past the end of a 10-sample block.
    midi[0].addEvent (racktest::noteOn (1, 65, 127), 10); // past the block's end: never played
    const auto out = render (10);

    std::vector<float> expected;
    auto g = 1.0f;
    // For example, sample 6 expects gain 0.4: 0.4 × 0.25 + 0.5 = 0.6.
    const auto increment = (0.0f - 1.0f) / 10.0f;

    for (int i = 0; i < 10; ++i)
    {
        expected.push_back ((i >= 6 ? g * recorderLeft (127) : 0.0f) + 0.5f);
        g += increment;
    }

    EXPECT_TRUE (samplesAre (out, 0, expected));

    rack.setSlotGain (0, 1.0f);
    // Setting the stored gains equal to the targets makes this block render without a ramp: slot 0
    // at full gain and slot 1 silenced. Only the recorder's note from sample 6 is left on channel
    // 0.
    RackTestAccess::setLastGain (rack, 0, 1.0f);
    rack.setSlotGain (1, 0.0f);
    RackTestAccess::setLastGain (rack, 1, 0.0f);
    EXPECT_TRUE (channelIs (render (9), 0, recorderLeft (127))) << "only the note at 6 sounds";
}

TEST_F (InstrumentRackTest, PluginsAreInstalledUnpreparedUntilTheRackIsPrepared)
{
    auto* synth = install (2, Role::instrument, "VhTestSynth", dc);
    install (2, Role::insert, "VhTestFx");
    // Installing before prepare allocates nothing: both buffers have zero channels.
    EXPECT_EQ (rack.slots()[2].instrumentBuffer.getNumChannels(), 0);
    EXPECT_EQ (rack.slots()[2].insertBuffer.getNumChannels(), 0);

    // The rate, block size and offline flag all reach the installed plug-ins.
    rack.prepare (48000.0, 96, true);
    EXPECT_EQ (rack.slots()[2].instrumentBuffer.getNumChannels(), 2);
    EXPECT_EQ (rack.slots()[2].instrumentBuffer.getNumSamples(), 96);
    EXPECT_EQ (rack.slots()[2].insertBuffer.getNumChannels(), 16);
    EXPECT_EQ (rack.slots()[2].insertBuffer.getNumSamples(), 96);
    EXPECT_EQ (synth->getSampleRate(), 48000.0);
    EXPECT_EQ (synth->getBlockSize(), 96);
    EXPECT_TRUE (synth->isNonRealtime());

    // A plug-in installed into a prepared rack is prepared right away with the rack's current
    // settings.
    auto* late = install (5, Role::instrument, "VhTestSynthMono", dc);
    EXPECT_EQ (rack.slots()[5].instrumentBuffer.getNumChannels(), 2) << "installed while prepared: prepared at once";
    EXPECT_EQ (late->getSampleRate(), 48000.0);
    EXPECT_TRUE (late->isNonRealtime());

    // With the lock free, the flag change succeeds and reaches the instruments and the insert.
    EXPECT_TRUE (rack.setNonRealtime (false));
    EXPECT_FALSE (synth->isNonRealtime());
    EXPECT_FALSE (rack.slots()[2].insert->isNonRealtime());
    EXPECT_FALSE (late->isNonRealtime());

    // Unloading empties the slot but keeps its buffers.
    rack.unloadPlugin (5, Role::instrument);
    EXPECT_EQ (rack.slots()[5].instrument, nullptr);
    EXPECT_EQ (rack.slots()[5].instrumentBuffer.getNumChannels(), 2) << "removing keeps the buffers";
}

TEST_F (InstrumentRackTest, PreparingAgainReachesThePluginsWithTheNewBlockSize)
{
    install (0, Role::instrument, "VhTestSynth", dc);
    install (0, Role::insert, "VhTestFx");

    // The fixture's rack is prepared again at each rate and size; the halved 0.25/0.125 output
    // must hold at each one.
    for (const auto& [rate, size] : { std::pair { 44100.0, 64 }, { 44100.0, 512 }, { 48000.0, 512 }, { 48000.0, 96 } })
    {
        rack.prepare (rate, size, false);
        const auto out = render (size);
        EXPECT_TRUE (channelIs (out, 0, 0.25f)) << rate << " Hz, " << size << " samples";
        EXPECT_TRUE (channelIs (out, 1, 0.125f));
    }
}

TEST_F (InstrumentRackTest, TheReplacedInstanceGoesAfterTheListenersWereTold)
{
    juce::StringArray log;
    LoggingListener listener (log);
    rack.addChangeListener (&listener);
    rack.prepare (44100.0, 64, false);

    rack.setPlugin (0, Role::instrument, std::make_unique<TracedInstance> (log, "first"));
    rack.setPlugin (0, Role::instrument, std::make_unique<TracedInstance> (log, "second"));
    rack.unloadPlugin (0, Role::instrument);
    rack.unloadPlugin (7, Role::insert);

    // Order traced: the first setPlugin prepares and notifies. Replacing releases the old
    // instance, prepares the new one and notifies, and only then deletes the old one. Unloading
    // releases, notifies and deletes. Unloading the empty slot 7 still notifies.
    const juce::StringArray expected { "first prepared", "listeners told", "first released",  "second prepared",
                                       "listeners told", "first deleted",  "second released", "listeners told",
                                       "second deleted", "listeners told" };
    EXPECT_EQ (log.joinIntoString (", "), expected.joinIntoString (", "));
    // The listener is a local, so it must be removed before it goes out of scope while the
    // fixture's rack lives on.
    rack.removeChangeListener (&listener);
}

TEST_F (InstrumentRackTest, EveryInstanceGetsTheHostsPlayHead)
{
    auto* instrument = install (0, Role::instrument, "VhTestSynth");
    auto* insert = install (0, Role::insert, "VhTestFx");
    auto* insertOnly = install (9, Role::insert, "VhTestFx");
    rack.prepare (44100.0, 64, false);

    StillPlayHead playHead;
    // Slot 9 holds only an insert, yet it receives the play head passed to render.
    render (64, &playHead);
    EXPECT_EQ (instrument->getPlayHead(), &playHead);
    EXPECT_EQ (insert->getPlayHead(), &playHead);
    EXPECT_EQ (insertOnly->getPlayHead(), &playHead) << "a slot with only an insert still gets it";

    // Passing null replaces the earlier play head rather than keeping it.
    render (64, nullptr);
    EXPECT_EQ (insertOnly->getPlayHead(), nullptr);
}

TEST_F (InstrumentRackTest, APluginThatOutgrowsItsBufferStaysSilent)
{
    auto* flex = install (4, Role::instrument, "VhTestFlex", dc);
    rack.prepare (44100.0, 64, false);
    ASSERT_EQ (flex->getTotalNumInputChannels(), 4);
    // With 4 inputs and 2 outputs, the buffer is sized by the larger count.
    EXPECT_EQ (rack.slots()[4].instrumentBuffer.getNumChannels(), 4) << "room for the inputs, not only the outputs";
    EXPECT_TRUE (channelIs (render (64), 0, 0.5f));

    // A layout change after preparation, applied the way JUCE's VST3 hosting applies a plug-in's own: release,
    // new layout, prepare.
    const auto wide = juce::AudioChannelSet::create7point1();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (wide);
    layout.outputBuses.add (wide);
    flex->releaseResources();
    ASSERT_TRUE (flex->setBusesLayout (layout));
    flex->prepareToPlay (44100.0, 64);
    ASSERT_EQ (flex->getTotalNumOutputChannels(), 8);

    // The plug-in now wants 8 channels but the buffer still has 4, so the rack outputs silence for
    // this slot instead of overrunning the buffer.
    const auto silent = render (64);
    EXPECT_TRUE (channelIs (silent, 0, 0.0f));
    EXPECT_TRUE (channelIs (silent, 1, 0.0f));

    // Preparing again resizes the buffer to the new width, and the output comes back.
    rack.prepare (44100.0, 64, false);
    EXPECT_EQ (rack.slots()[4].instrumentBuffer.getNumChannels(), 8);
    const auto again = render (64);
    EXPECT_TRUE (channelIs (again, 0, 0.5f));
    EXPECT_TRUE (channelIs (again, 1, 0.25f));
}

TEST_F (InstrumentRackTest, PoolRenderingEqualsSerialRendering)
{
    // The fixture's rack renders through its pool by default; this rack is forced to render
    // serially as the reference.
    InstrumentRack serial;
    serial.setMulticore (false);
    ASSERT_TRUE (RackTestAccess::multicore (rack));

    for (auto* target : { &rack, &serial })
    {
        for (int s = 0; s < numSlots; ++s)
        {
            install (*target, s, Role::instrument, "VhTestSynth",
                     racktest::Settings().withDcLeft (0.01f * (float)s).withDcRight (-0.01f * (float)s).withCost (20));

            // Every third slot gets an insert, with gains and swap varying by slot, so both racks
            // do different work per slot.
            if (s % 3 == 0)
                install (*target, s, Role::insert, "VhTestFx",
                         racktest::Settings().withGain (0.25f + 0.125f * (float)(s % 4)).withSwap (s % 2 == 0));

            target->setSlotGain (s, 1.0f - 0.05f * (float)s);
        }

        target->prepare (44100.0, 128, false);
    }

    racktest::SlotMidi serialMidi;
    int mismatches = 0;

    for (int block = 0; block < 24; ++block)
    {
        for (int s = 0; s < numSlots; ++s)
        {
            const auto channel = 1 + s;
            // Notes, velocities and sample offsets vary by block and slot; the offsets stay within
            // 0..127 of the 128-sample block.
            const auto note = 40 + ((block * 7 + s * 5) % 40);
            midi[(size_t)s].addEvent (racktest::noteOn (channel, note, 30 + 5 * s), (block * 13 + s * 17) % 128);

            if (block % 4 == 3)
                midi[(size_t)s].addEvent (juce::MidiMessage::allNotesOff (channel), (s * 31) % 128);

            // The serial rack gets the same events as the fixture's per-slot buffers.
            serialMidi[(size_t)s] = midi[(size_t)s];
        }

        const auto expected = racktest::renderBlock (serial, serialMidi, 128);
        const auto out = render (128);

        // Samples are compared for exact equality, so any difference in summing order between the
        // two racks would count.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 128; ++i)
                if (out.getSample (c, i) != expected.getSample (c, i))
                    ++mismatches;

        // The serial rack's MIDI is cleared after each block so that its events are not sent
        // again.
        for (auto& m : serialMidi)
            m.clear();
    }

    EXPECT_EQ (mismatches, 0);
}

TEST_F (InstrumentRackTest, WithEveryPoolRecordTakenTheRackRendersSerially)
{
    for (int s : { 1, 4, 11 })
        install (s, Role::instrument, "VhTestSynth", dc);

    rack.prepare (44100.0, 64, false);

    PoolBlocker blocker;

    const int item = 0;
    std::vector<std::thread> others;

    // Each thread takes one pool job record and blocks inside dispatch until released, until every
    // record is held.
    for (int i = 0; i < RenderPool::numJobs; ++i)
        others.emplace_back ([&] { RackTestAccess::renderPool (rack)->dispatch (blocker, &item, 1, { 0, 64 }); });

    // Busy-waits until every job record has been entered, so the render below finds none free.
    while (blocker.entered.load() < RenderPool::numJobs)
        std::this_thread::yield();

    // The render still completes serially: three synths give 3 × 0.5 = 1.5 and 3 × 0.25 = 0.75.
    const auto out = render (64);
    EXPECT_TRUE (channelIs (out, 0, 1.5f));
    EXPECT_TRUE (channelIs (out, 1, 0.75f));

    // Lets the blocked dispatches return; the threads are joined before the blocker and item go
    // out of scope.
    blocker.release = true;

    for (auto& t : others)
        t.join();
}
