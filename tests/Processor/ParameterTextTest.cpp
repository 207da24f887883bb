#include "Processor/VellicorHostProcessor.h"

#include <gtest/gtest.h>

using namespace vellicor;

// A typed value that is not a finite number reads as 0, as text without a number does, so no NaN
// reaches the host or the engines through a float parameter's text.
TEST (ParameterText, NonFiniteTextsReadAsZero)
{
    VellicorHostProcessor processor;
    juce::StringArray ids { parameterIds::window, parameterIds::threshold, parameterIds::phraseGap,
                            parameterIds::phraseSilence, parameterIds::masterVol };

    for (int i = 0; i < numSlots; ++i)
        ids.add (slotVolumeParameterId (i));

    for (const auto& id : ids)
    {
        auto* p = processor.parameters.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        const auto zero = p->convertTo0to1 (0.0f);

        for (const auto* text : { "nan", "NaN", "-nan", "inf", "-inf", "1e400", "abc" })
            EXPECT_EQ (p->getValueForText (text), zero) << id << " " << text;

        EXPECT_EQ (p->getValueForText ("2.5"), p->convertTo0to1 (2.5f)) << id;
    }
}
