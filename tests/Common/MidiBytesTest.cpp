/*
 * Checks the shared MIDI byte readers against raw bytes. Each table case wraps its bytes in a
 * MidiBytes view. The four kind predicates must agree with the expected kind, and channel, number
 * and value are read only for the four kinds that carry them. A second test fixes how the two
 * pitch-bend data bytes combine, and a third checks that a juce::MidiMessage and a MidiBuffer
 * event are read alike.
 */
#include "Common/MidiBytes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vellicor;

// The one reading of MIDI bytes that the engine, the monitor and the rack share.
TEST (MidiBytes, ClassifiesAndDecodesChannelMessages)
{
    enum Kind
    {
        none,
        noteOn,
        noteOff,
        controller,
        pitchBend
    };

    // One row per message: its bytes, the single predicate expected true (or none) and the fields
    // read when there is one.
    struct Case
    {
        const char* what;
        std::vector<juce::uint8> bytes;
        Kind kind;
        int channel, number, value;
    };

    // The stray-bit row traces as 0xBC & 0x7F = 60 and 0xC0 & 0x7F = 64. For pitch bend, number
    // and value are the two raw data bytes, here 127 and 127.
    const Case cases[] = {
        { "note-on", { 0x90, 60, 100 }, noteOn, 1, 60, 100 },
        { "note-on with velocity 0 is a note-off", { 0x9F, 61, 0 }, noteOff, 16, 61, 0 },
        { "note-off keeps its velocity", { 0x8F, 127, 64 }, noteOff, 16, 127, 64 },
        { "controller", { 0xB3, 123, 0 }, controller, 4, 123, 0 },
        { "pitch bend", { 0xE5, 0x7F, 0x7F }, pitchBend, 6, 127, 127 },
        { "a stray high bit in a data byte is dropped", { 0x92, 0xBC, 0xC0 }, noteOn, 3, 60, 64 },
        { "a note-on cut short is nothing", { 0x90, 60 }, none, 1, 60, 0 },
        { "program change", { 0xC0, 5 }, none, 1, 5, 0 },
        { "channel pressure", { 0xD1, 5 }, none, 2, 5, 0 },
        { "system exclusive", { 0xF0, 0x7E, 0xF7 }, none, 1, 0x7E, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const MidiBytes m (c.bytes.data(), (int)c.bytes.size());
        EXPECT_EQ (midi::isNoteOn (m), c.kind == noteOn);
        EXPECT_EQ (midi::isNoteOff (m), c.kind == noteOff);
        EXPECT_EQ (midi::isController (m), c.kind == controller);
        EXPECT_EQ (midi::isPitchBend (m), c.kind == pitchBend);

        // Rows of kind none skip the field checks, so their channel, number and value columns are
        // never compared.
        if (c.kind == none)
            continue;

        EXPECT_EQ (midi::channelOf (m), c.channel);
        EXPECT_EQ (midi::channelIndexOf (m), c.channel - 1);
        EXPECT_EQ (midi::numberOf (m), c.number);
        EXPECT_EQ (midi::valueOf (m), c.value);
    }
}

TEST (MidiBytes, PitchBendIsFourteenBitsLowByteFirst)
{
    const auto bendOf = [] (juce::uint8 low, juce::uint8 high)
    {
        const juce::uint8 bytes[] = { 0xE0, low, high };
        return midi::pitchBendValueOf (MidiBytes (bytes, 3));
    };

    // High byte times 128 plus low byte: 0x40 gives 64 * 128 = 8192, and 0x7F, 0x7F gives 127 *
    // 128 + 127 = 16383.
    EXPECT_EQ (bendOf (0x00, 0x40), 8192);
    EXPECT_EQ (bendOf (0x7F, 0x7F), 16383);
    EXPECT_EQ (bendOf (0x01, 0x00), 1);
    EXPECT_EQ (bendOf (0x00, 0x01), 128);
}

// A message and a buffer's event give the same bytes to read.
TEST (MidiBytes, ReadsMessagesAndBufferEventsAlike)
{
    const auto silentNoteOn = juce::MidiMessage::noteOn (16, 60, (juce::uint8)0);
    EXPECT_TRUE (midi::isNoteOff (silentNoteOn));

    juce::MidiBuffer buffer;
    // The allNotesOffController constant is expected to be controller 123 on channel 9.
    buffer.addEvent (juce::MidiMessage::controllerEvent (9, midi::allNotesOffController, 0), 7);
    ASSERT_EQ (buffer.getNumEvents(), 1);

    for (const auto event : buffer)
    {
        EXPECT_TRUE (midi::isController (event));
        EXPECT_EQ (midi::channelOf (event), 9);
        EXPECT_EQ (midi::numberOf (event), 123);
    }
}
