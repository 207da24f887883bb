#include "Editor/MonitorPanel.h"

#include "Common/ParameterIds.h"
#include "Editor/JucePort.h"
#include "Editor/MonitorDrawing.h"
#include "Processor/Parameters.h"

#include <algorithm>
#include <array>

namespace vellicor
{
namespace
{
constexpr juce::uint32 frozenColour = 0xFFB03030;
constexpr int margin = 12;
constexpr int controlRowHeight = 30;
constexpr int pitchBendLane = 128;
constexpr int followerOff = 128;

float rawValue (const VellicorHostProcessor& processor, const juce::String& id)
{
    const auto* value = processor.parameters.getRawParameterValue (id);
    jassert (value != nullptr);
    return value != nullptr ? value->load() : 0.0f;
}

void dropOldPoints (std::deque<MonitorPanel::ControllerPoint>& points, std::int64_t cutoff)
{
    // The newest point before the cutoff stays: it is the value at the window's left edge.
    while (points.size() >= 2 && points[1].time < cutoff)
        points.pop_front();
}
} // namespace

MonitorPanel::MonitorPanel (VellicorHostProcessor& processorToUse)
    : processor (processorToUse)
{
    windowLabel.setText ("Window (s)", juce::dontSendNotification);
    windowLabel.setFont (jucePort::font (13.0f));
    addAndMakeVisible (windowLabel);

    // The panel's own setting, not saved: every new editor starts at 5 seconds.
    windowSlider.setRange (1.0, 30.0, 0.5);
    windowSlider.setValue (5.0, juce::dontSendNotification);
    windowSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 56, 20);
    windowSlider.onValueChange = [this] { repaint(); };
    addAndMakeVisible (windowSlider);

    slotLabel.setText ("Slot", juce::dontSendNotification);
    slotLabel.setFont (jucePort::font (13.0f));
    addAndMakeVisible (slotLabel);

    for (int i = 1; i <= numSlots; ++i)
        slotBox.addItem (juce::String (i), i);

    // A reopened editor shows the slot the processor still captures.
    slotBox.setSelectedId (processor.monitor.slotToCapture() + 1, juce::dontSendNotification);
    slotBox.setTooltip ("Each rack slot receives its own rendition - pick which one to watch");
    slotBox.onChange = [this] { slotChanged(); };
    addAndMakeVisible (slotBox);

    freezeButton.setClickingTogglesState (true);
    freezeButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (frozenColour));
    freezeButton.setTooltip ("Freeze the display to examine a phrase. Capture resumes when released.");
    freezeButton.onClick = [this] { freezeToggled(); };
    addAndMakeVisible (freezeButton);

    // Capture and the timer follow visibility alone (visibilityChanged).
}

MonitorPanel::~MonitorPanel()
{
    processor.monitor.captureEnabled = false;
}

void MonitorPanel::visibilityChanged()
{
    // The tabs show the panel only while "Monitor" is the current tab: the processor captures only then.
    processor.monitor.captureEnabled = isVisible();

    if (isVisible())
        startTimer (tickIntervalMs);
    else
        stopTimer();
}

void MonitorPanel::resized()
{
    auto row = getLocalBounds().reduced (margin).removeFromTop (controlRowHeight);

    windowLabel.setBounds (row.removeFromLeft (78));
    windowSlider.setBounds (row.removeFromLeft (250));
    row.removeFromLeft (16);
    slotLabel.setBounds (row.removeFromLeft (34));
    slotBox.setBounds (row.removeFromLeft (64).reduced (0, 3));
    freezeButton.setBounds (row.removeFromRight (96).reduced (0, 3));
}

void MonitorPanel::paint (juce::Graphics& g)
{
    const auto areas = monitorDrawing::areasFor (getLocalBounds());
    const auto axis = monitorDrawing::timeAxis (getDisplayTime(), windowSlider.getValue(),
                                                processor.monitor.sampleRate.load(), areas.lanes.getWidth());

    monitorDrawing::drawLanes (g, areas.lanes, collectLanes(), controllerHistory, axis, lineColumns);
    monitorDrawing::drawNotes (g, areas.notes, noteSpans, truncateToInt (rawValue (processor, parameterIds::phraseLow)),
                               axis);
}

std::int64_t MonitorPanel::getDisplayTime() const
{
    return freezeButton.getToggleState() ? frozenTime : processor.monitor.sampleClock.load();
}

void MonitorPanel::timerCallback()
{
    // Frozen: nothing is drained, pruned or repainted; the ring fills and the processor drops the excess.
    if (freezeButton.getToggleState())
        return;

    drainCaptureFifo();
    pruneHistory();
    repaint();
}

