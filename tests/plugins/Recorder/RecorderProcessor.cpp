/*
 * Records the MIDI a host sends, with absolute sample times, and answers sounding notes with
 * constant levels. processBlock walks the block sample by sample, stores each event into the
 * preallocated events vector, follows note state in sounding and recomputes the two levels only
 * when that table changes. processBlock, getStateInformation and setStateInformation all take the
 * same spin lock, so a state read on another thread never sees a half-written recording. Restoring
 * a state replaces the recording and its counters but leaves sounding and the levels as they were.
 */
#include "RecorderProcessor.h"

RecorderProcessor::RecorderProcessor()
    : PluginDefaults (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , events ((size_t)maxEvents)
{
}

bool RecorderProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void RecorderProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    // Held for the whole block so samplesProcessed and the recorded events always change together
    // as a state read sees them.
    const juce::SpinLock::ScopedLockType sl (lock);
    const auto numSamples = buffer.getNumSamples();
    auto it = midi.begin();

    for (int i = 0; i < numSamples; ++i)
    {
        // Events at or before sample i are applied before sample i is written, so a note-on at
        // position 10 changes the output from sample 10 onwards.
        for (; it != midi.end() && (*it).samplePosition <= i; ++it)
        {
            const auto meta = *it;

            if (numEvents < maxEvents)
            {
                auto& e = events[(size_t)numEvents++];
                // Absolute time: with 1024 samples processed before this block, an event at
                // position 3 is kept as 1027.
                e.time = samplesProcessed + meta.samplePosition;
                // Longer messages, such as SysEx, are cut to the first 14 bytes.
                e.size = (std::uint16_t)juce::jmin (meta.numBytes, maxEventBytes);
                std::memcpy (e.bytes, meta.data, e.size);
            }
            else
            {
                ++numDropped;
            }

            if (updateSounding (meta))
                updateLevels();
        }

        if (buffer.getNumChannels() > 0)
            buffer.setSample (0, i, leftLevel);

        if (buffer.getNumChannels() > 1)
            buffer.setSample (1, i, rightLevel);
    }

    // Only the first two channels carry the levels; any further channels stay silent.
    for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    samplesProcessed += numSamples;
}

bool RecorderProcessor::updateSounding (vellicor::MidiBytes bytes)
{
    using namespace vellicor;
    constexpr int allSoundOffController = 120;
    // Selects the 128-entry velocity table of the message's channel.
    const auto notes = [&]() -> auto&
    {
        return sounding[(size_t)midi::channelIndexOf (bytes)];
    };

    if (midi::isNoteOn (bytes))
        notes()[(size_t)midi::numberOf (bytes)] = (std::uint8_t)midi::valueOf (bytes);
    else if (midi::isNoteOff (bytes))
        notes()[(size_t)midi::numberOf (bytes)] = 0;
    else if (midi::isController (bytes) &&
             (midi::numberOf (bytes) == midi::allNotesOffController || midi::numberOf (bytes) == allSoundOffController))
        notes().fill (0);
    else
        return false;

    return true;
}

void RecorderProcessor::updateLevels()
{
    leftLevel = 0.0f;
    rightLevel = 0.0f;

    for (const auto& notes : sounding)
        for (size_t note = 0; note < notes.size(); ++note)
            if (notes[note] > 0)
            {
                // Levels add up without a limit: one note 64 at velocity 127 gives left 0.25 and
                // right about 0.126, while four such notes give left 1.0.
                leftLevel += 0.25f * (float)notes[note] / 127.0f;
                rightLevel += 0.25f * (float)note / 127.0f;
            }
}

void RecorderProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement root ("RECORDER");
    const juce::SpinLock::ScopedLockType sl (lock);
    // Written as text and read back with getLargeIntValue so the 64-bit count survives the round
    // trip.
    root.setAttribute ("samples", juce::String (samplesProcessed));
    root.setAttribute ("dropped", numDropped);

    for (int i = 0; i < numEvents; ++i)
    {
        const auto& e = events[(size_t)i];
        auto* child = root.createNewChildElement ("E");
        child->setAttribute ("t", juce::String (e.time));
        // Hex with no separators, two characters per byte.
        child->setAttribute ("d", juce::String::toHexString (e.bytes, e.size, 0));
    }

    copyXmlToBinary (root, destData);
}

void RecorderProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    // Anything that is not a RECORDER element is ignored and the current recording stays.
    if (xml == nullptr || ! xml->hasTagName ("RECORDER"))
        return;

    const juce::SpinLock::ScopedLockType sl (lock);
    samplesProcessed = xml->getStringAttribute ("samples").getLargeIntValue();
    numDropped = xml->getIntAttribute ("dropped");
    numEvents = 0;

    for (auto* child : xml->getChildWithTagNameIterator ("E"))
    {
        // Entries past capacity are discarded without being added to numDropped.
        if (numEvents >= maxEvents)
            break;

        juce::MemoryBlock bytes;
        bytes.loadFromHexString (child->getStringAttribute ("d"));
        auto& e = events[(size_t)numEvents++];
        e.time = child->getStringAttribute ("t").getLargeIntValue();
        // Hex data longer than 14 bytes is cut to fit the event.
        e.size = (std::uint16_t)juce::jmin ((int)bytes.getSize(), maxEventBytes);
        std::memcpy (e.bytes, bytes.getData(), e.size);
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new RecorderProcessor();
}
