/*
 * Builds the plug-in processor around a parameter tree, one SlotEngine per slot sharing the lane
 * curves, an InstrumentRack and a monitor capture. Each block, every slot engine receives the full
 * incoming MIDI and delays and humanizes it into that slot's MidiBuffer. When humanizing is off,
 * the input passes straight into every slot instead. The rack then renders all slot buffers into
 * the audio. Parameters reach the engines as one EngineSettings copy per block, built from raw
 * atomic pointers that the constructor caches. Saved state is the parameter tree plus a CURVES
 * child holding each lane's curve as text, and a RACK child the rack fills.
 */
#include "VellicorHostProcessor.h"

#include "Common/MidiBytes.h"
#include "Common/UntrustedXml.h"
#include "Editor/VellicorHostEditor.h"
#include "Processor/OnOffParameter.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace vellicor
{
std::atomic<bool> globalDisabled { false };

namespace
{
constexpr int slotEngineQueueCapacity = 16384;
constexpr float silenceDecibels = -60.0f;

/** -60 dB and below is silence; so is anything that does not compare above it. */
float decibelsToGain (float decibels)
{
    // Worked values: -6 dB gives 10^-0.3 ≈ 0.501 and +6 dB gives ≈ 1.995. At exactly -60 dB the
    // result is 0, not 0.001.
    return decibels > silenceDecibels ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}
// Each lane's default Target, in lane order; for example, lane 1 starts on CC 1.
constexpr int laneTargetDefaults[numLanes] = { 1, 11, 7, 74, 2, 71, 91, 93 };

juce::ParameterID pid (const juce::String& id)
{
    // Every parameter ID carries version hint 1.
    return { id, 1 };
}

/** The framework's reading of a typed value, except that "nan" and "inf" read as 0 like any other text
    that holds no number: a NaN would pass the range's clamping and reach the host and the engines. */
float finiteValueFromText (const juce::String& text)
{
    const auto value = text.getFloatValue();
    return std::isfinite (value) ? value : 0.0f;
}

std::unique_ptr<juce::AudioParameterFloat> floatParam (const juce::String& id, const juce::String& name,
                                                       juce::NormalisableRange<float> range, float defaultValue,
                                                       const juce::String& label)
{
    return std::make_unique<juce::AudioParameterFloat> (
        pid (id), name, range, defaultValue,
        juce::AudioParameterFloatAttributes().withLabel (label).withValueFromStringFunction (finiteValueFromText));
}

std::unique_ptr<juce::AudioParameterInt> intParam (const juce::String& id, const juce::String& name, int minValue,
                                                   int maxValue, int defaultValue,
                                                   juce::AudioParameterIntAttributes attributes = {})
{
    return std::make_unique<juce::AudioParameterInt> (pid (id), name, minValue, maxValue, defaultValue, attributes);
}

std::unique_ptr<juce::AudioParameterBool> boolParam (const juce::String& id, const juce::String& name,
                                                     bool defaultValue)
{
    // The return type is AudioParameterBool, but every bool parameter is built as an
    // OnOffParameter, so its value stays exactly 0 or 1.
    return std::make_unique<OnOffParameter> (pid (id), name, defaultValue);
}

juce::NormalisableRange<float> volumeRange()
{
    // Runs from -60 to +6 dB in 0.1 dB steps. A skew of 2.5 gives the upper end more of the
    // control's travel. The bottom value reads as silence through decibelsToGain.
    return { -60.0f, 6.0f, 0.1f, 2.5f };
}

std::atomic<float>* rawValue (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    // getRawParameterValue gives null for an ID that is not in the layout. The assert catches an
    // ID list and layout that are out of step in debug builds.
    auto* value = state.getRawParameterValue (id);
    jassert (value != nullptr);
    return value;
}

/** Fixed notation with five decimals, independent of the host's C locale. */
juce::String formatCurveNumber (float f)
{
    std::ostringstream out;
    // The classic locale keeps '.' as the decimal point, so getFloatValue reads the text back. For
    // example, 0.5 is written as "0.50000".
    out.imbue (std::locale::classic());
    out << std::fixed << std::setprecision (5) << (double)f;
    return out.str();
}

float readCurveNumber (const juce::String& field)
{
    const auto f = field.getFloatValue();
    // A field holding no number, or a non-finite one, reads as 0, and the point is still kept.
    return std::isfinite (f) ? f : 0.0f;
}
} // namespace

VellicorHostProcessor::VellicorHostProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, "PARAMS", createParameterLayout())
{
    // Each engine gets its slot index and a pointer to each of the processor's lane curves. An
    // edit to one curve therefore reaches every engine without copying.
    for (int i = 0; i < numSlots; ++i)
    {
        auto engine = std::make_unique<SlotEngine> (slotEngineQueueCapacity);
        engine->setSlotIndex (i);

        for (int j = 0; j < numLanes; ++j)
            engine->setLaneCurve (j, &laneCurves[(size_t)j]);

        engines.push_back (std::move (engine));
    }

    windowParam = rawValue (parameters, parameterIds::window);
    thresholdParam = rawValue (parameters, parameterIds::threshold);
    playbackOnlyParam = rawValue (parameters, parameterIds::playbackOnly);
    timingVarParam = rawValue (parameters, parameterIds::timingVar);
    masterVolParam = rawValue (parameters, parameterIds::masterVol);
    multicoreParam = rawValue (parameters, parameterIds::multicore);
    phraseOnParam = rawValue (parameters, parameterIds::phraseOn);
    phraseCcParam = rawValue (parameters, parameterIds::phraseCc);
    phraseGapParam = rawValue (parameters, parameterIds::phraseGap);
    phraseSilenceParam = rawValue (parameters, parameterIds::phraseSilence);
    phraseOctaveParam = rawValue (parameters, parameterIds::phraseOctave);
    phraseLowParam = rawValue (parameters, parameterIds::phraseLow);
    phraseVariationParam = rawValue (parameters, parameterIds::phraseVariation);
    phraseDepthCcParam = rawValue (parameters, parameterIds::phraseDepthCc);
    phraseDepthScaleParam = rawValue (parameters, parameterIds::phraseDepthScale);
    phraseRateCcParam = rawValue (parameters, parameterIds::phraseRateCc);
    phraseRateScaleParam = rawValue (parameters, parameterIds::phraseRateScale);

    for (int i = 0; i < numSlots; ++i)
        slotVolumeParams[(size_t)i] = rawValue (parameters, slotVolumeParameterId (i));

    for (int j = 0; j < numLanes; ++j)
    {
        auto& lane = laneParams[(size_t)j];
        lane.on = rawValue (parameters, laneParameterId (j, laneSuffix::on));
        lane.cc = rawValue (parameters, laneParameterId (j, laneSuffix::cc));
        lane.mode = rawValue (parameters, laneParameterId (j, laneSuffix::mode));
        lane.min = rawValue (parameters, laneParameterId (j, laneSuffix::min));
        lane.max = rawValue (parameters, laneParameterId (j, laneSuffix::max));
        lane.glide = rawValue (parameters, laneParameterId (j, laneSuffix::glide));
        lane.variation = rawValue (parameters, laneParameterId (j, laneSuffix::variation));
    }

    // Lets go of the message-thread lock that the first member took, now that every member and
    // parameter exists.
    lifecycleLock.reset();
}

