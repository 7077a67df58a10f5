/*
 * The GU-16 rhythm unit's face: three knobs and six selectors bound to rhythm parameters, Start
 * and Stop buttons that push rhythm commands through the studio link, and a Write lamp and a Beat
 * lamp. paintFace draws what never changes (case, header, knob titles, legends), while paintOver
 * draws only the two lamps from flags that tick keeps. tick reads the shown step and the mode
 * parameter, and repaints just the lamps' column when either lamp changes.
 */
#include "Gu16.h"

#include "FaceParts.h"

namespace Units
{
namespace
{
// Bounds are in the unit's own coordinates; the tempo knob is larger than the other two.
const KnobPlace knobs[] = {
    { Studio::rhythmIds[Studio::RhythmParam::tempo], "Tempo", { 26, 66, 52, 52 } },
    { Studio::rhythmIds[Studio::RhythmParam::tone], "Tone", { 32, 146, 40, 40 } },
    { Studio::rhythmIds[Studio::RhythmParam::volume], "Volume", { 32, 214, 40, 40 } },
};

// Both lamps sit at x 30 inside lampColumn (x 16 to 40, y 300 to 350), which their 4-unit radius
// leaves room in.
constexpr juce::Point<float> writeLamp { 30.0f, 313.0f };
constexpr juce::Point<float> beatLamp { 30.0f, 337.0f };
constexpr juce::Point<float> powerLamp { 452.0f, 28.0f };
constexpr float lampRadius = 4.0f;
// Only the lamps change between face renders; a tick repaints no more than their column.
const juce::Rectangle<int> lampColumn { 16, 300, 24, 50 };

// For the small instruction lines; the connector line among them stays red.
constexpr juce::uint32 hintGrey = 0xff9b9a96;

// Shadow, brushed metal, a radial sheen from the upper left quarter, then the top highlight and
// outline, all with a 12-unit corner.
void drawCase (juce::Graphics& g, float w, float h)
{
    constexpr float corner = 12.0f;
    Hardware::drawShadow (g, { 0.0f, 0.0f, w, h }, corner, 16.0f);
    Hardware::fillBrushed (g, { 0.0f, 0.0f, w, h }, juce::Colour (0xff3b3c40), juce::Colour (0xff1b1c1e), false,
                           corner);

    const auto sheen = juce::Colours::white.withAlpha ((juce::uint8) 0x1a);
    g.setGradientFill (juce::ColourGradient (sheen, 0.25f * w, 0.0f, sheen.withAlpha ((juce::uint8) 0), 0.6f * w,
                                             0.55f * h, true));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);

    drawCaseEdge (g, { w, h }, corner, juce::Colours::white.withAlpha ((juce::uint8) 0x29), juce::Colour (0xb2000000));
}

void drawHeader (juce::Graphics& g, float w)
{
    const auto red = Hardware::colours::red;
    drawUnitName (g, "GU-16", { 20.0f, 12.0f, 100.0f, 30.0f }, Hardware::italicLabelFont (26.0f, true),
                  juce::Colour (0xffd9d8d4), juce::Justification::centredLeft);
    drawLegend (g, "Rhythm memory  \xc2\xb7  8 patterns", { 116.0f, 20.0f, 220.0f, 16.0f }, 9.5f, red,
                juce::Justification::centredLeft);
    drawLegend (g, "Power", { 380.0f, 20.0f, 60.0f, 16.0f }, 9.0f, red, juce::Justification::centredRight);
    Hardware::drawLed (g, powerLamp, true, Hardware::colours::ledRed, lampRadius);

    // A red rule with a dark line under it, 18 units in from each side, under the header.
    g.setColour (juce::Colour (0xffb8352a));
    g.fillRect (18.0f, 50.0f, w - 36.0f, 2.0f);
    g.setColour (juce::Colour (0x99000000));
    g.fillRect (18.0f, 52.0f, w - 36.0f, 1.0f);
}

void drawKeyAndLampLegends (juce::Graphics& g)
{
    const auto red = Hardware::colours::red;
    drawLegend (g, "Write", { 40.0f, 306.0f, 50.0f, 14.0f }, 9.0f, red, juce::Justification::centredLeft);
    drawLegend (g, "Beat", { 40.0f, 330.0f, 50.0f, 14.0f }, 9.0f, red, juce::Justification::centredLeft);
    drawLegend (g, "Start \xc2\xb7 hit", { 102.0f, 358.0f, 100.0f, 14.0f }, 9.0f, red, juce::Justification::centred);
    drawLegend (g, "Stop \xc2\xb7 rest", { 214.0f, 358.0f, 100.0f, 14.0f }, 9.0f, red, juce::Justification::centred);

    const auto right = juce::Justification::centredRight;
    const auto grey = juce::Colour (hintGrey);
    drawLegend (g, "Write: pick an instrument,", { 318.0f, 306.0f, 140.0f, 12.0f }, 7.5f, grey, right);
    drawLegend (g, "Start = hit, Stop = rest", { 318.0f, 320.0f, 140.0f, 12.0f }, 7.5f, grey, right);
    drawLegend (g, "Output \xc2\xb7 Phones \xc2\xb7 DC 9V", { 318.0f, 344.0f, 140.0f, 12.0f }, 7.5f, red, right);
}
} // namespace

