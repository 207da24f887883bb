/*
 * Tests for saving and restoring the processor's state: how curves are written as text and read
 * back, the layout of the saved tree, the binary block around it, round trips, and how far
 * malformed input is read. The helpers build state trees, turn them into blocks with the
 * framework's copyXmlToBinary, and read saves back through getXmlFromBinary. Rack tests register
 * the in-process test format so slots can create the "Synth" plug-in. Loading a plug-in finishes
 * on the message thread, so these tests pump it with messagepump::runUntil or drain before
 * checking slots.
 */
#include "MessagePump.h"
#include "Processor/ProcessorHarness.h"
#include "Processor/VellicorHostProcessor.h"
#include "Rack/RackTestPlugins.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vellicor;

namespace
{
// Returns the points as a vector of its own, so a "before" taken here can still be compared after
// setStateInformation has replaced the lane's curve.
std::vector<CurvePoint> copyPoints (const LaneCurve& curve)
{
    return curve.getPoints();
}

// The tree holds only CURVES with lane0, so no parameter, other lane or rack entry is present; the
// block has the same framing the processor writes.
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

// A save that does not parse gives an invalid, empty tree, so the callers' hasType and child
// checks fail instead of dereferencing null XML.
juce::ValueTree readState (VellicorHostProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int)block.getSize());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}
} // namespace

// Each point is written as position:value:curvature with five decimals, and points are joined by
// commas: 0.123456 rounds to 0.12346, and -0.000001 keeps its sign as -0.00000.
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
        // As the cases below expect: one point or no text keeps the lane's curve; a point with two
        // or four fields is dropped; the end points are moved to positions 0 and 1 (0.2 and 0.8
        // read as 0 and 1); a number that does not read, nan or inf becomes 0; a leading space is
        // accepted and "0.7xyz" reads as 0.7.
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
        // Different from the default curve, so a lane that keeps its curve can be told apart from
        // one reset to the default.
        processor.laneCurves[0].setPoints ({ { 0.0f, 0.9f, 0.0f }, { 1.0f, 0.1f, 0.0f } });
        const auto before = copyPoints (processor.laneCurves[0]);
        const auto block = stateWithCurves (c.text);
        processor.setStateInformation (block.getData(), (int)block.getSize());
        const auto after = copyPoints (processor.laneCurves[0]);
        // An empty expectation means the curve must equal what it was before the state was set.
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
    // 89 PARAM children come first, then CURVES at index 89 and RACK at index 90; adding or
    // removing a parameter moves both indices.
    ASSERT_EQ (tree.getNumChildren(), 89 + 2);
    EXPECT_TRUE (tree.getChild (0).hasType ("PARAM"));
    EXPECT_TRUE (tree.getChild (89).hasType ("CURVES"));
    EXPECT_TRUE (tree.getChild (90).hasType ("RACK"));

    const auto curves = tree.getChild (89);
    // Exactly lane0 to lane7, in that order, each holding the default curve of a fresh processor.
    ASSERT_EQ (curves.getNumProperties(), 8);

    for (int j = 0; j < 8; ++j)
    {
        EXPECT_EQ (curves.getPropertyName (j).toString(), "lane" + juce::String (j));
        EXPECT_EQ (curves.getProperty ("lane" + juce::String (j)).toString(),
                   "0.00000:0.30000:0.00000,0.35000:1.00000:0.00000,1.00000:0.55000:0.00000");
    }

    const auto rack = tree.getChild (90);
    // Every one of the 16 slots is saved with its index, even when it is empty; an empty slot has
    // no children.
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
    // The leftover bytes must be gone afterwards: the magic is checked at offset 0, so the save
    // replaces the block's contents rather than appending to them.
    block.append ("leftover", 8);
    processor.getStateInformation (block);

    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    // The header is 8 bytes and the trailing zero is 1, so more than 9 means at least one byte of
    // text.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    const auto n = juce::ByteOrder::littleEndianInt (bytes + 4);
    // The layout is a 4-byte little-endian magic, a 4-byte little-endian length n, n bytes of
    // UTF-8 XML, then a zero byte; so the size is n + 9.
    EXPECT_EQ ((size_t)n, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 ((const char*)bytes + 8, (int)n);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsChar ('\n'));
}