VellicorHostProcessor::~VellicorHostProcessor()
{
    // Takes the lock again before any member is destroyed, so the message thread waits until
    // destruction has finished.
    lifecycleLock.emplace();
}

juce::AudioProcessorValueTreeState::ParameterLayout VellicorHostProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Follower controller parameters run from 0 to 128, with 128 shown as Off.
    const auto followerAttributes = juce::AudioParameterIntAttributes().withStringFromValueFunction (followerCcToText);
    const auto percent = juce::AudioParameterIntAttributes().withLabel ("%");

    layout.add (
        floatParam (parameterIds::window, "Window", { 0.5f, 10.0f, 0.01f, 1.0f }, 5.0f, "s"),
        floatParam (parameterIds::threshold, "Long-note threshold", { 10.0f, 5000.0f, 1.0f, 0.4f }, 500.0f, "ms"),
        boolParam (parameterIds::playbackOnly, "Playback only", true),
        boolParam (parameterIds::multicore, "Multi-core rendering", true),
        intParam (parameterIds::timingVar, "Ensemble timing", 0, 100, 0,
                  juce::AudioParameterIntAttributes().withLabel ("ms")),
        boolParam (parameterIds::phraseOn, "Phrase humanize", false),
        intParam (parameterIds::phraseCc, "Phrase CC", 0, 127, 1),
        floatParam (parameterIds::phraseGap, "Phrase note gap", { 10.0f, 1000.0f, 1.0f, 0.5f }, 100.0f, "ms"),
        floatParam (parameterIds::phraseSilence, "Phrase silence", { 100.0f, 5000.0f, 10.0f, 0.5f }, 1000.0f, "ms"),
        intParam (parameterIds::phraseOctave, "Phrase scale per octave", 0, 100, 70),
        intParam (parameterIds::phraseVariation, "Phrase variation", 0, 100, 10),
        intParam (parameterIds::phraseDepthCc, "Vibrato depth CC", 0, 128, 128, followerAttributes),
        intParam (parameterIds::phraseDepthScale, "Vibrato depth scale", 0, 200, 100, percent),
        intParam (parameterIds::phraseRateCc, "Vibrato rate CC", 0, 128, 128, followerAttributes),
        intParam (parameterIds::phraseRateScale, "Vibrato rate scale", 0, 200, 100, percent),
        intParam (parameterIds::phraseLow, "Keyswitch threshold", 0, 127, 12,
                  juce::AudioParameterIntAttributes()
                      .withStringFromValueFunction (noteNumberToText)
                      .withValueFromStringFunction (noteTextToNumber)),
        floatParam (parameterIds::masterVol, "Master volume", volumeRange(), 0.0f, "dB"));

    // Names count from 1, so slot index 0 is shown as "Slot 1 volume".
    for (int i = 0; i < numSlots; ++i)
        layout.add (floatParam (slotVolumeParameterId (i), "Slot " + juce::String (i + 1) + " volume", volumeRange(),
                                0.0f, "dB"));

    for (int j = 0; j < numLanes; ++j)
    {
        const auto name = [j] (const char* what) { return "Lane " + juce::String (j + 1) + " " + what; };

        // Only lane 1 starts switched on. Target runs 0..128, with 128 shown as pitch bend. Mode
        // is a choice whose raw value is its index: 0 is Replace, 1 is Scale.
        layout.add (boolParam (laneParameterId (j, laneSuffix::on), name ("On"), j == 0),
                    intParam (laneParameterId (j, laneSuffix::cc), name ("Target"), 0, 128, laneTargetDefaults[j],
                              juce::AudioParameterIntAttributes().withStringFromValueFunction (laneTargetToText)),
                    std::make_unique<juce::AudioParameterChoice> (pid (laneParameterId (j, laneSuffix::mode)),
                                                                  name ("Mode"),
                                                                  juce::StringArray { "Replace", "Scale" }, 0),
                    intParam (laneParameterId (j, laneSuffix::min), name ("Min"), 0, 127, 0),
                    intParam (laneParameterId (j, laneSuffix::max), name ("Max"), 0, 127, 127),
                    intParam (laneParameterId (j, laneSuffix::glide), name ("Glide"), 0, 500, 30),
                    intParam (laneParameterId (j, laneSuffix::variation), name ("Variation"), 0, 100, 25));
    }

    return layout;
}

