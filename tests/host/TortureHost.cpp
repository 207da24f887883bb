/*
 * Shared machinery for the torture tests: a seed that the environment can set, random MIDI,
 * parameter values and block sizes, and an Instance that owns a prepared plug-in, a play head and
 * a reusable buffer. With Rack::recorders, the instance first rewrites the plug-in's state to put
 * a VhRecorder in each recorder slot, then pumps messages until they load. AudioThread drives one
 * Instance from its own thread with random blocks until stopped, counting blocks and failed
 * outputs.
 */
#include "TortureHost.h"
#include "MessagePump.h"
#include "RandomMidi.h"

#include <cstdlib>

namespace torture
{
namespace
{
constexpr juce::int64 defaultSeed = 20240611;

// Texts a host may pass as a typed value: numbers in and out of range, not-numbers, note names and
// labels of other parameters, empty and odd characters.
const char* const oddTexts[] = { "",      " ",          "0",    "-1",           "1e30",
                                 "-1e30", "nan",        "inf",  "-inf",         "C4",
                                 "G#9",   "Cb-1",       "C-2",  "C99999999999", "H4",
                                 "Off",   "Pitch bend", "CC 7", "Scale",        "Replace",
                                 "12 ms", "-60 dB",     "+6",   "0x7f",         "\xc3\xa9\xe2\x80\x94",
                                 "1,5",   "1.5.5",      "--3",  "True",         "false" };
} // namespace

juce::int64 seed()
{
    // An environment value replaces the default seed, so a failing run can be repeated with its
    // seed.
    if (const auto* text = std::getenv ("VH_TORTURE_SEED"))
        return juce::String (text).getLargeIntValue();

    return defaultSeed;
}

std::string seedTrace()
{
    const auto s = juce::String (seed());
    return ("seed " + s + " (VH_TORTURE_SEED=" + s + " repeats this run)").toStdString();
}

void onMessageThread (const std::function<void()>& fn)
{
    auto* mm = juce::MessageManager::getInstance();

    // On the message thread, fn runs in place. From any other thread, callFunctionOnMessageThread
    // blocks until fn has run there, so fn may refer to the caller's locals.
    if (mm->isThisTheMessageThread())
    {
        fn();
        return;
    }

    mm->callFunctionOnMessageThread (
        [] (void* context) -> void*
        {
            (*static_cast<const std::function<void()>*> (context))();
            return nullptr;
        },
        const_cast<std::function<void()>*> (&fn));
}

juce::MidiBuffer randomMidi (juce::Random& random, int numSamples, int numEvents)
{
    // The mix is built once and shared by every call.
    static const auto mix = randommidi::Mix::everyKind();
    return randommidi::block (random, numSamples, numEvents, mix);
}

float randomNormalisedValue (juce::Random& random)
{
    // The values 0, 1 and 0.5 each come 1 time in 6; a uniform value comes half the time.
    switch (random.nextInt (6))
    {
        case 0:
            return 0.0f;
        case 1:
            return 1.0f;
        case 2:
            return 0.5f;
        default:
            return random.nextFloat();
    }
}

void setRandomly (juce::AudioProcessorParameter& parameter, juce::Random& random)
{
    // One draw in four round-trips a value through its text, one parses an odd text, and the other
    // two set a value directly.
    switch (random.nextInt (4))
    {
        case 0:
            parameter.setValueNotifyingHost (
                parameter.getValueForText (parameter.getText (randomNormalisedValue (random), 1024)));
            break;
        case 1:
        {
            const auto value = parameter.getValueForText (
                juce::CharPointer_UTF8 (oddTexts[random.nextInt ((int)std::size (oddTexts))]));
            // Every text must map to a normalised value. The value is clamped before use, so a
            // failed check still sets a value in range.
            EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << parameter.getName (1024) << " gives " << value;
            parameter.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
            break;
        }
        default:
            parameter.setValueNotifyingHost (randomNormalisedValue (random));
            break;
    }
}

void randomiseParameters (juce::AudioPluginInstance& instance, juce::Random& random)
{
    for (auto* p : testhost::automatableParameters (instance))
        setRandomly (*p, random);
}

int BlockSizes::next()
{
    // A size of 1 and the maximum each come 1 time in 5, a size up to 32 comes 1 time in 5, and
    // any size comes 2 times in 5. jmin keeps the small range within the maximum, so with a
    // maximum of 16 it gives 1 to 16.
    switch (random.nextInt (5))
    {
        case 0:
            return 1;
        case 1:
            return maxBlockSize;
        case 2:
            return 1 + random.nextInt (juce::jmin (32, maxBlockSize));
        default:
            return 1 + random.nextInt (maxBlockSize);
    }
}

std::string rackName (const ::testing::TestParamInfo<Rack>& info)
{
    // Gives the suite's parameter its name in the test names.
    return info.param == Rack::empty ? "EmptyRack" : "Recorders";
}

namespace
{
/** A recorder slot's entry still holds the empty state it was given: its recorder is not installed. */
bool recordersInstalled (juce::AudioPluginInstance& plugin)
{
    const auto rack = testhost::treeOf (testhost::pluginState (plugin)).getChildWithName ("RACK");

    for (const auto slot : recorderSlots)
    {
        const auto entry = rack.getChild (slot).getChildWithName ("INSTRUMENT");

        // "0." is the placeholder that installRecorders writes. A missing entry also counts as not
        // installed.
        if (! entry.isValid() || entry["state"].toString() == "0.")
            return false;
    }

    return true;
}

bool installRecorders (juce::AudioPluginInstance& plugin)
{
    if (testhost::recorderDescription().isEmpty())
        return false;

    auto state = testhost::treeOf (testhost::pluginState (plugin));
    auto rack = state.getChildWithName ("RACK");

    for (const auto slot : recorderSlots)
    {
        juce::ValueTree instrument ("INSTRUMENT");
        // Each recorder slot gets a new INSTRUMENT child holding the scanned description and the
        // placeholder state.
        instrument.setProperty ("description", testhost::recorderDescription(), nullptr);
        instrument.setProperty ("state", "0.", nullptr);
        rack.getChild (slot).appendChild (instrument, nullptr);
    }

    testhost::setPluginState (plugin, testhost::binaryXml (state));
    // Setting the state does not install the recorders at once, so messages are pumped until every
    // slot's state has changed.
    return messagepump::runUntil ([&] { return recordersInstalled (plugin); });
}
} // namespace

Instance::Instance (double sampleRate, int maxBlockSizeToUse, Rack rack)
    : plugin (testhost::createInstance (testhost::vellicorBundle(), sampleRate, maxBlockSizeToUse))
    , maxBlockSize (maxBlockSizeToUse)
{
    // The rate is set first, so the play head has it even when creation fails.
    playHead.sampleRate = sampleRate;

    if (plugin == nullptr)
        return;

    if (rack == Rack::recorders && ! installRecorders (*plugin))
    {
        ADD_FAILURE() << "the recorders did not load";
        plugin.reset();
        return;
    }

    plugin->setPlayHead (&playHead);
    // The buffer is sized once, for the largest block and the larger channel count; process only
    // shrinks it.
    buffer.setSize (juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), maxBlockSize);
}

