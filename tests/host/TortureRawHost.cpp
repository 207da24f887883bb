/*
 * A bare VST3 host that drives the SDK interfaces without JUCE's hosting. Component makes an
 * instance of the first audio-effect class in a module's factory, initializes it and takes its
 * IAudioProcessor. start sets up processing and activates the buses and the component, and stop
 * undoes it, so process and flush need a start before them. EventList hands the plug-in a vector
 * of note events, and state passes through a MemoryStream.
 */
#include "TortureRawHost.h"
#include "RawMemoryStream.h"

#include <cstring>

namespace rawhost
{
using namespace Steinberg;

tresult PLUGIN_API EventList::queryInterface (const TUID queryIid, void** obj)
{
    // Only IEventList and FUnknown are answered with this object; any other query clears obj.
    if (FUnknownPrivate::iidEqual (queryIid, Vst::IEventList::iid) ||
        FUnknownPrivate::iidEqual (queryIid, FUnknown::iid))
    {
        *obj = this;
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API EventList::getEvent (int32 index, Vst::Event& e)
{
    // Indexes outside 0 to count-1 get kInvalidArgument and leave e as it was.
    if (index < 0 || index >= getEventCount())
        return kInvalidArgument;

    e = events[(size_t)index];
    return kResultOk;
}

tresult PLUGIN_API EventList::addEvent (Vst::Event& e)
{
    events.push_back (e);
    return kResultOk;
}

void EventList::addNote (bool on, int channel, int pitch, float velocity, int offset)
{
    Vst::Event e {};
    e.busIndex = 0;
    e.sampleOffset = offset;

    if (on)
    {
        e.type = Vst::Event::kNoteOnEvent;
        // Fields in order: channel, pitch, tuning 0, velocity, length 0 and noteId -1 for no id.
        // Off takes channel, pitch, velocity, noteId -1 and tuning 0.
        e.noteOn = { (int16)channel, (int16)pitch, 0.0f, velocity, 0, -1 };
    }
    else
    {
        e.type = Vst::Event::kNoteOffEvent;
        e.noteOff = { (int16)channel, (int16)pitch, velocity, -1, 0.0f };
    }

    events.push_back (e);
}

Component::Component (Module& module)
{
    // Without a factory both component and processor stay null.
    if (module.factory == nullptr)
        return;

    for (int32 i = 0; i < module.factory->countClasses(); ++i)
    {
        PClassInfo info;

        if (module.factory->getClassInfo (i, &info) != kResultOk ||
            std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;

        // A failed creation of the first effect class ends construction; later classes are not
        // tried.
        if (module.factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component)) !=
                kResultOk ||
            component == nullptr)
            return;

        break;
    }

    // If initialize fails, processor is never queried and stays null.
    if (component == nullptr || component->initialize (nullptr) != kResultOk)
        return;

    component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));
}

Component::~Component()
{
    // Processing and activation are switched off before the interfaces are released and
    // terminated.
    stop();

    if (processor != nullptr)
        processor->release();

    if (component != nullptr)
    {
        component->terminate();
        component->release();
    }
}

bool Component::start (double sampleRate, int maxBlockSize)
{
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlockSize, sampleRate };

    if (processor->setupProcessing (setup) != kResultOk)
        return false;

    component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    component->activateBus (Vst::kEvent, Vst::kInput, 0, true);

    if (component->setActive (true) != kResultOk)
        return false;

    processor->setProcessing (true);
    active = true;
    // Each start resets the context, so projectTimeSamples counts from zero again, playing at 120
    // BPM.
    context = {};
    context.state = Vst::ProcessContext::kPlaying;
    context.sampleRate = sampleRate;
    context.tempo = 120.0;
    return true;
}

void Component::stop()
{
    if (! active)
        return;

    processor->setProcessing (false);
    component->setActive (false);
    active = false;
}

tresult Component::process (int numSamples, int numChannels, EventList* events)
{
    // Buffers are rebuilt zeroed on every call. A count of 0 gives one output bus with no
    // channels, and -1 gives no output bus and null outputs.
    channels.assign ((size_t)juce::jmax (0, numChannels), std::vector<float> ((size_t)numSamples, 0.0f));
    std::vector<float*> pointers;

    for (auto& c : channels)
        pointers.push_back (c.data());

    Vst::AudioBusBuffers output;
    output.numChannels = (int32)pointers.size();
    output.silenceFlags = 0;
    output.channelBuffers32 = pointers.data();

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numOutputs = numChannels < 0 ? 0 : 1;
    data.outputs = numChannels < 0 ? nullptr : &output;
    data.inputEvents = events;
    data.processContext = &context;

    const auto result = processor->process (data);
    // Time advances by numSamples even when process fails.
    context.projectTimeSamples += numSamples;
    return result;
}

tresult Component::flush()
{
    // The default ProcessData has zero samples and no buffers, the shape of a parameter flush.
    Vst::ProcessData data;
    data.symbolicSampleSize = Vst::kSample32;
    return processor->process (data);
}

juce::MemoryBlock Component::getState()
{
    MemoryStream stream;
    component->getState (&stream);
    return stream.data;
}

tresult Component::setState (const juce::MemoryBlock& state, int pieceSize, bool sized)
{
    MemoryStream stream (state, pieceSize, sized);
    return component->setState (&stream);
}
} // namespace rawhost
