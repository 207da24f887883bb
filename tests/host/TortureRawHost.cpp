#include "TortureRawHost.h"

#include <cstring>

namespace rawhost
{
using namespace Steinberg;

tresult PLUGIN_API EventList::queryInterface (const TUID queryIid, void** obj)
{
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
        e.noteOn = { (int16)channel, (int16)pitch, 0.0f, velocity, 0, -1 };
    }
    else
    {
        e.type = Vst::Event::kNoteOffEvent;
        e.noteOff = { (int16)channel, (int16)pitch, velocity, -1, 0.0f };
    }

    events.push_back (e);
}

MemoryStream::MemoryStream (const juce::MemoryBlock& initialData, int pieceSizeToUse, bool isSized)
    : data (initialData)
    , pieceSize (pieceSizeToUse)
    , sized (isSized)
{
}

tresult PLUGIN_API MemoryStream::queryInterface (const TUID queryIid, void** obj)
{
    if (FUnknownPrivate::iidEqual (queryIid, IBStream::iid) || FUnknownPrivate::iidEqual (queryIid, FUnknown::iid))
    {
        *obj = static_cast<IBStream*> (this);
        return kResultOk;
    }

    if (sized && FUnknownPrivate::iidEqual (queryIid, ISizeableStream::iid))
    {
        *obj = static_cast<ISizeableStream*> (this);
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    auto n = juce::jlimit ((size_t)0, data.getSize() - position, (size_t)juce::jmax (0, numBytes));

    if (pieceSize > 0)
        n = juce::jmin (n, (size_t)pieceSize);

    std::memcpy (buffer, data.begin() + position, n);
    position += n;

    if (numBytesRead != nullptr)
        *numBytesRead = (int32)n;

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    const auto n = (size_t)juce::jmax (0, numBytes);

    if (position + n > data.getSize())
        data.setSize (position + n);

    std::memcpy (data.begin() + position, buffer, n);
    position += n;

    if (numBytesWritten != nullptr)
        *numBytesWritten = (int32)n;

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek (int64 pos, int32 mode, int64* result)
{
    const auto base = mode == kIBSeekCur ? (int64)position : mode == kIBSeekEnd ? (int64)data.getSize() : 0;
    const auto target = base + pos;

    if (target < 0 || target > (int64)data.getSize())
        return kInvalidArgument;

    position = (size_t)target;

    if (result != nullptr)
        *result = target;

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell (int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;

    *pos = (int64)position;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::getStreamSize (int64& size)
{
    size = (int64)data.getSize();
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::setStreamSize (int64 size)
{
    data.setSize ((size_t)juce::jmax ((int64)0, size));
    position = juce::jmin (position, data.getSize());
    return kResultOk;
}

Component::Component (Module& module)
{
    if (module.factory == nullptr)
        return;

    for (int32 i = 0; i < module.factory->countClasses(); ++i)
    {
        PClassInfo info;

        if (module.factory->getClassInfo (i, &info) != kResultOk ||
            std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;

        if (module.factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component)) !=
                kResultOk ||
            component == nullptr)
            return;

        break;
    }

    if (component == nullptr || component->initialize (nullptr) != kResultOk)
        return;

    component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));
}

Component::~Component()
{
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
    context.projectTimeSamples += numSamples;
    return result;
}

tresult Component::flush()
{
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

Controller::Controller (Module& module, Component& owner)
{
    TUID controllerId;

    if (module.factory == nullptr || owner.component == nullptr ||
        owner.component->getControllerClassId (controllerId) != kResultOk ||
        module.factory->createInstance (controllerId, Vst::IEditController::iid,
                                        reinterpret_cast<void**> (&controller)) != kResultOk ||
        controller == nullptr)
    {
        controller = nullptr;
        return;
    }

    controller->initialize (nullptr);
    owner.component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint));
    controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint));

    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
    }

    controller->queryInterface (Vst::IMidiMapping::iid, reinterpret_cast<void**> (&midiMapping));
}

Controller::~Controller()
{
    if (midiMapping != nullptr)
        midiMapping->release();

    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
    }

    for (auto* point : { componentPoint, controllerPoint })
        if (point != nullptr)
            point->release();

    if (controller != nullptr)
    {
        controller->terminate();
        controller->release();
    }
}
} // namespace rawhost
