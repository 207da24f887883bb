#include "Processor/VellicorHostProcessor.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vellicor;

namespace
{
/** A state block around text taken byte for byte. */
juce::MemoryBlock blockOf (const char* text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int)std::strlen (text));
    out.write (text, std::strlen (text));
    out.writeByte (0);
    out.flush();
    return block;
}

juce::MemoryBlock stateOf (VellicorHostProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void setState (VellicorHostProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int)block.getSize());
}

juce::String lane0Of (VellicorHostProcessor& processor)
{
    return VellicorHostProcessor::curveToText (processor.laneCurves[0].getPoints());
}
} // namespace

// A state with a second "CURVES" entry restores the first, and what it saves then reads back as itself:
// the second entry is not kept to be read in place of later edits.
TEST (StateRobustness, RepeatedEntriesAreNotKept)
{
    VellicorHostProcessor processor;
    setState (processor, blockOf ("<PARAMS><CURVES lane0=\"0:0.25:0,1:0.75:0\"/><PARAM id=\"window\" value=\"2\"/>"
                                  "<CURVES lane0=\"0:1:0,1:1:0\"/><RACK/><RACK/></PARAMS>"));
    EXPECT_EQ (lane0Of (processor), "0.00000:0.25000:0.00000,1.00000:0.75000:0.00000");

    const auto saved = stateOf (processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int)saved.getSize());
    ASSERT_NE (xml, nullptr);
    int curves = 0, racks = 0;

    for (auto* child : xml->getChildIterator())
    {
        curves += child->hasTagName ("CURVES") ? 1 : 0;
        racks += child->hasTagName ("RACK") ? 1 : 0;
    }

    EXPECT_EQ (curves, 1);
    EXPECT_EQ (racks, 1);

    processor.laneCurves[0].setPoints ({ { 0.0f, 0.5f, 0.0f }, { 1.0f, 0.5f, 0.0f } });
    setState (processor, saved);
    EXPECT_EQ (lane0Of (processor), "0.00000:0.25000:0.00000,1.00000:0.75000:0.00000");
    EXPECT_TRUE (stateOf (processor) == saved);
}

// Texts the framework's parser cannot take (it loops forever after a processing instruction inside an
// element, and reads past invalid UTF-8) are refused like any unreadable state: nothing changes.
TEST (StateRobustness, UnparsableTextChangesNothing)
{
    VellicorHostProcessor processor;
    const auto before = stateOf (processor);

    for (const auto* text :
         { "<PARAMS><?\?>x<CURVES lane0=\"0:1:0,1:1:0\"/></PARAMS>",
           "<PARAMS><CURVES lane0=\"0:1:0,\x87:1\xcf\xc5\"/><PARAM id=\"window\" value=\"2\"/></PARAMS>" })
    {
        setState (processor, blockOf (text));
        EXPECT_TRUE (stateOf (processor) == before) << text;
    }
}

// A saved plug-in description is parsed with the same care: one the framework's parser would hang on
// is skipped like any description that does not parse.
TEST (StateRobustness, UnparsableDescriptionsAreSkipped)
{
    VellicorHostProcessor processor;
    juce::ValueTree params ("PARAMS");
    juce::ValueTree rack ("RACK");
    juce::ValueTree slot ("SLOT");
    juce::ValueTree instrument ("INSTRUMENT");
    slot.setProperty ("index", 0, nullptr);
    instrument.setProperty ("description", "<PLUGIN name=\"A\" format=\"VST3\" file=\"/a.vst3\"><?x?>y</PLUGIN>",
                            nullptr);
    instrument.setProperty ("state", "", nullptr);
    slot.appendChild (instrument, nullptr);
    rack.appendChild (slot, nullptr);
    params.appendChild (rack, nullptr);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*params.createXml(), block);

    setState (processor, block);

    const auto saved = stateOf (processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int)saved.getSize());
    ASSERT_NE (xml, nullptr);
    auto* savedRack = xml->getChildByName ("RACK");
    ASSERT_NE (savedRack, nullptr);
    ASSERT_NE (savedRack->getFirstChildElement(), nullptr);
    EXPECT_EQ (savedRack->getFirstChildElement()->getNumChildElements(), 0) << "no entry kept for slot 0";
}
