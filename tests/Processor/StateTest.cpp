#include "Processor/VellicorHostProcessor.h"

#include <gtest/gtest.h>

namespace
{
std::vector<CurvePoint> copyPoints (const LaneCurve& curve)
{
    const juce::SpinLock::ScopedLockType sl (curve.lock);
    return curve.points;
}

juce::MemoryBlock stateWithCurves (const juce::String& lane0Text)
{
    juce::ValueTree params ("PARAMS");
    juce::ValueTree curves ("CURVES");
    curves.setProperty ("lane0", lane0Text, nullptr);
    params.appendChild (curves, nullptr);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*params.createXml(), block);
    return block;
}

juce::ValueTree readState (VellicorHostProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int)block.getSize());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}
} // namespace

TEST (State, CurveTextFormat)
{
    EXPECT_EQ (VellicorHostProcessor::curveToText (makeDefaultLaneCurve()),
               "0.00000:0.30000:0.00000,0.35000:1.00000:0.00000,1.00000:0.55000:0.00000");
    EXPECT_EQ (VellicorHostProcessor::curveToText ({ { 0.0f, 0.123456f, -0.2f }, { 1.0f, 1.0f, -0.000001f } }),
               "0.00000:0.12346:-0.20000,1.00000:1.00000:-0.00000");
}

TEST (State, CurveTextReading)
{
    struct Case
    {
        const char* text;
        std::vector<CurvePoint> expected; // empty: the lane keeps its curve
    };

    const auto keeps = std::vector<CurvePoint> {};
    const Case cases[] = {
        { "0:0.5:0", keeps },
        { "", keeps },
        { "0:0:0,0.5:1,1:1:0", { { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 0.0f } } },
        { "0.2:0.5:0,0.8:0.4:0", { { 0.0f, 0.5f, 0.0f }, { 1.0f, 0.4f, 0.0f } } },
        { "0:abc:0,0.5::0,1:1:0:9,1:0.25:0", { { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.0f, 0.0f }, { 1.0f, 0.25f, 0.0f } } },
        { "0:nan:inf,1:-inf:nan", { { 0.0f, 0.0f, 0.0f }, { 1.0f, 0.0f, 0.0f } } },
        { "0: 0.5:0,1:0.7xyz:0.1", { { 0.0f, 0.5f, 0.0f }, { 1.0f, 0.7f, 0.1f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        VellicorHostProcessor processor;
        processor.laneCurves[0].setPoints ({ { 0.0f, 0.9f, 0.0f }, { 1.0f, 0.1f, 0.0f } });
        const auto before = copyPoints (processor.laneCurves[0]);
        const auto block = stateWithCurves (c.text);
        processor.setStateInformation (block.getData(), (int)block.getSize());
        const auto after = copyPoints (processor.laneCurves[0]);
        const auto& expected = c.expected.empty() ? before : c.expected;

        ASSERT_EQ (after.size(), expected.size());

        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_FLOAT_EQ (after[i].position, expected[i].position);
            EXPECT_FLOAT_EQ (after[i].value, expected[i].value);
            EXPECT_FLOAT_EQ (after[i].curvature, expected[i].curvature);
        }
    }
}

TEST (State, LayoutOfTheSavedTree)
{
    VellicorHostProcessor processor;
    const auto tree = readState (processor);
    ASSERT_TRUE (tree.hasType ("PARAMS"));
    ASSERT_EQ (tree.getNumChildren(), 89 + 2);
    EXPECT_TRUE (tree.getChild (0).hasType ("PARAM"));
    EXPECT_TRUE (tree.getChild (89).hasType ("CURVES"));
    EXPECT_TRUE (tree.getChild (90).hasType ("RACK"));

    const auto curves = tree.getChild (89);
    ASSERT_EQ (curves.getNumProperties(), 8);

    for (int j = 0; j < 8; ++j)
    {
        EXPECT_EQ (curves.getPropertyName (j).toString(), "lane" + juce::String (j));
        EXPECT_EQ (curves.getProperty ("lane" + juce::String (j)).toString(),
                   "0.00000:0.30000:0.00000,0.35000:1.00000:0.00000,1.00000:0.55000:0.00000");
    }

    const auto rack = tree.getChild (90);
    ASSERT_EQ (rack.getNumChildren(), 16);

    for (int i = 0; i < 16; ++i)
    {
        EXPECT_TRUE (rack.getChild (i).hasType ("SLOT"));
        EXPECT_EQ ((int)rack.getChild (i).getProperty ("index"), i);
        EXPECT_EQ (rack.getChild (i).getNumChildren(), 0);
    }
}

TEST (State, BlockFormat)
{
    VellicorHostProcessor processor;
    juce::MemoryBlock block;
    block.append ("leftover", 8);
    processor.getStateInformation (block);

    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    const auto n = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ ((size_t)n, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 ((const char*)bytes + 8, (int)n);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsChar ('\n'));
}

TEST (State, RoundTripKeepsParametersAndCurves)
{
    VellicorHostProcessor source;
    source.parameters.getParameter ("timing_var")->setValueNotifyingHost (0.37f);
    source.parameters.getParameter ("lane4_cc")->setValueNotifyingHost (1.0f);
    source.laneCurves[5].setPoints ({ { 0.0f, 0.25f, 0.5f }, { 0.4f, 0.75f, -0.3f }, { 1.0f, 0.0f, 0.0f } });

    juce::MemoryBlock block;
    source.getStateInformation (block);

    VellicorHostProcessor restored;
    restored.setStateInformation (block.getData(), (int)block.getSize());

    EXPECT_EQ (restored.parameters.getRawParameterValue ("timing_var")->load(),
               source.parameters.getRawParameterValue ("timing_var")->load());
    EXPECT_EQ (restored.parameters.getRawParameterValue ("lane4_cc")->load(), 128.0f);
    EXPECT_EQ (VellicorHostProcessor::curveToText (copyPoints (restored.laneCurves[5])),
               "0.00000:0.25000:0.50000,0.40000:0.75000:-0.30000,1.00000:0.00000:0.00000");

    juce::MemoryBlock again;
    restored.getStateInformation (again);
    EXPECT_EQ (again, block);
}

TEST (State, UnreadableBlocksChangeNothing)
{
    VellicorHostProcessor processor;
    processor.parameters.getParameter ("window")->setValueNotifyingHost (0.9f);
    juce::MemoryBlock before;
    processor.getStateInformation (before);

    juce::MemoryBlock good;
    VellicorHostProcessor().getStateInformation (good);

    std::vector<juce::MemoryBlock> bad;
    bad.emplace_back();                   // empty
    bad.emplace_back (good.getData(), 8); // header only
    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    bad.push_back (wrongMagic);
    auto zeroLength = good;
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    bad.push_back (zeroLength);
    auto notXml = good;
    std::memset (static_cast<char*> (notXml.getData()) + 8, 'z', notXml.getSize() - 9);
    bad.push_back (notXml);

    for (const auto& block : bad)
    {
        processor.setStateInformation (block.getData(), (int)block.getSize());
        juce::MemoryBlock after;
        processor.getStateInformation (after);
        EXPECT_EQ (after, before);
    }
}
