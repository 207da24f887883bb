#pragma once

#include "RawModule.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstmessage.h>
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

/** A host-owned stream of state bytes. A piece size above 0 makes each read hand over at most that many
    bytes, as some hosts' streams do; an unsized stream does not tell its size (no ISizeableStream). */
class MemoryStream : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    explicit MemoryStream (const juce::MemoryBlock& initialData = {}, int pieceSizeToUse = 0, bool isSized = true);

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queryIid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes,
                                         Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;

    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override;
    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64 size) override;

    juce::MemoryBlock data;

private:
    size_t position = 0;
    int pieceSize;
    bool sized;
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

/** The component's edit controller, created from the module's factory and connected with the component
    both ways, as a host connects the two. Destroy it before the component. */
class Controller
{
public:
    Controller (Module& module, Component& component);
    ~Controller();

    bool isValid() const { return controller != nullptr && midiMapping != nullptr; }

    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IMidiMapping* midiMapping = nullptr;

private:
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;

    JUCE_DECLARE_NON_COPYABLE (Controller)
};
} // namespace rawhost
