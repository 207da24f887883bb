/*
 * Implements the shared editor-test helpers. Label and button lookups run a depth-first search
 * with a text match. GestureCounter appends every listener callback to a locked event list and
 * renders one parameter's events as text. directMouse builds synthetic events and calls one
 * component's handlers directly. DesktopWindow puts a component on the desktop and routes events
 * through its window peer on an advancing private clock, draining posted messages after each
 * action. The picture helpers compare colours channel by channel and write PNGs, which a
 * registered gtest environment lists when the program ends.
 */
#include "Editor/EditorRig.h"

#include "MessagePump.h"

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <iostream>
#include <string>
#include <vector>

namespace editorrig
{
namespace
{
#if defined(__SANITIZE_ADDRESS__)
/** libX11 keeps the locale data its first Xutf8TextListToTextProperty (a window title) loads for the
    life of the library, and JUCE unloads libX11 when its windowing goes at exit: in a program where no
    other library holds libX11, the leak checker then finds that data unreachable. Holding one more
    reference for the program's life keeps it reachable, so every real leak still shows. */
[[maybe_unused]] const auto* const x11HeldForTheLeakCheck = dlopen ("libX11.so.6", RTLD_LAZY);
#endif

/** Lists the snapshots this program wrote when it ends. */
class SnapshotList : public ::testing::Environment
{
public:
    // gtest calls this once after all tests have run, so the list covers every snapshot written in
    // the run.
    void TearDown() override
    {
        if (files.empty())
            return;

        std::cout << "Snapshots written:\n";

        for (const auto& f : files)
            std::cout << "  " << f << "\n";
    }

    // Plain strings: gtest deletes its environments after JUCE's leak counters are gone, so a JUCE
    // container here would be reported as leaked.
    std::vector<std::string> files;
};

// The function-local static creates and registers the environment on the first call only;
// AddGlobalTestEnvironment hands back the same pointer it was given.
SnapshotList& snapshotList()
{
    // gtest owns and deletes registered environments.
    static auto* list = static_cast<SnapshotList*> (::testing::AddGlobalTestEnvironment (new SnapshotList()));
    return *list;
}

// Registered before main runs the tests, so the list prints even when no test wrote anything yet.
[[maybe_unused]] const auto& registered = snapshotList();

// c is both the event component and the originating one, so positions are local to c; downAt
// becomes the event's mouse-down position, and the event time doubles as the mouse-down time.
juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::Point<float> downAt,
                             juce::ModifierKeys mods, int clicks, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, downAt, now, clicks, dragged);
}

// Absolute difference of two channel bytes, e.g. 10 and 250 give 240.
int channelDistance (juce::uint8 a, juce::uint8 b)
{
    return std::abs ((int)a - (int)b);
}
} // namespace

juce::Label* findLabel (juce::Component& root, const juce::String& text)
{
    // Exact text match; the first hit in depth-first child order wins, or nullptr when nothing
    // matches.
    return findFirst<juce::Label> (root, [&text] (juce::Label& l) { return l.getText() == text; });
}

juce::Button* findButton (juce::Component& root, const juce::String& text)
{
    return findFirst<juce::Button> (root, [&text] (juce::Button& b) { return b.getButtonText() == text; });
}

juce::Rectangle<int> boundsIn (const juce::Component& ancestor, const juce::Component& c)
{
    // getBounds is in the parent's coordinates, so the area is converted from the parent rather
    // than from c itself.
    return ancestor.getLocalArea (c.getParentComponent(), c.getBounds());
}

//==============================================================================
GestureCounter::GestureCounter (juce::AudioProcessor& processorToWatch)
    : processor (processorToWatch)
{
    // Callbacks can come from whichever thread changes a parameter, which is why every access to
    // events takes the lock.
    processor.addListener (this);
}

GestureCounter::~GestureCounter()
{
    processor.removeListener (this);
}

int GestureCounter::indexOf (const juce::String& parameterId) const
{
    // Only parameters that carry an ID can match. An unknown ID records a non-fatal failure and
    // returns -1, which no event has, so sequence then gives "".
    for (auto* p : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            if (withId->paramID == parameterId)
                return p->getParameterIndex();

    ADD_FAILURE() << "no parameter " << parameterId;
    return -1;
}

std::string GestureCounter::sequence (const juce::String& parameterId) const
{
    const auto index = indexOf (parameterId);
    const std::scoped_lock guard (lock);
    std::string text;
    auto last = Kind::end;
    auto first = true;

    for (const auto& e : events)
    {
        // Skips other parameters and any value directly after a value of the same parameter. last
        // tracks only this parameter's events, so begin value value value end gives "begin value
        // end".
        if (e.index != index || (! first && e.kind == Kind::value && last == Kind::value))
            continue;

        text += first ? "" : " ";
        text += e.kind == Kind::begin ? "begin" : e.kind == Kind::value ? "value" : "end";
        last = e.kind;
        first = false;
    }

    return text;
}

juce::StringArray GestureCounter::touchedParameters() const
{
    const std::scoped_lock guard (lock);
    juce::StringArray ids;

    for (const auto& e : events)
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[e.index]))
            ids.addIfNotAlreadyThere (withId->paramID);

    return ids;
}