const juce::String VellicorHostProcessor::getName() const
{
    return productName;
}

void VellicorHostProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    for (auto& engine : engines)
    {
        // The sample rate is set before reset. The settings are copied after this loop because
        // copyParametersToEngines converts the window and threshold using the first engine's rate.
        engine->setSampleRate (sampleRate);
        engine->reset();
    }

    copyParametersToEngines (windowParam->load());

    monitor.sampleRate.store (sampleRate);

    // Reserves 8192 bytes in each slot buffer up front, so ordinary blocks add events without
    // growing the buffer on the audio thread.
    for (auto& buffer : slotMidi)
        buffer.ensureSize (8192);

    rack.prepare (sampleRate, maximumExpectedSamplesPerBlock, isNonRealtime());
}

void VellicorHostProcessor::releaseResources()
{
    rack.release();
}

void VellicorHostProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto numSamples = buffer.getNumSamples();
    // The output starts silent; the rack renders into it at the end of the block.
    buffer.clear();

    // The flag counts as handed over only once the rack took it; a busy rack gets it in a later block.
    const auto offline = isNonRealtime();

    if (offline != lastNonRealtime && rack.setNonRealtime (offline))
        lastNonRealtime = offline;

    for (int i = 0; i < numSlots; ++i)
        rack.setSlotGain (i, decibelsToGain (slotVolumeParams[(size_t)i]->load()));

    rack.setMasterGain (decibelsToGain (masterVolParam->load()));
    // Bool parameters are stored as 0 or 1, so the test > 0.5 reads as "on".
    rack.setMulticore (multicoreParam->load() > 0.5f);

    const auto window = windowParam->load();
    copyParametersToEngines (window);

    auto playing = true;

    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
            playing = position->getIsPlaying();

    // Humanizing is off when the global switch disables it. It is also off when Playback only is
    // set, the transport is stopped and the pass is realtime. Offline rendering counts as playing.
    // With no play head or position, playing stays true.
    const auto active = ! globalDisabled.load() && ! (playbackOnlyParam->load() >= 0.5f && ! playing && ! offline);

    // The buffers are cleared before sendAllNotesOff, so the All Notes Off events it adds below
    // survive into this block.
    for (auto& slot : slotMidi)
        slot.clear();

    // On a switch in either direction, the engines drop their pending state and every slot gets
    // All Notes Off. This keeps notes delayed in an engine, or already sounding, from hanging.
    if (active != wasActive)
    {
        wasActive = active;

        for (auto& engine : engines)
            engine->reset();

        sendAllNotesOff();
    }

    for (int s = 0; s < numSlots; ++s)
    {
        auto& out = slotMidi[(size_t)s];

        if (! active)
        {
            // Bypass: every slot gets the whole input unchanged and undelayed.
            out.addEvents (midiMessages, 0, numSamples, 0);
            continue;
        }

        auto& engine = *engines[(size_t)s];

        // Every slot's engine sees the same full input; what each writes into out depends on its
        // own index and state.
        for (const auto event : midiMessages)
            engine.enqueue (event, out);

        // The engine then emits everything that falls due before the end of the block.
        engine.runUntil (numSamples, out);
    }

    // This is the sample clock at the block's first sample; it is advanced only after capture.
    const auto blockStart = monitor.sampleClock.load();

    if (monitor.captureEnabled.load())
    {
        MonitorCapture::ControllerFlags flags {};
        buildMonitoredControllers (flags);

        // Input values are shown at the time their delayed counterparts reach the slot.
        const auto shift = active ? std::llround ((double)window * getSampleRate()) : 0;
        // For example, a 5 s window at 48000 Hz stamps input 240000 samples later, which lines it
        // up with its output. In bypass there is no shift.
        monitor.captureInput (midiMessages, flags, blockStart + shift);
        // Only the output of the one slot the monitor selects is captured.
        monitor.captureOutput (slotMidi[(size_t)monitor.slotToCapture()], flags, blockStart);
    }

    monitor.sampleClock.fetch_add (numSamples);

    // The rack receives all slot buffers as one array, indexed by slot.
    rack.process (buffer, slotMidi.data(), getPlayHead());

    // The input has been used up, and producesMidi is false, so no MIDI goes back to the host.
    midiMessages.clear();
}

