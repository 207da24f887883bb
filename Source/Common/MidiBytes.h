#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vellicor
{
/** The raw bytes of one MIDI message, read the same way by the engine, the monitor capture and the rack.

    Messages are classified on their raw bytes: a message shorter than three bytes is none of the kinds
    below, a note-on with velocity 0 is a note-off, and data bytes are read through their low seven bits,
    so a stray high bit can never index past a table of 128 entries.
*/
struct MidiBytes
{
    MidiBytes (const juce::uint8* rawData, int rawSize) noexcept
        : data (rawData)
        , size (rawSize)
    {
    }

    MidiBytes (const juce::MidiMessage& m) noexcept
        : MidiBytes (m.getRawData(), m.getRawDataSize())
    {
    }

    MidiBytes (const juce::MidiMessageMetadata& m) noexcept
        : MidiBytes (m.data, m.numBytes)
    {
    }

    const juce::uint8* data;
    int size;
};

namespace midi
{
inline constexpr int numChannels = 16;
inline constexpr int numNotes = 128;
inline constexpr int allNotesOffController = 123;

inline constexpr int noteOffStatus = 0x80;
inline constexpr int noteOnStatus = 0x90;
inline constexpr int controllerStatus = 0xB0;
inline constexpr int pitchBendStatus = 0xE0;
inline constexpr int systemExclusiveByte = 0xF0;

/** The status nibble (0x80..0xE0) of a message of three bytes or more, 0 for a shorter one. */
inline int threeByteStatusOf (MidiBytes m) noexcept
{
    return m.size >= 3 ? (m.data[0] & 0xF0) : 0;
}

inline bool isNoteOn (MidiBytes m) noexcept
{
    return threeByteStatusOf (m) == noteOnStatus && m.data[2] != 0;
}

/** 0x80..0x8F, or 0x90..0x9F with velocity 0. */
inline bool isNoteOff (MidiBytes m) noexcept
{
    const auto status = threeByteStatusOf (m);
    return status == noteOffStatus || (status == noteOnStatus && m.data[2] == 0);
}

inline bool isController (MidiBytes m) noexcept
{
    return threeByteStatusOf (m) == controllerStatus;
}

inline bool isPitchBend (MidiBytes m) noexcept
{
    return threeByteStatusOf (m) == pitchBendStatus;
}

/** The channel as 0..15. */
inline int channelIndexOf (MidiBytes m) noexcept
{
    return m.data[0] & 0x0F;
}

/** The channel as 1..16. */
inline int channelOf (MidiBytes m) noexcept
{
    return channelIndexOf (m) + 1;
}

/** Data byte 1 or 2, 0..127. */
inline int dataByteOf (MidiBytes m, int index) noexcept
{
    return m.data[index] & 0x7F;
}

/** The note number of a note message, the controller number of a controller. */
inline int numberOf (MidiBytes m) noexcept
{
    return dataByteOf (m, 1);
}

/** The velocity of a note message, the value of a controller. */
inline int valueOf (MidiBytes m) noexcept
{
    return dataByteOf (m, 2);
}

/** The 14-bit value of a pitch bend, 0..16383 (8192 is the centre). */
inline int pitchBendValueOf (MidiBytes m) noexcept
{
    return (dataByteOf (m, 2) << 7) | dataByteOf (m, 1);
}
} // namespace midi
} // namespace vellicor
