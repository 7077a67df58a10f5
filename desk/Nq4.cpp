/*
 * Assembles the NQ-4 tape deck face. The constructor creates the displays, keys, strips and the
 * service panel at fixed coordinates on the face, and ties every control to a DeskLink parameter
 * or tape command. tick() polls DeskLink and repaints only the displays whose values moved, or the
 * cached face when something on it changed. Clearing `face` through renderFaceAgain is how the
 * face image is rebuilt after a resize, a name change, a source change or a pen opening or
 * closing. The hatch and its Close button share one open state that shows or hides the Inspection
 * panel.
 */
#include "Nq4.h"

namespace Units
{
namespace
{
// Where the children sit on the 620 x 590 face.
const juce::Rectangle<int> cassetteBounds { 18, 46, 330, 162 };
const juce::Rectangle<int> counterBounds { 364, 48, 78, 36 };
const juce::Rectangle<int> resetCounterBounds { 452, 50, 24, 24 };
const juce::Rectangle<int> returnToZeroBounds { 486, 46, 50, 32 };
const juce::Rectangle<float> recLedBounds { 552.0f, 58.0f, 10.0f, 10.0f };
const juce::Rectangle<int> hatchBounds { 364, 164, 236, 44 };
const juce::Rectangle<int> nrSwitchBounds { 432, 220, 64, 56 };
const juce::Rectangle<int> inspectionBounds { 14, 286, 592, 292 };

// Four meters, k 0 to 3, sit at x 364, 424, 484 and 544, and the last one ends at 600.
juce::Rectangle<int> meterBounds (int k) { return { 364 + 60 * k, 102, 56, 48 }; }
// Six transport keys, j 0 to 5, run from x 18 to 420 in one row under the cassette window.
juce::Rectangle<int> transportKeyBounds (int j) { return { 18 + 68 * j, 222, 62, 50 }; }
// Strips start at x 18, 136, 254 and 372, each 118 wide, so the last ends at 490, where the master
// section begins.
juce::Rectangle<int> stripArea (int track) { return { 18 + 118 * track, 288, 118, 292 }; }

// The five knobs of a strip, two to a row: trim and pan, high and low, send.
struct StripKnob
{
    Studio::TrackControl control;
    const char* title;
};
constexpr std::array<StripKnob, 5> stripKnobs { { { Studio::TrackControl::Trim, "Trim" },
                                                  { Studio::TrackControl::Pan, "Pan" },
                                                  { Studio::TrackControl::High, "High" },
                                                  { Studio::TrackControl::Low, "Low" },
                                                  { Studio::TrackControl::Send, "Send" } } };

// The knobs form two columns and three rows: k % 2 picks the column and k / 2 the row. Example:
// track 1, Low (k 3) lands at x 178, y 414, and Send (k 4) sits alone in the third row at y 466.
juce::Rectangle<int> stripKnobBounds (int track, int k)
{
    return { 118 * track + 24 + 36 * (k % 2), 362 + 52 * (k / 2), 30, 30 };
}

// The service trimmers, in the order they stand on the board.
struct Trimmer
{
    const char* paramId;
    const char* title;
};
// Each trimmer becomes one knob on the Inspection board, laid out left to right in this order.
constexpr std::array<Trimmer, 7> trimmers { { { Studio::tapeIds[Studio::TapeParam::wow], "VR1 Wow" },
                                              { Studio::tapeIds[Studio::TapeParam::flutter], "VR2 Flutter" },
                                              { Studio::tapeIds[Studio::TapeParam::hiss], "VR3 Hiss" },
                                              { Studio::tapeIds[Studio::TapeParam::saturation], "VR4 Sat." },
                                              { Studio::tapeIds[Studio::TapeParam::wear], "VR5 Wear" },
                                              { Studio::tapeIds[Studio::TapeParam::crosstalk], "VR6 X-talk" },
                                              { Studio::tapeIds[Studio::TapeParam::dropouts], "VR7 Drop" } } };

// These four options line up index by index with plateSources in plateText, so a track whose
// source is "Off" shows a blank plate.
const juce::StringArray sourceOptions { "Off", "Q580", "Drm", "Bnc" };
const juce::Identifier styleKey { "style" };
// Plates fill y 548 to 570, inside the strips' area, which runs from 288 to 580.
constexpr int plateTop = 548, plateHeight = 22;
} // namespace

// The panel owns each trimmer's control in `knobs`, but only the sliders become its children, and
// the titles are painted by Inspection::paint.
Nq4::Inspection::Inspection (Studio::DeskLink& studio, juce::Component& desk)
{
    for (const auto& t : trimmers)
    {
        knobs.push_back (Hardware::makeControl (studio.parameters, t.paramId, t.title,
                                                juce::Slider::RotaryVerticalDrag, "cream", desk));
        addAndMakeVisible (knobs.back()->slider);
    }
    closeButton.getProperties().set (styleKey, "flat");
    addAndMakeVisible (closeButton);
}

// With the 592 × 292 bounds, each of the seven columns is 564 / 7 = 80 wide (4 px are left over).
// Each knob is 44 × 44, centred in its column and raised 20 px so that the title painted below it
// fits. The 60 px at the top are kept for the painted heading and hint.
void Nq4::Inspection::resized()
{
    auto r = getLocalBounds().reduced (14);
    r.removeFromTop (60);
    auto buttonRow = r.removeFromBottom (26);
    closeButton.setBounds (buttonRow.removeFromRight (110));

    const int columnWidth = r.getWidth() / (int) knobs.size();
    for (auto& knob : knobs)
    {
        const auto column = r.removeFromLeft (columnWidth);
        knob->slider.setBounds (column.getX() + (column.getWidth() - 44) / 2,
                                column.getY() + (column.getHeight() - 44) / 2 - 20, 44, 44);
    }
}

void Nq4::Hatch::mouseUp (const juce::MouseEvent&)
{
    // The callback fires on the button's release, and an empty callback is simply skipped.
    if (onClick)
        onClick();
}

float Nq4::VuMeter::level() const
{
    return link.meterLevel (track);
}

// Controls are added in a fixed order that drawKnobTitles counts on: pitch first (index 0), then
// each strip's five knobs and fader (indices 1 to 24), then monitor, the two live sends, and
// master last.
Nq4::Nq4 (Studio::DeskLink& studio, juce::Component& desk)
    : link (studio), cassette (studio), counter (studio), inspection (studio, desk)
{
    // The moving displays paint their whole bounds, so nothing beneath them is painted again.
    cassette.setOpaque (true);
    counter.setOpaque (true);
    addAndMakeVisible (cassette);
    addAndMakeVisible (counter);
    for (int t = 0; t < 4; ++t)
    {
        meters.push_back (std::make_unique<VuMeter> (link, t));
        meters.back()->setOpaque (true);
        addAndMakeVisible (*meters.back());
    }
    // The hatch only reports the click, and hatchClicked decides between open and shut.
    hatch.onClick = [this] { hatchClicked(); };
    addAndMakeVisible (hatch);

    buildKeys();
    addKnob (Studio::tapeIds[Studio::TapeParam::pitch], "Pitch", { 506, 222, 34, 34 }, desk);
    for (int t = 0; t < 4; ++t)
        buildStrip (t, desk);
    addKnob (Studio::tapeIds[Studio::TapeParam::monitor], "Monitor", { 498, 322, 32, 32 }, desk);
    addKnob (Studio::tapeIds[Studio::TapeParam::liveQ580Send], "Q580 send", { 498, 376, 32, 32 }, desk);
    addKnob (Studio::tapeIds[Studio::TapeParam::liveDrumSend], "Drum send", { 498, 430, 32, 32 }, desk);
    addFader (Studio::tapeIds[Studio::TapeParam::master], "Master", "master", { 554, 318, 40, 218 }, desk);

    inspection.closeButton.onClick = [this] { closeClicked(); };
    // The panel starts hidden because it is added with addChildComponent, and only the hatch can
    // show it.
    addChildComponent (inspection);

    // The pen calls back on a commit only; the plate it covered must come back after Escape too.
    pen.onClose = [this] (bool) { renderFaceAgain(); };
}

void Nq4::buildKeys()
{
    struct Key
    {
        juce::TextButton* button;
        Studio::TapeCommand command;
    };
    const std::array<Key, 8> keys { {
        { &recButton, Studio::TapeCommand::Record },
        { &playButton, Studio::TapeCommand::Play },
        { &rewButton, Studio::TapeCommand::Rewind },
        { &ffwButton, Studio::TapeCommand::FastForward },
        { &stopButton, Studio::TapeCommand::Stop },
        { &pauseButton, Studio::TapeCommand::Pause },
        { &resetCounterButton, Studio::TapeCommand::ResetCounter },
        { &returnToZeroButton, Studio::TapeCommand::ReturnToZero },
    } };
    // The keys keep no state: their lamps follow the published transport in tick().
    for (const auto& key : keys)
    {
        // The command is captured by value, so each key keeps pushing its own command after this
        // local array is gone.
        key.button->onClick = [this, command = key.command] { link.pushTapeCommand (command); };
        addAndMakeVisible (*key.button);
    }

    // Among the transport keys only Stop has no lamp, since lightKeys never sets its toggle state.
    recButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffc62a1c));
    resetCounterButton.getProperties().set (styleKey, "round");
    resetCounterButton.setTitle ("Reset the counter");
    returnToZeroButton.setTitle ("Return to zero");

    nrSwitch.getProperties().set (styleKey, "switch");
    // The attachment keeps the switch and the nr parameter in step in both directions.
    nrAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        link.parameters, Studio::tapeIds[Studio::TapeParam::nr], nrSwitch);
    addAndMakeVisible (nrSwitch);
}

