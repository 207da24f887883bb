/*
 * Gives rack tests an InstrumentRack, per-slot MIDI buffers and a share of the render pool. Its
 * helpers load a test plug-in by variant name, apply settings to it, install it in a slot and
 * render one block. render clears every slot's MIDI after the block, so events added before a call
 * reach only that block. channelIs and samplesAre compare samples exactly and report the first
 * mismatch.
 */
#pragma once

#include "RackTestPlugins.h"

#include <gtest/gtest.h>

/** A rack with test plug-ins installed the way loading installs them. */
class RackFixture : public ::testing::Test
{
protected:
    using Role = vellicor::InstrumentRack::PluginRole;

    juce::AudioPluginInstance* install (vellicor::InstrumentRack& target, int slot, Role role,
                                        const juce::String& variant, const racktest::Settings& settings = {})
    {
        return install (target, slot, role, racktest::load (variant), settings);
    }

    juce::AudioPluginInstance* install (vellicor::InstrumentRack& target, int slot, Role role,
                                        std::unique_ptr<juce::AudioPluginInstance> instance,
                                        const racktest::Settings& settings = {})
    {
        // An instance that failed to load records a test failure and returns null without touching
        // the slot.
        if (instance == nullptr)
        {
            ADD_FAILURE() << "test plug-in did not load";
            return nullptr;
        }

        // Settings are applied before setPlugin, so the rack receives an instance that is already
        // configured.
        racktest::apply (*instance, settings);
        // Taken before the move. The rack owns the instance, so this pointer stays valid only
        // while the slot holds it.
        auto* raw = instance.get();
        target.setPlugin (slot, role, std::move (instance));
        return raw;
    }

    juce::AudioPluginInstance* install (int slot, Role role, const juce::String& variant,
                                        const racktest::Settings& settings = {})
    {
        return install (rack, slot, role, variant, settings);
    }

    juce::AudioBuffer<float> render (int numSamples, juce::AudioPlayHead* playHead = nullptr)
    {
        auto output = racktest::renderBlock (rack, midi, numSamples, playHead);

        for (auto& buffer : midi)
            buffer.clear();

        return output;
    }

    // Keeps one share of the pool, so racks created and destroyed by a test do not restart its workers.
    std::shared_ptr<vellicor::RenderPool> pool = vellicor::RenderPool::getShared();
    // Declared after pool, so the rack is destroyed before the fixture gives up its share of the
    // pool.
    vellicor::InstrumentRack rack;
    racktest::SlotMidi midi;
};

/** Every sample of the channel equals expected exactly (the test signals are sums of exact binary fractions). */
inline ::testing::AssertionResult channelIs (const juce::AudioBuffer<float>& buffer, int channel, float expected)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (buffer.getSample (channel, i) != expected)
            return ::testing::AssertionFailure() << "channel " << channel << " sample " << i << " is "
                                                 << buffer.getSample (channel, i) << ", expected " << expected;

    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult samplesAre (const juce::AudioBuffer<float>& buffer, int channel,
                                              const std::vector<float>& expected)
{
    // A length mismatch fails before any sample is compared.
    if ((int)expected.size() != buffer.getNumSamples())
        return ::testing::AssertionFailure() << "block has " << buffer.getNumSamples() << " samples";

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (buffer.getSample (channel, i) != expected[(size_t)i])
            return ::testing::AssertionFailure()
                   << "channel " << channel << " sample " << i << " is " << buffer.getSample (channel, i)
                   << ", expected " << expected[(size_t)i];

    return ::testing::AssertionSuccess();
}
