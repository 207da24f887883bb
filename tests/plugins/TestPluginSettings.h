#pragma once

#include "NamedFields.h"

/** The test plug-in's parameters (see TestPluginProcessor.h) and their defaults: what its processor
    reads each block, what the in-process tone instance is built with, and what tests set. */
struct TestPluginSettings
{
    float gain = 0.5f;
    bool swap = false;
    float dcLeft = 0.0f;
    float dcRight = 0.0f;
    int cost = 0;

    TestPluginSettings withGain (float v) const { return testkit::withMember (*this, &TestPluginSettings::gain, v); }
    TestPluginSettings withSwap (bool v) const { return testkit::withMember (*this, &TestPluginSettings::swap, v); }
    TestPluginSettings withDcLeft (float v) const
    {
        return testkit::withMember (*this, &TestPluginSettings::dcLeft, v);
    }
    TestPluginSettings withDcRight (float v) const
    {
        return testkit::withMember (*this, &TestPluginSettings::dcRight, v);
    }
    TestPluginSettings withCost (int v) const { return testkit::withMember (*this, &TestPluginSettings::cost, v); }
};
