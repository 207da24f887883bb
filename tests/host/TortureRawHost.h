#pragma once

#include "RawModule.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <vector>

/** A host at the level of the VST3 interfaces, for what JUCE's hosting never does: entering and leaving
    the module around each instance, arrangements outside JUCE's bus model, buffers that disagree
    with what the plug-in accepted, parameter flushes without audio, states handed over in pieces and
    questions JUCE never asks. */
namespace rawhost
{
// VST3 interfaces are destroyed through release(), never through a base pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

/** A host-owned list of note events. */
class EventList : public Steinberg::Vst::IEventList
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queryIid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::int32 PLUGIN_API getEventCount() override { return (Steinberg::int32)events.size(); }
    Steinberg::tresult PLUGIN_API getEvent (Steinberg::int32 index, Steinberg::Vst::Event& e) override;
    Steinberg::tresult PLUGIN_API addEvent (Steinberg::Vst::Event& e) override;

    void addNote (bool on, int channel, int pitch, float velocity, int offset);
    void clear() { events.clear(); }

private:
    std::vector<Steinberg::Vst::Event> events;
};

#pragma GCC diagnostic pop

/** The processor component of the module's audio class, initialised with no host context. */
class Component
{
public:
    explicit Component (Module& module);
    ~Component();

    bool isValid() const { return component != nullptr && processor != nullptr; }

    /** setupProcessing, the buses switched on, setActive and setProcessing. */
    bool start (double sampleRate, int maxBlockSize);
    void stop();

    /** One block of numSamples into numChannels output channels of the one output bus (or none, with
        numChannels < 0); returns the process call's result. */
    Steinberg::tresult process (int numSamples, int numChannels, EventList* events = nullptr);

    /** A parameter flush: no samples, no buses. */
    Steinberg::tresult flush();

    /** The component's state, as a host saves it. */
    juce::MemoryBlock getState();

    /** Hands the component a state through a MemoryStream of the given kind; returns setState's result. */
    Steinberg::tresult setState (const juce::MemoryBlock& state, int pieceSize = 0, bool sized = true);

    /** The channels the last process wrote. */
    std::vector<std::vector<float>> channels;

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;

private:
    Steinberg::Vst::ProcessContext context {};
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE (Component)
};
} // namespace rawhost
