#include "RawController.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Steinberg;

namespace
{
/** The framework's private data at the end of a component state: a zero word, the data, its size as a
    little-endian 64-bit word and the identifier. */
constexpr const char* trailerIdentifier = "JUCEPrivateData";
constexpr size_t identifierSize = 15;
constexpr size_t trailerOverhead = 8 + 8 + identifierSize;

/** The length of the trailer at the end of a state written by the plug-in (0 when it has none). */
size_t trailerLength (const juce::MemoryBlock& state)
{
    if (state.getSize() < trailerOverhead ||
        std::memcmp (state.begin() + state.getSize() - identifierSize, trailerIdentifier, identifierSize) != 0)
        return 0;

    return trailerOverhead +
           (size_t)juce::ByteOrder::littleEndianInt64 (state.begin() + state.getSize() - identifierSize - 8);
}

juce::MemoryBlock withSizeField (const juce::MemoryBlock& state, juce::uint64 privateDataSize)
{
    juce::MemoryBlock result (state);
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian (privateDataSize);
    std::memcpy (result.begin() + result.getSize() - identifierSize - 8, &littleEndian, 8);
    return result;
}

/** The plug-in's own block of a state with "playback_only" switched the other way. */
juce::MemoryBlock withPlaybackOnlySwitched (const juce::MemoryBlock& own)
{
    auto tree = testhost::treeOf (own);

    for (auto parameter : tree)
        if (parameter.getProperty ("id").toString() == "playback_only")
            parameter.setProperty ("value", (double)parameter.getProperty ("value") < 0.5 ? 1.0 : 0.0, nullptr);

    return testhost::binaryXml (tree);
}

/** A component started for playback, with a state of its own and a second state that differs from it
    in one parameter (and would be taken if it were handed over whole). */
struct StateFixture
{
    StateFixture()
    {
        if (! component.isValid() || ! component.start (48000.0, 256))
            return;

        original = component.getState();
        const auto trailer = trailerLength (original);

        if (trailer == 0 || trailer >= original.getSize())
            return;

        juce::MemoryBlock own (original.getData(), original.getSize() - trailer);
        other = withPlaybackOnlySwitched (own);
        other.append (original.begin() + own.getSize(), trailer);
    }

    bool isValid() const { return other.getSize() > 0 && other != original; }

    rawhost::Module module { testhost::vellicorBundle() };
    rawhost::Component component { module };
    juce::MemoryBlock original, other;
};
} // namespace

// Hosts and validators ask for the parameter of every channel and controller number, some beyond the
// table: those map to nothing (and never onto the next channel), and the answer's variable is left
// alone. Inside the table, channel c's controller n is the framework's parameter 'mdm' + 130 c + n.
TEST (HostInput, MidiControllerAssignmentsOnlyInsideTheTable)
{
    rawhost::Module module (testhost::vellicorBundle());
    rawhost::Component component (module);
    ASSERT_TRUE (component.isValid());
    rawhost::Controller controller (module, component);
    ASSERT_TRUE (controller.isValid());

    constexpr Vst::ParamID firstControllerParameter = 0x6d636d00;
    constexpr Vst::ParamID untouched = 0xdeadbeef;

    const std::pair<int16, int16> inside[] = { { 0, 0 }, { 0, 129 }, { 1, 0 }, { 9, 64 }, { 15, 128 }, { 15, 129 } };

    for (const auto& [channel, number] : inside)
    {
        SCOPED_TRACE ("channel " + std::to_string (channel) + ", controller " + std::to_string (number));
        Vst::ParamID id = untouched;
        EXPECT_EQ (controller.midiMapping->getMidiControllerAssignment (0, channel, number, id), kResultTrue);
        EXPECT_EQ (id, firstControllerParameter + (Vst::ParamID) (130 * channel + number));
    }

    const std::pair<int16, int16> outside[] = { { 0, 130 },  { 0, 131 },   { 14, 130 },   { 15, 130 },
                                                { 0, -1 },   { 0, 255 },   { 0, 32767 },  { 0, -32768 },
                                                { 16, 0 },   { 17, 5 },    { 255, 129 },  { -1, 0 },
                                                { -1, 129 }, { 32767, 0 }, { -32768, 0 }, { -32768, -32768 } };

    for (const auto& [channel, number] : outside)
    {
        SCOPED_TRACE ("channel " + std::to_string (channel) + ", controller " + std::to_string (number));
        Vst::ParamID id = untouched;
        EXPECT_EQ (controller.midiMapping->getMidiControllerAssignment (0, channel, number, id), kResultFalse);
        EXPECT_EQ (id, untouched);
    }
}