// The mode parameter must exist: its raw value is bound by reference here and read on every tick.
Gu16::Gu16 (Studio::DeskLink& studio, juce::Component& desk)
    : patternDial (studio.parameters, Studio::rhythmIds[Studio::RhythmParam::pattern], "Rhythm",
                   juce::String::fromUTF8 ("7 \xc2\xb7 8 are 12 steps")),
      modeSwitch (studio.parameters, Studio::rhythmIds[Studio::RhythmParam::mode], "Mode", {}),
      variationSwitch (studio.parameters, Studio::rhythmIds[Studio::RhythmParam::variation], "Variation", {}),
      fillInSwitch (studio.parameters, Studio::rhythmIds[Studio::RhythmParam::fillIn], "Fill-in", {}),
      // The panel has room for short names only; the parameter's choice texts are the kits' full names.
      kitSwitch (studio.parameters, Studio::rhythmIds[Studio::RhythmParam::kit], "Sound",
                 { "Rubber", "Pocket", "Disco", "Studio" }),
      instrumentSwitch (studio.parameters, Studio::rhythmIds[Studio::RhythmParam::instrument], "Instrument",
                        { "Kick", "Snare", "Hat 1", "Hat 2", "Cym" }),
      link (studio),
      modeValue (*studio.parameters.getRawParameterValue (Studio::rhythmIds[Studio::RhythmParam::mode]))
{
    // Each knob gets its bounds from the table, in the table's order.
    for (const auto& place : knobs)
        addControl (makeKnob (link.parameters, place, desk), place.bounds);

    for (auto* c : std::initializer_list<juce::Component*> { &patternDial, &modeSwitch, &variationSwitch, &fillInSwitch,
                                                             &kitSwitch, &instrumentSwitch })
        addAndMakeVisible (c);

    startButton.getProperties().set ("style", "start");
    stopButton.getProperties().set ("style", "stop");
    // The titles name each button's second role, in Write mode.
    startButton.setTitle ("Start: in Write, a hit");
    stopButton.setTitle ("Stop: in Write, a rest");
    startButton.onClick = [this] { rhythmStartClicked(); };
    stopButton.onClick = [this] { rhythmStopClicked(); };
    addAndMakeVisible (startButton);
    addAndMakeVisible (stopButton);
}

void Gu16::resized()
{
    Unit::resized(); // a new size needs a new face
    patternDial.setBounds (102, 58, 170, 176);
    instrumentSwitch.setBounds (100, 244, 176, 46);
    modeSwitch.setBounds (292, 64, 160, 46);
    variationSwitch.setBounds (292, 122, 160, 46);
    fillInSwitch.setBounds (292, 180, 160, 46);
    kitSwitch.setBounds (292, 244, 160, 46);
    startButton.setBounds (102, 300, 100, 58);
    stopButton.setBounds (214, 300, 100, 58);
}

// The click only queues a command on the link; the rhythm acts on it there.
void Gu16::rhythmStartClicked()
{
    link.pushRhythmCommand (Studio::RhythmCommand::Start);
}

void Gu16::rhythmStopClicked()
{
    link.pushRhythmCommand (Studio::RhythmCommand::Stop);
}

void Gu16::tick()
{
    // -1 while stopped.
    const int step = link.displayStep();
    // A mode value of 0.5 or more counts as Write; a relaxed load does, as the value only lights a
    // lamp.
    const bool write = modeValue.load (std::memory_order_relaxed) >= 0.5f;
    // The Beat lamp marks the first step of every four; -1 (stopped) leaves it dark.
    const bool beat = step >= 0 && step % 4 == 0;
    // Nothing changed, so no repaint: with steps 0 to 15, the Beat lamp repaints only at steps 0,
    // 1, 4, 5, 8, 9, 12 and 13.
    if (write == writeLedOn && beat == beatLedOn)
        return;

    writeLedOn = write;
    beatLedOn = beat;
    // The intersection keeps the repaint inside the unit if it is smaller than the column.
    repaint (lampColumn.getIntersection (getLocalBounds()));
}

void Gu16::paintFace (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    drawCase (g, w, h);
    drawHeader (g, w);
    drawKnobTitles (g, controls, Hardware::colours::red);
    drawKeyAndLampLegends (g);
}

void Gu16::paintOver (juce::Graphics& g)
{
    // Drawn from the flags tick last set, so a lamp changes without the face being drawn again.
    Hardware::drawLed (g, writeLamp, writeLedOn, Hardware::colours::ledRed, lampRadius);
    Hardware::drawLed (g, beatLamp, beatLedOn, Hardware::colours::ledRed, lampRadius);
}
} // namespace Units