TEST (State, RoundTripKeepsParametersAndCurves)
{
    VellicorHostProcessor source;
    // Normalized values: on the lane's cc parameter 1.0 is the top of its range, which reads back
    // raw as 128.
    source.parameters.getParameter (parameterIds::timingVar)->setValueNotifyingHost (0.37f);
    source.parameters.getParameter (laneParameterId (4, laneSuffix::cc))->setValueNotifyingHost (1.0f);
    source.laneCurves[5].setPoints ({ { 0.0f, 0.25f, 0.5f }, { 0.4f, 0.75f, -0.3f }, { 1.0f, 0.0f, 0.0f } });

    juce::MemoryBlock block;
    source.getStateInformation (block);

    VellicorHostProcessor restored;
    restored.setStateInformation (block.getData(), (int)block.getSize());

    EXPECT_EQ (restored.parameters.getRawParameterValue (parameterIds::timingVar)->load(),
               source.parameters.getRawParameterValue (parameterIds::timingVar)->load());
    EXPECT_EQ (restored.parameters.getRawParameterValue (laneParameterId (4, laneSuffix::cc))->load(), 128.0f);
    EXPECT_EQ (VellicorHostProcessor::curveToText (copyPoints (restored.laneCurves[5])),
               "0.00000:0.25000:0.50000,0.40000:0.75000:-0.30000,1.00000:0.00000:0.00000");

    juce::MemoryBlock again;
    restored.getStateInformation (again);
    // Byte-identical, so saving the same state twice gives the same block.
    EXPECT_EQ (again, block);
}

TEST (State, UnreadableBlocksChangeNothing)
{
    VellicorHostProcessor processor;
    // A non-default value, so a bad block that wrongly restored the default state read from good
    // would not compare equal to before.
    processor.parameters.getParameter (parameterIds::window)->setValueNotifyingHost (0.9f);
    juce::MemoryBlock before;
    processor.getStateInformation (before);

    juce::MemoryBlock good;
    VellicorHostProcessor().getStateInformation (good);

    std::vector<juce::MemoryBlock> bad;
    bad.emplace_back();                   // empty
    bad.emplace_back (good.getData(), 8); // header only
    auto wrongMagic = good;
    // Breaks the first byte of the magic while the rest of the block stays valid.
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    bad.push_back (wrongMagic);
    auto zeroLength = good;
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    bad.push_back (zeroLength);
    auto notXml = good;
    // Overwrites the text but keeps the final zero byte and the header, so only the XML itself is
    // unreadable.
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

namespace
{
using Role = InstrumentRack::PluginRole;
using racktest::InProcessFormat;

juce::MemoryBlock blockOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
    return block;
}

// A rack entry for the instrument role that describes the in-process "Synth" and carries the given
// plug-in state text.
juce::ValueTree synthEntry (const juce::String& state)
{
    return racktest::rackEntry (Role::instrument, InProcessFormat::describe ("Synth").createXml()->toString(), state);
}

/** The entry of a state that holds a single instrument instead of a rack. */
juce::ValueTree hostedEntry (const juce::String& state)
{
    // Only the properties are copied, giving a lone HOSTED node with the same description and
    // state as a rack entry.
    juce::ValueTree hosted ("HOSTED");
    hosted.copyPropertiesFrom (synthEntry (state), nullptr);
    return hosted;
}

/** A "SLOT" with the given index (none when absent) and entries. */
juce::ValueTree slot (std::optional<juce::var> index, std::initializer_list<juce::ValueTree> entries)
{
    juce::ValueTree s ("SLOT");

    if (index.has_value())
        s.setProperty ("index", *index, nullptr);

    for (const auto& e : entries)
        s.appendChild (e.createCopy(), nullptr);

    return s;
}

/** Replaces the state's "RACK" with one holding the given slots. */
void setRack (juce::ValueTree& state, std::initializer_list<juce::ValueTree> slots)
{
    state.removeChild (state.getChildWithName ("RACK"), nullptr);
    juce::ValueTree rackTree ("RACK");

    for (const auto& s : slots)
        rackTree.appendChild (s.createCopy(), nullptr);

    state.appendChild (rackTree, nullptr);
}

// "(none)" marks an empty slot; otherwise the plug-in's name and its state bytes, so "Synth:prior"
// means slot 5 still holds the instance given "prior" in the test loop.
juce::String instrumentState (VellicorHostProcessor& processor, int slotIndex)
{
    auto* instance = processor.rack.slots()[(size_t)slotIndex].instrument.get();

    if (instance == nullptr)
        return "(none)";

    juce::MemoryBlock block;
    instance->getStateInformation (block);
    return instance->getName() + ":" + block.toString();
}

// Read from a fresh save; the result is an invalid tree when the slot has no INSTRUMENT or INSERT
// child.
juce::ValueTree savedEntry (VellicorHostProcessor& processor, int slotIndex, Role role)
{
    return readState (processor).getChildWithName ("RACK").getChild (slotIndex).getChildWithName (
        role == Role::instrument ? "INSTRUMENT" : "INSERT");
}

// priorCurve is set on lane 3 before each restore and savedCurve is in the good state, so lane 3
// shows whether the curves were read.
const std::vector<CurvePoint> priorCurve { { 0.0f, 0.9f, 0.0f }, { 1.0f, 0.1f, 0.0f } };
const std::vector<CurvePoint> savedCurve { { 0.0f, 0.25f, 0.5f }, { 1.0f, 0.75f, 0.0f } };
} // namespace