void GestureCounter::clear()
{
    const std::scoped_lock guard (lock);
    events.clear();
}

void GestureCounter::record (Kind kind, int index)
{
    const std::scoped_lock guard (lock);
    events.push_back ({ kind, index });
}

void GestureCounter::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float)
{
    record (Kind::value, index);
}

void GestureCounter::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    record (Kind::begin, index);
}

void GestureCounter::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    record (Kind::end, index);
}

//==============================================================================
namespace directMouse
{
void down (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods, int clicks)
{
    // A press needs a button flag: with none given, the left button is added, so down (c, p) acts
    // as a plain left press.
    const auto withButton =
        mods.isAnyMouseButtonDown() ? mods : mods.withFlags (juce::ModifierKeys::leftButtonModifier);
    c.mouseDown (mouseEvent (c, position, position, withButton, clicks, false));
}

void drag (juce::Component& c, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods)
{
    const auto withButton =
        mods.isAnyMouseButtonDown() ? mods : mods.withFlags (juce::ModifierKeys::leftButtonModifier);
    c.mouseDrag (mouseEvent (c, to, from, withButton, 1, true));
}

void up (juce::Component& c, juce::Point<float> downAt, juce::Point<float> position, juce::ModifierKeys mods,
         int clicks)
{
    // The release carries no buttons and counts as dragged only when it ends away from where the
    // press began.
    c.mouseUp (mouseEvent (c, position, downAt, mods.withoutMouseButtons(), clicks, downAt != position));
}

void click (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods, int clicks)
{
    down (c, position, mods, clicks);
    up (c, position, position, mods, clicks);

    // A handler sees mouseDoubleClick only for clicks == 2, and only after that down and up pair.
    if (clicks == 2)
        c.mouseDoubleClick (mouseEvent (c, position, position, mods.withoutMouseButtons(), 2, false));
}

void wheel (juce::Component& c, juce::Point<float> position, float deltaY)
{
    juce::MouseWheelDetails details {};
    details.deltaY = deltaY;
    // A wheel event with no buttons and zero clicks; only deltaY is set, so the other wheel fields
    // stay zero.
    c.mouseWheelMove (mouseEvent (c, position, position, {}, 0, false), details);
}
} // namespace directMouse

//==============================================================================
DesktopWindow::DesktopWindow (juce::Component& contentToShow)
    : content (contentToShow)
    , clock (juce::Time::currentTimeMillis())
{
    // Without a display the window is never put on the desktop, so the destructor's isOnDesktop
    // check skips removal.
    if (std::getenv ("DISPLAY") == nullptr)
    {
        ADD_FAILURE() << "no X display: run the editor suites through tests/with-display.sh";
        return;
    }

    content.setTopLeftPosition (40, 40);
    content.addToDesktop (0);
    content.setVisible (true);
    content.toFront (true);

    EXPECT_TRUE (messagepump::runUntil ([this] { return content.isShowing(); }, 20000)) << "the window never showed";

    // JUCE shows the window before the X server has mapped it, and a component can take the keyboard
    // focus only in a window that has it: a click into a text field before then opens the field
    // without the focus, and the keys typed next are lost. On a busy machine the window manager
    // focuses the window late, so wait for it (asking again once the window can be focused), as a
    // user sees the window before typing into it.
    EXPECT_TRUE (messagepump::runUntil (
        [this]
        {
            // Focus is asked for again on every poll until the window manager grants it.
            if (! peer().isFocused())
                peer().grabFocus();

            return peer().isFocused();
        },
        20000))
        << "the window never took the keyboard focus";
}

DesktopWindow::~DesktopWindow()
{
    // send writes the global modifier state, so it is cleared here to keep a test that ends
    // mid-press from leaving a button down for the next one.
    juce::ModifierKeys::currentModifiers = {};

    if (content.isOnDesktop())
        content.removeFromDesktop();
}

juce::ComponentPeer& DesktopWindow::peer() const
{
    auto* p = content.getPeer();
    jassert (p != nullptr);
    return *p;
}

// Event times come from this clock rather than the real one, so they always increase by the chosen
// step; click counting reads these times.
juce::int64 DesktopWindow::nextTime (int advanceMs)
{
    clock += advanceMs;
    return clock;
}

void DesktopWindow::send (juce::Component& target, juce::Point<int> position, juce::ModifierKeys mods)
{
    // Some controls read the global modifier state rather than the event's, as they would from the
    // windowing system's events.
    juce::ModifierKeys::currentModifiers = mods;
    // content owns the peer, so content's local coordinates are the peer's.
    const auto inPeer = content.getLocalPoint (&target, position).toFloat();
    peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             nextTime (10));
}

