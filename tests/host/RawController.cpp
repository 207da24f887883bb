/*
 * Creates a component's edit controller through the module's factory, initializes it and links the
 * two through their connection points, then asks the controller for its MIDI-mapping interface.
 * The destructor undoes these steps in reverse: it releases the mapping, disconnects and releases
 * both points, and finally terminates and releases the controller.
 */
#include "RawController.h"

namespace rawhost
{
using namespace Steinberg;

Controller::Controller (Module& module, Component& owner)
{
    TUID controllerId;

    if (module.factory == nullptr || owner.component == nullptr ||
        owner.component->getControllerClassId (controllerId) != kResultOk ||
        module.factory->createInstance (controllerId, Vst::IEditController::iid,
                                        reinterpret_cast<void**> (&controller)) != kResultOk ||
        controller == nullptr)
    {
        // Any failure leaves every pointer null, so the destructor does nothing and isValid is
        // false.
        controller = nullptr;
        return;
    }

    controller->initialize (nullptr);
    owner.component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint));
    controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint));

    // The two are linked only when both sides expose a connection point, so the link always runs
    // both ways.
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
