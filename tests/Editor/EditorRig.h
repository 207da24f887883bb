#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

/** What the editor suites share: finding controls, counting what reaches the host, sending mouse and
    key events, probing and saving pictures. Everything runs on the message thread (the test's main
    thread), as an editor does. */
namespace editorrig
{
//==============================================================================
// Finding controls

/** Every descendant of root of type T (depth first, in child order) for which matches holds. */
template <typename T>
std::vector<T*> findAll (juce::Component& root, const std::function<bool (T&)>& matches = {})
{
    std::vector<T*> found;

    for (auto* child : root.getChildren())
    {
        if (auto* c = dynamic_cast<T*> (child))
            if (matches == nullptr || matches (*c))
                found.push_back (c);

        const auto inner = findAll<T> (*child, matches);
        found.insert (found.end(), inner.begin(), inner.end());
    }

    return found;
}

/** The first such descendant, or nullptr. */
template <typename T>
T* findFirst (juce::Component& root, const std::function<bool (T&)>& matches = {})
{
    const auto found = findAll<T> (root, matches);
    return found.empty() ? nullptr : found.front();
}

juce::Label* findLabel (juce::Component& root, const juce::String& text);
juce::Button* findButton (juce::Component& root, const juce::String& text);

/** c's bounds in the coordinates of one of its ancestors. */
juce::Rectangle<int> boundsIn (const juce::Component& ancestor, const juce::Component& c);

//==============================================================================
// What reaches the host

/** Records the change gestures and value changes that a processor reports to its host (the same
    calls the plug-in wrapper turns into beginEdit, performEdit and endEdit). Thread-safe. */
class GestureCounter : private juce::AudioProcessorListener
{
public:
    explicit GestureCounter (juce::AudioProcessor& processor);
    ~GestureCounter() override;

    /** The parameter's events in order, runs of values written once: "begin value end" is one
        complete gesture, "value" a change outside any gesture, "" nothing at all. */
    std::string sequence (const juce::String& parameterId) const;

    /** Every parameter that reported anything, by ID. */
    juce::StringArray touchedParameters() const;

    void clear();

private:
    enum class Kind
    {
        begin,
        value,
        end
    };

    struct Event
    {
        Kind kind;
        int index;
    };

    void record (Kind kind, int index);
    int indexOf (const juce::String& parameterId) const;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    juce::AudioProcessor& processor;
    mutable std::mutex lock;
    std::vector<Event> events;
};

//==============================================================================
// Mouse and keys

/** Mouse events handed straight to one component's handlers, with no window and no hit testing: for
    components that handle the mouse themselves (a curve editor, a monitor). Positions are local to
    the component. Buttons check where the real mouse is, so click them through a DesktopWindow. */
namespace directMouse
{
void down (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods = {}, int clicks = 1);
void drag (juce::Component& c, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = {});
void up (juce::Component& c, juce::Point<float> downAt, juce::Point<float> position, juce::ModifierKeys mods = {},
         int clicks = 1);
void click (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods = {}, int clicks = 1);
void wheel (juce::Component& c, juce::Point<float> position, float deltaY);
} // namespace directMouse

/** Puts a component on the desktop in a window of its own (needs the X display that the editor suites
    run on) and sends it mouse and key events through its window, as the windowing system does: hit
    testing, mouse-enter, focus and click counting behave as for a user. Positions are local to the
    target component, which may be any descendant of the window's component. After each action the
    messages it posted are dispatched (a text field commits on Return through one, for example), as
    the host's message loop would.

    A test that opens one belongs to a suite whose name ends in "OnScreen": those take turns on the
    display that the run's editor tests share, so no other window takes their keyboard focus. */
class DesktopWindow
{
public:
    explicit DesktopWindow (juce::Component& content);
    ~DesktopWindow();

    juce::ComponentPeer& peer() const;

    void move (juce::Component& target, juce::Point<int> position);
    void click (juce::Component& target, juce::Point<int> position, juce::ModifierKeys mods = {});
    void doubleClick (juce::Component& target, juce::Point<int> position);
    /** Presses at from, moves in steps to to, releases there. */
    void drag (juce::Component& target, juce::Point<int> from, juce::Point<int> to, int steps = 8);
    void wheel (juce::Component& target, juce::Point<int> position, float deltaY);

    /** A key goes to the component that has the keyboard focus. */
    bool press (const juce::KeyPress& key);
    void type (const juce::String& text);

    /** The middle of target, in its own coordinates. */
    static juce::Point<int> centreOf (const juce::Component& target);

private:
    void send (juce::Component& target, juce::Point<int> position, juce::ModifierKeys mods);
    void settle();
    juce::int64 nextTime (int advanceMs);

    juce::Component& content;
    juce::int64 clock;

    JUCE_DECLARE_NON_COPYABLE (DesktopWindow)
};

//==============================================================================
// Pictures

/** The component and its children as painted, at scale 1 (works without a display). */
juce::Image snapshot (juce::Component& c);

/** Each channel of actual (alpha too) within tolerance of expected. */
::testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected, int tolerance);

/** a + (b - a) * t per channel, the colour a linear gradient gives at t. */
juce::Colour mix (juce::Colour a, juce::Colour b, float t);

/** src drawn over dst at alpha, per channel. */
juce::Colour over (juce::Colour dst, juce::Colour src, float alpha);

/** Writes image as <name>.png into the build's snapshot folder (never into the sources) and lists it
    when the test program ends; returns the file. */
juce::File writeSnapshot (const juce::Image& image, const juce::String& name);
} // namespace editorrig