void Nq4::buildStrip (int track, juce::Component& desk)
{
    // The strip's area is set here, before any resize, because plateArea and resized both read it.
    auto& strip = strips[(size_t) track];
    strip.source = std::make_unique<Hardware::Segmented> (
        link.parameters, Studio::trackId (track, Studio::TrackControl::Input), sourceOptions);
    // An unnamed track's plate shows its source, and the plates live in the cached face.
    strip.source->onChange = [this] { renderFaceAgain(); };
    addAndMakeVisible (*strip.source);

    strip.armAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        link.parameters, Studio::trackId (track, Studio::TrackControl::Arm), strip.arm);
    addAndMakeVisible (strip.arm);
    strip.area = stripArea (track);

    for (int k = 0; k < (int) stripKnobs.size(); ++k)
        addKnob (Studio::trackId (track, stripKnobs[(size_t) k].control), stripKnobs[(size_t) k].title,
                 stripKnobBounds (track, k), desk);
    // The level fader sits at x 96 in from the strip's start, beside the two knob columns, and its
    // title is never drawn.
    addFader (Studio::trackId (track, Studio::TrackControl::Level), "Level", "fader",
              { 118 * track + 96, 368, 34, 168 }, desk);
}

void Nq4::addKnob (const juce::String& paramId, const juce::String& title, juce::Rectangle<int> bounds,
                   juce::Component& desk)
{
    addControl (Hardware::makeControl (link.parameters, paramId, title, juce::Slider::RotaryVerticalDrag, "silver", desk),
                bounds);
}