void VellicorHostProcessor::copyParametersToEngines (float window)
{
    // Every engine runs at the processor's rate and takes the same copies, so they are made once.
    const auto sampleRate = engines.front()->getSampleRate();
    EngineSettings settings;
    // A 5 s window at 44100 Hz gives 220500 samples. The floor of 1 keeps the value positive when
    // the rate is still 0 before prepareToPlay.
    settings.windowSamples = std::max<juce::int64> (1, std::llround ((double)window * sampleRate));
    // The threshold is in milliseconds: 500 ms at 48000 Hz gives 24000 samples.
    settings.thresholdSamples =
        std::max<juce::int64> (1, std::llround ((double)thresholdParam->load() * 0.001 * sampleRate));
    settings.timingVarMs = truncateToInt (timingVarParam->load());

    auto& phrase = settings.phrase;
    phrase.enabled = phraseOnParam->load() > 0.5f;
    // Each stepped value goes through truncateToInt, so a NaN reaches the engines as 0.
    phrase.controller = truncateToInt (phraseCcParam->load());
    phrase.gapMs = truncateToInt (phraseGapParam->load());
    phrase.silenceMs = truncateToInt (phraseSilenceParam->load());
    phrase.octavePercent = truncateToInt (phraseOctaveParam->load());
    phrase.lowNote = truncateToInt (phraseLowParam->load());
    phrase.variationPercent = truncateToInt (phraseVariationParam->load());
    // Follower controllers use ccParameterToInt, so the Off step reaches the engines as -1.
    phrase.depthController = ccParameterToInt (phraseDepthCcParam->load());
    phrase.depthScale = truncateToInt (phraseDepthScaleParam->load());
    phrase.rateController = ccParameterToInt (phraseRateCcParam->load());
    phrase.rateScale = truncateToInt (phraseRateScaleParam->load());

    for (size_t j = 0; j < settings.lanes.size(); ++j)
    {
        const auto& p = laneParams[j];
        auto& lane = settings.lanes[j];
        lane.enabled = p.on->load() > 0.5f;
        lane.target = truncateToInt (p.cc->load());
        // The choice index: 0 is Replace and 1 is Scale.
        lane.mode = truncateToInt (p.mode->load());
        lane.minValue = truncateToInt (p.min->load());
        lane.maxValue = truncateToInt (p.max->load());
        lane.glideMs = truncateToInt (p.glide->load());
        lane.variation = truncateToInt (p.variation->load());
    }

    // Every engine receives the same settings object, once per block.
    for (auto& engine : engines)
        engine->setSettings (settings);
}

