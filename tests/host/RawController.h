#pragma once

#include "TortureRawHost.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

namespace rawhost
{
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