void Nq4::addFader (const juce::String& paramId, const juce::String& title, const juce::String& style,
                    juce::Rectangle<int> bounds, juce::Component& desk)
{
    addControl (Hardware::makeControl (link.parameters, paramId, title, juce::Slider::LinearVertical, style, desk),
                bounds);
}

// Emptying the cached face makes it get drawn again at the new size. The children keep fixed
// coordinates and are not scaled to the bounds.
void Nq4::resized()
{
    face = {};
    cassette.setBounds (cassetteBounds);
    counter.setBounds (counterBounds);
    resetCounterButton.setBounds (resetCounterBounds);
    returnToZeroButton.setBounds (returnToZeroBounds);
    recLed = recLedBounds;
    for (int k = 0; k < (int) meters.size(); ++k)
        meters[(size_t) k]->setBounds (meterBounds (k));
    hatch.setBounds (hatchBounds);

    // Reset and Rtn to 0 are placed beside the counter above, so only these six keys share the
    // row.
    const std::array<juce::TextButton*, 6> transport { &recButton, &playButton, &rewButton,
                                                       &ffwButton, &stopButton, &pauseButton };
    for (int j = 0; j < (int) transport.size(); ++j)
        transport[(size_t) j]->setBounds (transportKeyBounds (j));
    nrSwitch.setBounds (nrSwitchBounds);

    for (auto& strip : strips)
    {
        // Each source selector is inset 4 px from the strip's sides, and the arm toggle sits under
        // it.
        strip.source->setBounds (strip.area.getX() + 4, 312, strip.area.getWidth() - 8, 20);
        strip.arm.setBounds (strip.area.getX() + 34, 338, 54, 16);
    }
    inspection.setBounds (inspectionBounds);
}