void VellicorHostProcessor::sendAllNotesOff()
{
    // Adds one All Notes Off per MIDI channel to every slot, at sample 0.
    for (auto& slot : slotMidi)
        for (int channel = 1; channel <= midi::numChannels; ++channel)
            slot.addEvent (juce::MidiMessage::controllerEvent (channel, midi::allNotesOffController, 0), 0);
}

void VellicorHostProcessor::buildMonitoredControllers (MonitorCapture::ControllerFlags& flags) const
{
    // A lane's target is clamped to 0..pitchBendNumber before indexing, so a stray raw value
    // cannot index outside flags.
    for (const auto& lane : laneParams)
        if (lane.on->load() > 0.5f)
            flags[(size_t)juce::jlimit (0, MonitorCapture::pitchBendNumber, truncateToInt (lane.cc->load()))] = true;

    if (phraseOnParam->load() > 0.5f)
    {
        flags[(size_t)juce::jlimit (0, 127, truncateToInt (phraseCcParam->load()))] = true;

        // A follower set to 128 (Off) flags nothing; the others are clamped to 0..127.
        for (const auto* follower : { phraseDepthCcParam, phraseRateCcParam })
            if (follower->load() < 127.5f)
                flags[(size_t)juce::jlimit (0, 127, truncateToInt (follower->load()))] = true;
    }
}

juce::AudioProcessorEditor* VellicorHostProcessor::createEditor()
{
    return new VellicorHostEditor (*this);
}

juce::String VellicorHostProcessor::curveToText (const std::vector<CurvePoint>& points)
{
    juce::StringArray pieces;

    for (const auto& p : points)
        pieces.add (formatCurveNumber (p.position) + ":" + formatCurveNumber (p.value) + ":" +
                    formatCurveNumber (p.curvature));

    return pieces.joinIntoString (",");
}

std::vector<CurvePoint> VellicorHostProcessor::curveFromText (const juce::String& text)
{
    std::vector<CurvePoint> points;

    // No quote characters are given, so every comma splits. An empty text yields no points.
    for (const auto& piece : juce::StringArray::fromTokens (text, ",", ""))
    {
        const auto fields = juce::StringArray::fromTokens (piece, ":", "");

        if (fields.size() == 3)
            points.push_back (
                { readCurveNumber (fields[0]), readCurveNumber (fields[1]), readCurveNumber (fields[2]) });
    }

    return points;
}

void VellicorHostProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();

    juce::ValueTree curves ("CURVES");

    for (int j = 0; j < numLanes; ++j)
        curves.setProperty ("lane" + juce::String (j), curveToText (laneCurves[(size_t)j].getPoints()), nullptr);

    state.appendChild (curves, nullptr);

    juce::ValueTree rackTree ("RACK");
    rack.saveState (rackTree);
    state.appendChild (rackTree, nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VellicorHostProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readUntrustedXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr)
        return;

    const auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return;

    const auto curves = tree.getChildWithName ("CURVES");

    if (curves.isValid())
    {
        for (int j = 0; j < numLanes; ++j)
        {
            auto points = curveFromText (curves.getProperty ("lane" + juce::String (j)).toString());

            // Fewer than two readable points leaves that lane's curve as it was. This includes a
            // missing property, which reads as empty text.
            if (points.size() >= 2)
                laneCurves[(size_t)j].setPoints (std::move (points));
        }
    }

    const auto rackTree = tree.getChildWithName ("RACK");
    const auto hosted = tree.getChildWithName ("HOSTED");

    // RACK takes precedence over HOSTED when both are present.
    if (rackTree.isValid())
        rack.restoreState (rackTree);
    else if (hosted.isValid())
        rack.restoreInstance (0, InstrumentRack::PluginRole::instrument, hosted); // states with a single instrument

    // Every entry of these types goes, not only the first: one left in the parameter tree would be saved
    // again ahead of the fresh one and read in its place at the next load.
    auto copy = tree.createCopy();

    for (const auto* type : { "CURVES", "RACK", "HOSTED" })
        for (auto child = copy.getChildWithName (type); child.isValid(); child = copy.getChildWithName (type))
            copy.removeChild (child, nullptr);

    // The parameters are replaced last, from a tree that now holds parameter data only.
    parameters.replaceState (copy);
}

bool VellicorHostProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Only a stereo main output is accepted, matching the single bus the constructor declares.
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

} // namespace vellicor

// The framework's VST3 client creates the processor through this.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new vellicor::VellicorHostProcessor();
}