Instance::~Instance()
{
    // Detaches the play head so the plug-in keeps no pointer to this instance's member.
    if (plugin != nullptr)
        plugin->setPlayHead (nullptr);
}

const juce::AudioBuffer<float>& Instance::process (int n, juce::MidiBuffer& midi)
{
    jassert (n <= maxBlockSize);
    // Keeping the storage means that any block up to the maximum size allocates nothing.
    buffer.setSize (buffer.getNumChannels(), n, false, false, true);
    buffer.clear();
    plugin->processBlock (buffer, midi);
    // The play head advances by exactly the samples processed.
    playHead.timeInSamples += n;
    return buffer;
}

const juce::AudioBuffer<float>& Instance::process (int n)
{
    juce::MidiBuffer none;
    return process (n, none);
}

AudioThread::AudioThread (Instance& instance, juce::int64 randomSeed, int maxEventsPerBlock)
    : thread (
          [this, &instance, randomSeed, maxEventsPerBlock]
          {
              // Seeded by the caller, so the thread's sequence of blocks repeats from run to run.
              juce::Random random (randomSeed);
              BlockSizes sizes (random, instance.maxBlockSize);

              while (! stopping)
              {
                  const auto n = sizes.next();
                  auto midi = randomMidi (random, n, 1 + random.nextInt (maxEventsPerBlock));

                  // A bad output is counted rather than stopping the loop.
                  if (! cleanOutput (instance.process (n, midi)))
                      ++numFailures;

                  ++numBlocks;
              }

              // Set after the last process call, so once stop() returns no block is in flight.
              stopped = true;
          })
{
}

AudioThread::~AudioThread()
{
    // Stopping first ends the loop, so join does not wait forever.
    stop();
    thread.join();
}

void AudioThread::stop()
{
    stopping = true;

    // Spins until the loop has exited, so once stop() returns the thread makes no more process
    // calls.
    while (! stopped)
        std::this_thread::yield();
}
} // namespace torture