void MonitorPanel::drainCaptureFifo()
{
    std::array<MonitorEvent, drainBatch> batch;

    // Each read hands its places back to the writer before the records are used; records the audio
    // thread adds meanwhile are taken by the next pass.
    for (;;)
    {
        const auto n = processor.monitor.read (batch.data(), drainBatch);

        if (n == 0)
            break;

        for (int i = 0; i < n; ++i)
            addRecord (batch[(size_t)i]);
    }
}

void MonitorPanel::addRecord (const MonitorEvent& record)
{
    switch (record.kind)
    {
        case controllerIn:
            controllerHistory[record.number].input.push_back ({ record.time, record.value });
            break;

        case controllerOut:
            controllerHistory[record.number].output.push_back ({ record.time, record.value });
            break;

        case noteOnOut:
            // An open span of the same note stays open beside the new one.
            noteSpans.push_back ({ record.time, -1, record.number, record.channel });
            break;

        case noteOffOut:
        {
            // The newest open span of that note and channel ends; a note-off that matches none is dropped.
            const auto open =
                std::find_if (noteSpans.rbegin(), noteSpans.rend(),
                              [&record] (const NoteSpan& s)
                              { return s.end < 0 && s.note == record.number && s.channel == record.channel; });

            if (open != noteSpans.rend())
                open->end = record.time;

            break;
        }

        default:
            break;
    }
}

void MonitorPanel::pruneHistory()
{
    const auto now = getDisplayTime();
    const auto cutoff =
        now - (std::int64_t) (windowSlider.getValue() * pruneWindows * processor.monitor.sampleRate.load());

    for (auto it = controllerHistory.begin(); it != controllerHistory.end();)
    {
        dropOldPoints (it->second.input, cutoff);
        dropOldPoints (it->second.output, cutoff);

        if (it->second.input.empty() && it->second.output.empty())
            it = controllerHistory.erase (it);
        else
            ++it;
    }

    // A note held longer than the kept history goes too; its late note-off then matches nothing.
    noteSpans.erase (std::remove_if (noteSpans.begin(), noteSpans.end(),
                                     [cutoff] (const NoteSpan& s)
                                     { return s.end >= 0 ? s.end < cutoff : s.start < cutoff; }),
                     noteSpans.end());
}

void MonitorPanel::freezeToggled()
{
    // The click has flipped the toggle already. Releasing keeps frozenTime: the next tick catches up.
    const auto frozen = freezeButton.getToggleState();

    if (frozen)
        frozenTime = processor.monitor.sampleClock.load();

    freezeButton.setButtonText (frozen ? "Frozen" : "Freeze");
    repaint();
}

void MonitorPanel::slotChanged()
{
    processor.monitor.monitoredSlot = slotBox.getSelectedId() - 1;

    // The ring is left as it is: its unread records of the previous slot go into the cleared histories.
    controllerHistory.clear();
    noteSpans.clear();
    repaint();
}

std::vector<MonitorPanel::MonitorLane> MonitorPanel::collectLanes() const
{
    std::vector<MonitorLane> lanes;

    for (int lane = 0; lane < numLanes; ++lane)
        if (rawValue (processor, laneParameterId (lane, laneSuffix::on)) > 0.5f)
            addLane (lanes, truncateToInt (rawValue (processor, laneParameterId (lane, laneSuffix::cc))), {});

    if (rawValue (processor, parameterIds::phraseOn) > 0.5f)
    {
        addLane (lanes, truncateToInt (rawValue (processor, parameterIds::phraseCc)), "  (Phrase)");

        for (const auto& [id, suffix] : { std::pair { parameterIds::phraseDepthCc, "  (Vib depth)" },
                                          std::pair { parameterIds::phraseRateCc, "  (Vib rate)" } })
        {
            const auto controller = truncateToInt (rawValue (processor, id));

            if (controller < followerOff)
                addLane (lanes, controller, suffix);
        }
    }

    return lanes;
}

void MonitorPanel::addLane (std::vector<MonitorLane>& lanes, int controller, const juce::String& suffix)
{
    const auto listed = std::any_of (lanes.begin(), lanes.end(),
                                     [controller] (const MonitorLane& l) { return l.controller == controller; });

    if (! listed)
        lanes.push_back ({ controller, laneName (controller) + suffix });
}

juce::String MonitorPanel::laneName (int controller)
{
    if (controller == pitchBendLane)
        return "Pitch bend";

    auto text = "CC " + juce::String (controller);

    if (const auto* name = juce::MidiMessage::getControllerName (controller))
        text << "  " << jucePort::middleDot() << "  " << name;

    return text;
}
} // namespace vellicor