// Whatever a host hands back, the plug-in neither crashes, hangs nor leaks (the sanitizer build runs this too):
// an unreadable block changes nothing, and a readable one restores what it holds and keeps the rest.
TEST (State, BadInputIsReadAsFarAsItMakesSense)
{
    // Describes a VST3 plug-in at a path that does not exist, so the rack cannot create it.
    const auto missingFile = [] (const juce::String& file)
    {
        juce::PluginDescription d;
        d.name = "VhGone";
        d.pluginFormatName = "VST3";
        d.fileOrIdentifier = file;
        return d.createXml()->toString();
    };
    const auto missingEntry =
        racktest::rackEntry (Role::instrument, missingFile ("/nonexistent/VhGone.vst3"), "5.ABCDEFG");

    struct Case
    {
        const char* what;
        // make gets a copy of the good tree that it may edit, plus the good block; readable is
        // whether timingVar must take the good state's 55 rather than the prior 37; check adds the
        // case's own expectations.
        std::function<juce::MemoryBlock (juce::ValueTree& goodState, const juce::MemoryBlock& goodBlock)> make;
        bool readable;
        std::function<void (VellicorHostProcessor&)> check;
    };

    const auto nothingMore = [] (VellicorHostProcessor&) {};
    // Called for every case: no block, readable or not, may replace slot 5's instance unless an
    // entry of its own does, and the cases below expect even unusable entries for slot 5 to leave
    // it.
    const auto slot5Kept = [] (VellicorHostProcessor& p) { EXPECT_EQ (instrumentState (p, 5), "Synth:prior"); };
    const auto randomBytes = [] (int seed, int size)
    {
        // Seeded, so each run feeds the same bytes.
        juce::Random random (seed);
        juce::MemoryBlock block ((size_t)size);

        for (size_t i = 0; i < block.getSize(); ++i)
            block[i] = (char)random.nextInt (256);

        return block;
    };

    const Case cases[] = {
        { "empty block", [] (auto&, auto&) { return juce::MemoryBlock(); }, false, nothingMore },
        { "header only", [] (auto&, auto& good) { return juce::MemoryBlock (good.getData(), 8); }, false, nothingMore },
        { "truncated", [] (auto&, auto& good) { return juce::MemoryBlock (good.getData(), good.getSize() / 2); }, false,
          nothingMore },
        { "random bytes", [&] (auto&, auto&) { return randomBytes (1, 3000); }, false, nothingMore },
        { "random bytes behind the header",
          [&] (auto&, auto& good)
          {
              auto block = randomBytes (2, 3000);
              // A valid header whose length field does not match the 3000 bytes of random data
              // behind it.
              block.copyFrom (good.getData(), 0, 8);
              return block;
          },
          false, nothingMore },
        { "wrong magic",
          [] (auto&, auto& good)
          {
              auto block = good;
              // Changes only the last byte of the magic.
              block[3] = 'X';
              return block;
          },
          false, nothingMore },
        { "length field 0",
          [] (auto&, auto& good)
          {
              auto block = good;
              std::memset (static_cast<char*> (block.getData()) + 4, 0, 4);
              return block;
          },
          false, nothingMore },
        { "length field beyond the data",
          [] (auto&, auto& good)
          {
              auto block = good;
              // Stored little-endian like the real field; the case is marked readable, so a length
              // running 1000 bytes past the data is still read rather than refused.
              const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (good.getSize() - 9 + 1000));
              block.copyFrom (&length, 4, 4);
              return block;
          },
          true, nothingMore },
        { "slot indices out of range",
          [] (auto& state, auto&)
          {
              // Indices 16, -1 and 1000000 lie outside the 16 slots; the check expects all three
              // skipped, with slot 5 kept and every other slot empty.
              setRack (state, { slot (16, { synthEntry ("3.gI1X") }), slot (-1, { synthEntry ("3.gI1X") }),
                                slot (1000000, { synthEntry ("3.gI1X") }) });
              return blockOf (state);
          },
          true,
          [] (VellicorHostProcessor& p)
          {
              for (int s = 0; s < numSlots; ++s)
                  EXPECT_EQ (instrumentState (p, s), s == 5 ? "Synth:prior" : "(none)") << "slot " << s;
          } },
        { "slot without an index restores slot 0",
          [] (auto& state, auto&)
          {
              setRack (state, { slot ({}, { synthEntry ("3.gI1X") }) });
              return blockOf (state);
          },
          true, [] (VellicorHostProcessor& p) { EXPECT_EQ (instrumentState (p, 0), "Synth:abc"); } },
        { "duplicate slots: the last entry wins",
          [] (auto& state, auto&)
          {
              // Two entries for slot 3: the check expects the second one's state, so the later
              // entry replaces the earlier.
              setRack (state, { slot (3, { synthEntry ("3.u4VY") }), slot (3, { synthEntry ("3.gI1X") }) });
              return blockOf (state);
          },
          true, [] (VellicorHostProcessor& p) { EXPECT_EQ (instrumentState (p, 3), "Synth:abc"); } },
        { "descriptions that are not XML, not a plug-in or empty",
          [] (auto& state, auto&)
          {
              // Slot 4 gets truncated XML, slot 6 a tag that is not a plug-in, slot 7 an empty
              // insert description and slot 8 bytes that are not text.
              setRack (state,
                       { slot (5, { racktest::rackEntry (Role::instrument, "not XML", "3.gI1X") }),
                         slot (4, { racktest::rackEntry (Role::instrument, "<PLUGIN name=", "3.gI1X") }),
                         slot (6, { racktest::rackEntry (Role::instrument, "<OTHER name=\"Synth\"/>", "3.gI1X") }),
                         slot (7, { racktest::rackEntry (Role::insert, "", "3.gI1X") }),
                         slot (8, { racktest::rackEntry (Role::instrument, "\xff\xfe garbage", "3.gI1X") }) });
              return blockOf (state);
          },
          true,
          [] (VellicorHostProcessor& p)
          {
              EXPECT_EQ (instrumentState (p, 5), "Synth:prior");
              EXPECT_TRUE (
                  savedEntry (p, 5, Role::instrument).getProperty ("description").toString().contains ("Synth"))
                  << "an unusable entry is not kept: the slot's own plug-in is saved";

              // Unusable descriptions are not written back: the saved slots have no entries.
              for (int s : { 6, 7, 8 })
                  EXPECT_EQ (readState (p).getChildWithName ("RACK").getChild (s).getNumChildren(), 0);

              // The reader makes what it can of broken XML; whatever it makes is either skipped or kept as it
              // came, never turned into something else.
              const auto broken = savedEntry (p, 4, Role::instrument);
              EXPECT_TRUE (! broken.isValid() ||
                           broken.isEquivalentTo (racktest::rackEntry (Role::instrument, "<PLUGIN name=", "3.gI1X")));
              EXPECT_EQ (instrumentState (p, 4), "(none)");
          } },
        { "a plug-in whose file is missing keeps its entry",
          [&] (auto& state, auto&)
          {
              // The entry for slot 5, which already holds a plug-in, and for the empty slot 9 both
              // refer to the missing file.
              setRack (state, { slot (5, { missingEntry }), slot (9, { missingEntry }) });
              return blockOf (state);
          },
          true,
          [&] (VellicorHostProcessor& p)
          {
              slot5Kept (p);
              // The entry is saved as it came even though slot 5 still runs its prior instance, so
              // the description is not lost.
              EXPECT_TRUE (savedEntry (p, 5, Role::instrument).isEquivalentTo (missingEntry));
              EXPECT_TRUE (savedEntry (p, 9, Role::instrument).isEquivalentTo (missingEntry));
              EXPECT_EQ (instrumentState (p, 9), "(none)");
          } },
        { "hosted states with bad size fields load the plug-in without a state",
          [] (auto& state, auto&)
          {
              // Slots 8 to 14 carry state texts whose size field is negative, too large, at the
              // int maximum, longer than the data, missing its dot, zero or signed; slot 15 has
              // the well-formed text as the control.
              setRack (state, { slot (8, { synthEntry ("-3.gI1X") }), slot (9, { synthEntry ("99999999999.gI1X") }),
                                slot (10, { synthEntry ("2147483647.gI1X") }), slot (11, { synthEntry ("4.gI1X") }),
                                slot (12, { synthEntry ("3gI1X") }), slot (13, { synthEntry ("0.") }),
                                slot (14, { synthEntry ("+3.gI1X") }), slot (15, { synthEntry ("3.gI1X") }) });
              return blockOf (state);
          },
          true,
          [] (VellicorHostProcessor& p)
          {
              // The plug-in loads in each of these slots, with an empty state.
              for (int s = 8; s <= 14; ++s)
                  EXPECT_EQ (instrumentState (p, s), "Synth:") << "slot " << s;

              EXPECT_EQ (instrumentState (p, 15), "Synth:abc");
          } },
        { "curve texts with garbage or nan",
          [] (auto& state, auto&)
          {
              auto curves = state.getChildWithName ("CURVES");
              // Lane 3 gets text with no points: the check expects it to keep priorCurve, not take
              // savedCurve from the good state.
              curves.setProperty ("lane3", "garbage", nullptr);
              curves.setProperty ("lane4", "0:nan:0,1:inf:-nan", nullptr);
              curves.setProperty ("lane5", "nan", nullptr);
              return blockOf (state);
          },
          true,
          [] (VellicorHostProcessor& p)
          {
              // Lane 5 was never set, so keeping its curve leaves the default; lane 4's nan and
              // inf values become 0, and no nan is written out.
              EXPECT_EQ (VellicorHostProcessor::curveToText (copyPoints (p.laneCurves[3])),
                         VellicorHostProcessor::curveToText (priorCurve));
              EXPECT_EQ (VellicorHostProcessor::curveToText (copyPoints (p.laneCurves[4])),
                         "0.00000:0.00000:0.00000,1.00000:0.00000:0.00000");
              EXPECT_EQ (VellicorHostProcessor::curveToText (copyPoints (p.laneCurves[5])),
                         VellicorHostProcessor::curveToText (makeDefaultLaneCurve()));
              EXPECT_FALSE (readState (p).toXmlString().containsIgnoreCase ("nan"));
          } },
        { "a state without curves keeps the curves",
          [] (auto& state, auto&)
          {
              // Parameters are still read; only the curves stay as they were.
              state.removeChild (state.getChildWithName ("CURVES"), nullptr);
              return blockOf (state);
          },
          true,
          [] (VellicorHostProcessor& p)
          {
              EXPECT_EQ (VellicorHostProcessor::curveToText (copyPoints (p.laneCurves[3])),
                         VellicorHostProcessor::curveToText (priorCurve));
          } },
        { "a state with a rack and a single hosted instrument uses the rack",
          [] (auto& state, auto&)
          {
              // Both forms present: the rack is used and the lone HOSTED entry, which would go to
              // slot 0, is ignored.
              setRack (state, { slot (2, { synthEntry ("3.u4VY") }) });
              state.appendChild (hostedEntry ("3.gI1X"), nullptr);
              return blockOf (state);
          },
          true,
          [] (VellicorHostProcessor& p)
          {
              EXPECT_EQ (instrumentState (p, 0), "(none)");
              EXPECT_EQ (instrumentState (p, 2), "Synth:one");
          } },
        { "a state with only a single hosted instrument loads it into slot 0",
          [] (auto& state, auto&)
          {
              // With no RACK, the HOSTED entry goes into slot 0 and is then saved there in rack
              // form.
              state.removeChild (state.getChildWithName ("RACK"), nullptr);
              state.appendChild (hostedEntry ("3.gI1X"), nullptr);
              return blockOf (state);
          },
          true,
          [&] (VellicorHostProcessor& p)
          {
              EXPECT_EQ (instrumentState (p, 0), "Synth:abc");
              slot5Kept (p);
              EXPECT_TRUE (savedEntry (p, 0, Role::instrument).isValid());
          } },
        { "a root other than PARAMS",
          [] (auto& state, auto&)
          {
              // The other root keeps PARAMS' children, and the check expects it to be read just
              // the same.
              juce::ValueTree other ("SOMETHING");
              other.copyPropertiesAndChildrenFrom (state, nullptr);
              setRack (other, { slot (1, { synthEntry ("3.gI1X") }) });
              return blockOf (other);
          },
          true, [] (VellicorHostProcessor& p) { EXPECT_EQ (instrumentState (p, 1), "Synth:abc"); } },
    };

    // The good state: "timing_var" 55, lane 3 with its own curve, an empty rack.
    juce::ValueTree goodState;
    {
        // The good state: timingVar 55, savedCurve on lane 3, and an empty rack from a processor
        // with no plug-ins.
        VellicorHostProcessor source;
        harness::setParameter (source, parameterIds::timingVar, 55.0f);
        source.laneCurves[3].setPoints (savedCurve);
        goodState = readState (source);
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VellicorHostProcessor processor;
        // Lets this processor's rack create the in-process plug-ins; record counts the instances
        // created, which the unreadable cases compare.
        auto record = racktest::addInProcessFormat (processor.rack);
        processor.prepareToPlay (44100.0, 256);
        harness::setParameter (processor, parameterIds::timingVar, 37.0f);
        processor.laneCurves[3].setPoints (priorCurve);

        bool loaded = false;
        // Slot 5 gets a real instance before the restore, so every case can check it is kept.
        processor.rack.loadPluginAsync (5, Role::instrument, InProcessFormat::describe ("Synth"),
                                        [&loaded] (auto&) { loaded = true; });
        ASSERT_TRUE (messagepump::runUntil ([&loaded] { return loaded; }));
        const juce::String prior ("prior");
        // Gives the instance a known state, read back as "Synth:prior".
        processor.rack.slots()[5].instrument->setStateInformation (prior.toRawUTF8(), (int)prior.length());

        // Each case edits its own copy, so one case's changes never reach the next.
        auto state = goodState.createCopy();
        const auto goodBlock = blockOf (goodState);
        const auto block = c.make (state, goodBlock);
        const auto createdBefore = record->created.load();

        processor.setStateInformation (block.getData(), (int)block.getSize());
        // Plug-ins that the state asks for finish loading on the message thread, so it is run dry
        // before any slot is checked.
        ASSERT_TRUE (messagepump::drain());

        EXPECT_EQ (processor.parameters.getRawParameterValue (parameterIds::timingVar)->load(),
                   c.readable ? 55.0f : 37.0f);

        if (! c.readable)
        {
            EXPECT_EQ (VellicorHostProcessor::curveToText (copyPoints (processor.laneCurves[3])),
                       VellicorHostProcessor::curveToText (priorCurve));
            // A refused block must not start creating plug-ins in the rack.
            EXPECT_EQ (record->created.load(), createdBefore) << "nothing loads";
        }

        slot5Kept (processor);
        c.check (processor);

        // Whatever was read saves, and reads back in a fresh instance as the same state: parameters,
        // curves, every rack entry and the hosted plug-ins' own states.
        juce::MemoryBlock resaved;
        processor.getStateInformation (resaved);
        VellicorHostProcessor again;
        // The fresh instance needs the in-process format too, or it could not recreate the saved
        // Synth entries.
        auto againRecord = racktest::addInProcessFormat (again.rack);
        again.setStateInformation (resaved.getData(), (int)resaved.getSize());
        ASSERT_TRUE (messagepump::drain());

        juce::MemoryBlock roundTrip;
        again.getStateInformation (roundTrip);
        // Byte-identical, so whatever was read from bad input saves in a form that reads back as
        // itself.
        EXPECT_EQ (roundTrip, resaved) << "saved:\n"
                                       << readState (processor).toXmlString() << "\nread back and saved again:\n"
                                       << readState (again).toXmlString();
    }
}
