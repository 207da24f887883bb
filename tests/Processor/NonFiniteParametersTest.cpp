/*
 * Checks that NaN parameter values, whether loaded from saved state or stored straight into the
 * raw values, reach every engine's whole-step settings as 0 and leave the rendered audio finite.
 */
#include "ProcessorHarness.h"

#include <limits>

using namespace vellicor;
using namespace harness;

namespace
{
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();

// Builds state in the parameter tree's PARAMS/PARAM layout, with each listed id holding the text
// "nan" as its value, serialised to binary XML as setStateInformation reads it.
juce::MemoryBlock stateWithNaN (std::initializer_list<const char*> ids)
{
    juce::ValueTree params ("PARAMS");

    for (const auto* id : ids)
    {
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", id, nullptr);
        param.setProperty ("value", "nan", nullptr);
        params.appendChild (param, nullptr);
    }

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*params.createXml(), block);
    return block;
}
} // namespace

// A NaN in a parameter (a project saved with "nan", a host that sends one) reaches the engines as 0 for
// every whole-step value, never as an undefined conversion, and the block still plays.
TEST_F (ProcessorTest, NonFiniteParametersReadAsZero)
{
    const auto state = stateWithNaN ({ parameterIds::phraseGap, parameterIds::phraseSilence });
    processor.setStateInformation (state.getData(), (int)state.getSize());

    EXPECT_TRUE (std::isnan (processor.parameters.getRawParameterValue (parameterIds::phraseGap)->load()));
    // These two are written straight into the raw atomics, bypassing the parameter objects, so the
    // engines meet NaN on the next block.
    processor.parameters.getRawParameterValue (parameterIds::phraseDepthCc)->store (notANumber);
    processor.parameters.getRawParameterValue (parameterIds::timingVar)->store (notANumber);

    process (64, { { juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0 } });

    for (const auto& engine : processor.engines)
    {
        const auto settings = engine->getSettings();
        EXPECT_EQ (settings.phrase.gapMs, 0);
        EXPECT_EQ (settings.phrase.silenceMs, 0);
        EXPECT_EQ (settings.phrase.depthController, 0);
        EXPECT_EQ (settings.timingVarMs, 0);
    }

    EXPECT_EQ (ccParameterToInt (notANumber), 0);
    // 128 keeps its own result of -1 and is not folded into the NaN case.
    EXPECT_EQ (ccParameterToInt (128.0f), -1);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < lastAudio.getNumSamples(); ++i)
            EXPECT_TRUE (std::isfinite (lastAudio.getSample (ch, i)));
}