// A state whose private-data trailer does not fit inside it is refused whole: setState fails and the
// plug-in keeps the state it had, parameters and private data alike. A trailer that just fits is taken.
TEST (HostInput, DamagedPrivateDataTrailerIsRefused)
{
    StateFixture f;
    ASSERT_TRUE (f.isValid());

    ASSERT_EQ (f.component.setState (f.other), kResultTrue);
    ASSERT_TRUE (f.component.getState() == f.other) << "the undamaged state is taken";
    ASSERT_EQ (f.component.setState (f.original), kResultTrue);
    ASSERT_TRUE (f.component.getState() == f.original);

    const auto size = (juce::uint64)f.other.getSize();
    const juce::uint64 tooLarge[] = { size - trailerOverhead + 1,
                                      size - 8,
                                      size,
                                      size + 1,
                                      (juce::uint64)1 << 31,
                                      (juce::uint64)1 << 32,
                                      (juce::uint64)1 << 63,
                                      ~(juce::uint64)0,
                                      ~(juce::uint64)0 - trailerOverhead + 1 };

    for (const auto privateDataSize : tooLarge)
    {
        SCOPED_TRACE ("size field " + std::to_string (privateDataSize) + " in a state of " + std::to_string (size));
        EXPECT_EQ (f.component.setState (withSizeField (f.other, privateDataSize)), kResultFalse);
        EXPECT_TRUE (f.component.getState() == f.original) << "the state before is kept";
    }

    // Too short to hold the zero word, the size field and the identifier.
    for (const size_t length : { identifierSize + 8, trailerOverhead - 1 })
    {
        SCOPED_TRACE ("a state of " + std::to_string (length) + " bytes");
        juce::MemoryBlock shortState (length - identifierSize, true);
        shortState.append (trailerIdentifier, identifierSize);
        EXPECT_EQ (f.component.setState (shortState), kResultFalse);
        EXPECT_TRUE (f.component.getState() == f.original);
    }

    // Private data that fills everything before the trailer leaves no block for the plug-in: taken, and
    // the plug-in's own state stays as it was.
    EXPECT_EQ (f.component.setState (withSizeField (f.other, size - trailerOverhead)), kResultTrue);
    EXPECT_TRUE (f.component.getState() == f.original);

    EXPECT_EQ (f.component.setState (f.other), kResultTrue);
    EXPECT_TRUE (f.component.getState() == f.other) << "a good state after the damaged ones";
}

// Some hosts' streams hand a state over in pieces: it arrives whole whatever the piece size, from a
// stream that tells its size and from one that does not.
TEST (HostInput, StateReadInPiecesArrivesWhole)
{
    StateFixture f;
    ASSERT_TRUE (f.isValid());

    for (const auto sized : { true, false })
    {
        for (const auto pieceSize : { 1, 7, 1000, 4096 })
        {
            SCOPED_TRACE ((sized ? "sized stream, pieces of " : "unsized stream, pieces of ") +
                          std::to_string (pieceSize));
            EXPECT_EQ (f.component.setState (f.other, pieceSize, sized), kResultTrue);
            EXPECT_TRUE (f.component.getState() == f.other);
            EXPECT_EQ (f.component.setState (f.original, pieceSize, sized), kResultTrue);
            EXPECT_TRUE (f.component.getState() == f.original);
        }
    }
}
