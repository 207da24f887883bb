#include "InstrumentRack.h"

InstrumentRack::InstrumentRack() = default;

InstrumentRack::~InstrumentRack() = default;

void InstrumentRack::prepare (double newSampleRate, int newBlockSize, bool isNonRealtime)
{
    const juce::ScopedLock sl (lock);
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    nonRealtime = isNonRealtime;
    prepared = true;

    for (auto& slot : slots)
        slot.midi.ensureSize (4096);
}

void InstrumentRack::release()
{
    const juce::ScopedLock sl (lock);
    prepared = false;
}

bool InstrumentRack::setNonRealtime (bool isNonRealtime)
{
    const juce::ScopedTryLock sl (lock);

    if (! sl.isLocked())
        return false;

    nonRealtime = isNonRealtime;
    return true;
}

void InstrumentRack::process (juce::AudioBuffer<float>&, juce::MidiBuffer*, juce::AudioPlayHead*) {}

void InstrumentRack::saveState (juce::ValueTree& rackTree)
{
    for (int i = 0; i < numSlots; ++i)
    {
        juce::ValueTree slotTree ("SLOT");
        slotTree.setProperty ("index", i, nullptr);
        rackTree.appendChild (slotTree, nullptr);
    }
}

void InstrumentRack::restoreState (const juce::ValueTree&) {}