void DesktopWindow::move (juce::Component& target, juce::Point<int> position)
{
    send (target, position, juce::ModifierKeys::currentModifiers.withoutMouseButtons());
}

void DesktopWindow::click (juce::Component& target, juce::Point<int> position, juce::ModifierKeys mods)
{
    // Far enough from the previous click not to count as its second one.
    nextTime (1000);
    const auto buttons = mods.isAnyMouseButtonDown() ? mods : mods.withFlags (juce::ModifierKeys::leftButtonModifier);
    send (target, position, mods.withoutMouseButtons());
    send (target, position, buttons);
    send (target, position, mods.withoutMouseButtons());
    settle();
}

void DesktopWindow::doubleClick (juce::Component& target, juce::Point<int> position)
{
    nextTime (1000);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    // Two press and release pairs 10 ms apart on the clock make the second press count as a double
    // click.
    send (target, position, {});

    for (int i = 0; i < 2; ++i)
    {
        send (target, position, left);
        send (target, position, {});
    }

    settle();
}

void DesktopWindow::drag (juce::Component& target, juce::Point<int> from, juce::Point<int> to, int steps)
{
    nextTime (1000);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    send (target, from, {});
    send (target, from, left);

    for (int i = 1; i <= steps; ++i)
        send (target, from + (to - from) * i / steps, left);

    send (target, to, {});
    settle();
}

void DesktopWindow::wheel (juce::Component& target, juce::Point<int> position, float deltaY)
{
    // The move puts the mouse over the target first, so the wheel event goes where a user's would.
    move (target, position);
    juce::MouseWheelDetails details {};
    details.deltaY = deltaY;
    peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse,
                             content.getLocalPoint (&target, position).toFloat(), nextTime (10), details);
    settle();
}

bool DesktopWindow::press (const juce::KeyPress& key)
{
    // true when some component used the key.
    const auto used = peer().handleKeyPress (key);
    settle();
    return used;
}

void DesktopWindow::type (const juce::String& text)
{
    for (const auto c : text)
        peer().handleKeyPress (juce::KeyPress ((int)c, {}, c));

    settle();
}

void DesktopWindow::settle()
{
    // Dispatches the messages the action posted; a false result is recorded as a failure.
    EXPECT_TRUE (messagepump::drain());
}

juce::Point<int> DesktopWindow::centreOf (const juce::Component& target)
{
    // For a 100 x 40 component this gives (50, 20).
    return target.getLocalBounds().getCentre();
}

//==============================================================================
juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

::testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    // The largest single-channel gap decides: actual (255, 10, 20, 30) against expected (255, 12,
    // 20, 27) gives 3.
    const auto worst = std::max ({ channelDistance (actual.getAlpha(), expected.getAlpha()),
                                   channelDistance (actual.getRed(), expected.getRed()),
                                   channelDistance (actual.getGreen(), expected.getGreen()),
                                   channelDistance (actual.getBlue(), expected.getBlue()) });

    if (worst <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "0x" << actual.toDisplayString (true) << " is not within " << tolerance
                                         << " of 0x" << expected.toDisplayString (true);
}

juce::Colour mix (juce::Colour a, juce::Colour b, float t)
{
    // Per channel, with the bytes promoted to int and then rounded: x = 0, y = 200, t = 0.25 gives
    // 50.
    auto channel = [t] (juce::uint8 x, juce::uint8 y) { return (juce::uint8)juce::roundToInt (x + (y - x) * t); };
    return juce::Colour (channel (a.getRed(), b.getRed()), channel (a.getGreen(), b.getGreen()),
                         channel (a.getBlue(), b.getBlue()), channel (a.getAlpha(), b.getAlpha()));
}

juce::Colour over (juce::Colour dst, juce::Colour src, float alpha)
{
    // src takes dst's alpha first, so the result keeps dst's alpha: opaque black under white at
    // 0.25 gives 64 in each colour channel.
    return mix (dst, src.withAlpha (dst.getFloatAlpha()), alpha);
}

juce::File writeSnapshot (const juce::Image& image, const juce::String& name)
{
    const juce::File folder (VH_SNAPSHOT_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    // The old file is deleted because a FileOutputStream on an existing file appends to it.
    file.deleteFile();

    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    EXPECT_TRUE (out.openedOk() && png.writeImageToStream (image, out)) << file.getFullPathName();
    out.flush();

    auto& files = snapshotList().files;
    const auto path = file.getFullPathName().toStdString();

    // A name written more than once in a run is listed once.
    if (std::find (files.begin(), files.end(), path) == files.end())
        files.push_back (path);
    return file;
}
} // namespace editorrig
