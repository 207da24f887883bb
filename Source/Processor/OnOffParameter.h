#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vellicor
{
/** An on/off parameter whose value is always exactly 0 or 1.

    JUCE's AudioParameterBool keeps whatever normalised value it is given (a host's automation can write
    0.7) and reads it as on from 0.5 up; its unnormalised value is 0 or 1. A restore that finds the saved
    value equal to that unnormalised value leaves the raw one as it was, so a host that compares values
    before and after a restore sees a difference. This one snaps a value in between as it is set: 0.7
    reads back as 1, and the normalised and unnormalised values always agree.
*/
class OnOffParameter : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

protected:
    void valueChanged (bool isOn) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OnOffParameter)
};
} // namespace vellicor