juce::Rectangle<float> Nq4::plateArea (int track) const
{
    // Example: track 0's area starts at x 18 and is 118 wide, so its plate is x 28, width 98, y
    // 548, height 22.
    const auto a = strips[(size_t) track].area.toFloat();
    return { a.getX() + 10.0f, (float) plateTop, a.getWidth() - 20.0f, (float) plateHeight };
}

juce::String Nq4::plateText (int track) const
{
    // The selection is clamped to 0 to 3 before indexing, so any out-of-range value reads as one
    // of these four entries.
    static const std::array<const char*, 4> plateSources { "", "Q580", "Drums", "Bounce" };
    const auto name = link.trackName (track);
    // A non-empty track name always wins over the source.
    if (name.isNotEmpty())
        return name;
    return plateSources[(size_t) juce::jlimit (0, 3, strips[(size_t) track].source->selected)];
}

void Nq4::mouseDown (const juce::MouseEvent& e)
{
    // The point is taken in this component's coordinates, which are the ones plateArea uses.
    const auto p = e.getEventRelativeTo (this).position;
    // The first plate containing the point opens, and clicks anywhere else do nothing.
    for (int t = 0; t < (int) strips.size(); ++t)
        if (plateArea (t).contains (p))
        {
            openPlate (t);
            return;
        }
}

void Nq4::openPlate (int track)
{
    // The pen starts with the current name, and its callback stores the committed text as the
    // track's name.
    pen.write (*this, plateArea (track).toNearestInt(), link.trackName (track), 16.0f, juce::Justification::centred,
               [this, track] (const juce::String& text) { link.setTrackName (track, text); });
    // The plate under the pen is drawn without its name while the user writes.
    renderFaceAgain();
}

void Nq4::renderFaceAgain()
{
    face = {};
    repaint();
}

void Nq4::hatchClicked()
{
    // Open or shut is taken from the panel's visibility, and hatch.open only follows it for the
    // hatch's own painting.
    const bool open = ! inspection.isVisible();
    hatch.open = open;
    hatch.repaint();
    inspection.setVisible (open);
    // The panel overlaps the strips, so it is raised above its siblings, and toFront(false) does
    // this without taking keyboard focus.
    if (open)
        inspection.toFront (false);
}

void Nq4::closeClicked()
{
    hatch.open = false;
    hatch.repaint();
    inspection.setVisible (false);
}

bool Nq4::recordLedLit() const
{
    // A paused recording turns the lamp off.
    return link.displayTransport() == Studio::TransportState::Recording
           && ! link.displayPaused();
}

void Nq4::tick()
{
    // Names are compared one by one: joined into one text, different sets could read the same.
    bool namesChanged = false;
    for (int t = 0; t < (int) shownNames.size(); ++t)
    {
        const auto name = link.trackName (t);
        if (name != shownNames[(size_t) t])
        {
            shownNames[(size_t) t] = name;
            namesChanged = true;
        }
    }
    if (namesChanged)
        renderFaceAgain();

    // The counter repaints only when the reading differs from what it last drew by more than 4 ms,
    // and the meters when the level differs by more than 0.0005.
    if (std::abs (link.counterSeconds() - counter.shownCount) > 0.004)
        counter.repaint();

    for (auto& meter : meters)
        if (std::abs (meter->level() - meter->shownLevel) > 0.0005f)
            meter->repaint();

    if (cassette.changed())
        cassette.repaint();

    const bool lit = recordLedLit();
    if (lit != recLedOn)
    {
        recLedOn = lit;
        // The 10 px LED is repainted with 8 px extra on each side, so the edges of the lamp
        // drawing are included too.
        repaint (recLed.expanded (8.0f).toNearestInt());
    }
    // The lamps are set on every tick.
    lightKeys();
}

void Nq4::lightKeys()
{
    using State = Studio::TransportState;
    const auto state = link.displayTransport();
    // dontSendNotification updates the lamp without calling the key's onClick, so no tape command
    // is pushed again.
    recButton.setToggleState (state == State::Recording, juce::dontSendNotification);
    // Play stays lit while recording, as recording implies the tape runs.
    playButton.setToggleState (state == State::Playing || state == State::Recording, juce::dontSendNotification);
    rewButton.setToggleState (state == State::Rewinding, juce::dontSendNotification);
    ffwButton.setToggleState (state == State::FastForwarding, juce::dontSendNotification);
    pauseButton.setToggleState (link.displayPaused(), juce::dontSendNotification);
}
} // namespace Units
