/*
 * A front panel that edits the synthesizer's parameters: two travelers, six sliders, two detented
 * knobs and eight tab levers, placed by the fixed rectangles in Q580Panel and tied to parameter
 * rows through controlList. Mouse and wheel handlers find the control with controlAt and write
 * through set, which clamps the value, pushes the other traveler when the lugs are on, starts the
 * timer and calls onControl. A drag's change gesture opens in mouseDown and closes in mouseUp;
 * writes that stand alone get their own gesture through inGesture. The timer reads the parameters'
 * raw values, repaints only what changed, steps the levers' animation and stops once nothing
 * moves.
 */
#include "Q580Panel.h"

#include "processor/Params.h"
#include "synth/Q580Curves.h"

#include <cmath>

namespace Q580Panel
{
// The rectangles are in the panel's own units, within the 1400 × 170 size the constructor sets.
const std::array<juce::Rectangle<int>, 2> travelerTracks { { { 42, 54, 189, 12 }, { 42, 107, 189, 12 } } };
// Only each cap's size and vertical position matter: capArea re-centres the cap on its value's
// position.
const std::array<juce::Rectangle<int>, 2> travelerCaps { { { 112, 31, 50, 54 }, { 112, 84, 50, 54 } } };

// Slots 0 and 1 serve rows 2 and 3, and slots 2 to 5 serve rows 14 to 17, as controlList assigns
// them.
const std::array<juce::Rectangle<int>, 6> sliderTracks { {
    { 254, 57, 52, 74 },
    { 312, 57, 52, 74 },
    { 1086, 47, 52, 74 },
    { 1151, 48, 52, 74 },
    { 1215, 48, 52, 74 },
    { 1281, 51, 52, 74 },
} };

// Every cap sits 3 units right of its track's left edge, so it is centred on the track's slot.
const std::array<juce::Rectangle<int>, 6> sliderCaps { {
    { 257, 103, 46, 28 },
    { 315, 103, 46, 28 },
    { 1089, 93, 46, 28 },
    { 1154, 93, 46, 28 },
    { 1218, 93, 46, 28 },
    { 1284, 94, 46, 28 },
} };

// knobCentre puts each knob's pivot 34.5 units right of and 61.5 units below its area's top-left
// corner.
const std::array<juce::Rectangle<int>, 2> knobs { { { 414, 35, 74, 100 }, { 559, 38, 74, 100 } } };

const std::array<juce::Rectangle<int>, 8> tabs { {
    { 686, 41, 28, 74 },
    { 737, 41, 28, 74 },
    { 784, 41, 28, 74 },
    { 833, 41, 28, 74 },
    { 879, 41, 28, 74 },
    { 930, 41, 28, 74 },
    { 979, 41, 28, 74 },
    { 1023, 41, 28, 74 },
} };

juce::Point<float> knobCentre (int slot)
{
    const auto& k = knobs[(size_t) slot];
    return { (float) k.getX() + 34.5f, (float) k.getY() + 61.5f };
}

float detentAngle (int step)
{
    // Detents are 55° apart, starting at -110°: step 2 points straight up and step 4 at 110°.
    return juce::degreesToRadians (55.0f * (float) step - 110.0f);
}

juce::Point<float> detentPoint (int slot, int step, float distance)
{
    // The same angle as detentAngle, worked in double; the point lies `distance` out from the
    // knob's centre along it, as pointAt would place it.
    const double a = juce::degreesToRadians (55.0 * step - 110.0);
    return knobCentre (slot) + juce::Point<float> ((float) (distance * std::sin (a)), (float) (-distance * std::cos (a)));
}
} // namespace Q580Panel

namespace
{
using Kind = Q580PanelComponent::Kind;
using namespace Q580Panel;

// One control per row of the synthesizer's parameter table, in row order.
const Q580PanelComponent::Control controlList[] = {
    { 0, Kind::Traveler, 0 }, { 1, Kind::Traveler, 1 }, { 2, Kind::Slider, 0 },  { 3, Kind::Slider, 1 },
    { 4, Kind::Knob, 0 },     { 5, Kind::Knob, 1 },     { 6, Kind::Tab, 0 },     { 7, Kind::Tab, 1 },
    { 8, Kind::Tab, 2 },      { 9, Kind::Tab, 3 },      { 10, Kind::Tab, 4 },    { 11, Kind::Tab, 5 },
    { 12, Kind::Tab, 6 },     { 13, Kind::Tab, 7 },     { 14, Kind::Slider, 2 }, { 15, Kind::Slider, 3 },
    { 16, Kind::Slider, 4 },  { 17, Kind::Slider, 5 },
};

constexpr int upperRow = Studio::Q580Row::upper;
constexpr int lowerRow = Studio::Q580Row::lower;
constexpr int scaleRow = Studio::Q580Row::scale;
constexpr int modeRow = Studio::Q580Row::mode;
constexpr int firstTabRow = Studio::Q580Row::expand;
constexpr int scaleSlot = 0;
constexpr int modeSlot = 1;
constexpr int squareDetent = 2;     // Mode's "III Square": a second click there toggles the pulse
constexpr float travelerInset = 10.0f; // the cap centre stops this far inside each end of its track
constexpr float sliderInset = 14.0f;
constexpr float detentRadius = 16.0f;
constexpr float knobPixelsPerStep = 18.0f;

// Indexes the parameter table by row; callers pass rows from controlList or the Q580Row constants.
const Studio::SynthParam& synthParam (int row) { return Studio::q580Params[(size_t) row]; }

// Vertical travel of a slider's cap centre: bottom (minimum) and top (maximum).
float sliderBottom (int slot) { return (float) sliderTracks[(size_t) slot].getBottom() - sliderInset; }
// Example: slot 0's track spans 57 to 131, so its cap centre travels from 117 at the minimum up to
// 71 at the maximum.
float sliderTop (int slot) { return (float) sliderTracks[(size_t) slot].getY() + sliderInset; }

float travelerLeft (int slot) { return (float) travelerTracks[(size_t) slot].getX() + travelerInset; }
// Example: a track at x 42 and 189 wide gives a travel from 52 to 221, a span of 169.
float travelerSpan (int slot) { return (float) travelerTracks[(size_t) slot].getWidth() - 2.0f * travelerInset; }

// Where along its travel (0 bottom or left, 1 top or right) a cap centred on p stands; not limited.
float travelPosition (const Q580PanelComponent::Control& c, juce::Point<float> p)
{
    if (c.kind == Kind::Traveler)
        return (p.x - travelerLeft (c.slot)) / travelerSpan (c.slot);
    // Measured from the bottom, since y grows downward and the bottom is the minimum.
    return (sliderBottom (c.slot) - p.y) / (sliderBottom (c.slot) - sliderTop (c.slot));
}

// A write that stands alone (double click, wheel, a parameter set on the side) gets a gesture of its own.
void inGesture (juce::RangedAudioParameter* p, const std::function<void()>& write)
{
    // A null parameter still gets its write; only the gesture calls are skipped.
    if (p != nullptr)
        p->beginChangeGesture();
    write();
    if (p != nullptr)
        p->endChangeGesture();
}

// A parameter written by the panel on the side (the pushed traveler, the pulse, the lugs).
void writeInGesture (juce::RangedAudioParameter* p, float normalisedValue)
{
    // The lambda calls through p, so callers check it for null first, as each caller here does.
    inGesture (p, [p, normalisedValue] { p->setValueNotifyingHost (normalisedValue); });
}
} // namespace

Q580PanelComponent::Q580PanelComponent (juce::AudioProcessorValueTreeState& params)
    : parameters (params)
{
    // One control per row, in row order; later code relies on this when it indexes controls by
    // row.
    controls.assign (std::begin (controlList), std::end (controlList));
    for (size_t row = 0; row < raw.size(); ++row)
    {
        raw[row] = parameters.getRawParameterValue (Studio::q580Params[row].id);
        // lastValues starts at the current values, so the first poll finds nothing changed.
        lastValues[row] = raw[row]->load();
    }
    travelerLugs = parameters.getRawParameterValue (Studio::Q580Id::travelerLugs);
    squarePulse = parameters.getRawParameterValue (Studio::Q580Id::squarePulse);
    lastTravelerLugs = lugsOn();
    lastSquarePulse = pulseOn();
    // Each lever starts at rest at its value's end, so nothing animates when the panel opens.
    for (size_t i = 0; i < tabPositions.size(); ++i)
        tabPositions[i] = tabTarget ((int) i);

    setSize (1400, 170);
    setOpaque (true);
    // No timer yet: nothing moves until a value changes.
}

Q580PanelComponent::~Q580PanelComponent()
{
    stopTimer();
}

//==============================================================================
const Q580PanelComponent::Control* Q580PanelComponent::controlOf (int row) const
{
    // A row without a control, such as the -1 from controlAt, gives null.
    for (const auto& c : controls)
        if (c.row == row)
            return &c;
    return nullptr;
}

juce::RangedAudioParameter* Q580PanelComponent::parameter (int row) const
{
    return parameters.getParameter (synthParam (row).id);
}

float Q580PanelComponent::value (int row) const { return raw[(size_t) row]->load(); }
// Both switches are read as on above half their raw value.
bool Q580PanelComponent::lugsOn() const { return travelerLugs->load() > 0.5f; }
bool Q580PanelComponent::pulseOn() const { return squarePulse->load() > 0.5f; }

float Q580PanelComponent::normalised (const Control& c) const
{
    const auto& s = synthParam (c.row);
    // Example: 5 on a 0..10 range gives 0.5; values outside the range are held to 0..1.
    return juce::jlimit (0.0f, 1.0f, (value (c.row) - s.minValue) / (s.maxValue - s.minValue));
}

float Q580PanelComponent::travelValue (const Control& c, float n) const
{
    const auto& s = synthParam (c.row);
    // The inverse of normalised, clamped, so a drag past a track's end stops at the minimum or
    // maximum.
    return s.minValue + (s.maxValue - s.minValue) * juce::jlimit (0.0f, 1.0f, n);
}

juce::Point<float> Q580PanelComponent::capCentre (const Control& c) const
{
    const float n = normalised (c);
    // Travelers move along x at their cap row's centre y; sliders move along y at their cap's
    // centre x.
    if (c.kind == Kind::Traveler)
        return { travelerLeft (c.slot) + travelerSpan (c.slot) * n,
                 travelerCaps[(size_t) c.slot].toFloat().getCentreY() };
    return { sliderCaps[(size_t) c.slot].toFloat().getCentreX(),
             sliderBottom (c.slot) - (sliderBottom (c.slot) - sliderTop (c.slot)) * n };
}

juce::Rectangle<float> Q580PanelComponent::capArea (const Control& c) const
{
    const auto& cap = c.kind == Kind::Traveler ? travelerCaps[(size_t) c.slot] : sliderCaps[(size_t) c.slot];
    return cap.toFloat().withCentre (capCentre (c));
}

int Q580PanelComponent::knobStep (int slot) const
{
    const float v = value (slot == scaleSlot ? scaleRow : modeRow);
    // The Scale knob's detents are its positions 1..5 (32' .. 2'), counted here from 0.
    if (slot == scaleSlot)
        return std::max (Q580::scalePosition (v), 1) - 1;
    return Q580::modePosition (v);
}

float Q580PanelComponent::detentValue (int slot, int step) const
{
    // Scale's last detent is the top of its range, 9.6, not 10.
    if (slot == scaleSlot)
        return juce::jmin (2.0f * (float) step + 2.0f, synthParam (scaleRow).maxValue);
    // Mode's detents are 2.5 apart from 0, so step 2 is 5.
    return 2.5f * (float) step;
}

int Q580PanelComponent::detentUnder (int slot, juce::Point<float> p) const
{
    // The first detent within 16 units wins; -1 means the point fell between detents.
    for (int k = 0; k < numDetents; ++k)
        if (p.getDistanceFrom (detentPoint (slot, k)) < detentRadius)
            return k;
    return -1;
}

float Q580PanelComponent::tabTarget (int tab) const
{
    const auto& s = synthParam (firstTabRow + tab);
    const float v = value (firstTabRow + tab);
    // +1 when the value is nearer the maximum, -1 when nearer the minimum or exactly between;
    // these are the rest positions pollChanges animates the levers towards.
    return std::abs (v - s.minValue) > std::abs (v - s.maxValue) ? 1.0f : -1.0f;
}

//==============================================================================
void Q580PanelComponent::set (int row, float newValue)
{
    if (auto* p = parameter (row))
    {
        const float v = juce::jlimit (synthParam (row).minValue, synthParam (row).maxValue, newValue);

        // With the lugs on, a traveler pushes the other one ahead of it: upper never stands right of lower.
        const bool pushes = lugsOn()
                            && ((row == upperRow && v > value (lowerRow)) || (row == lowerRow && v < value (upperRow)));
        if (pushes)
            if (auto* other = parameter (row == upperRow ? lowerRow : upperRow))
                writeInGesture (other, other->convertTo0to1 (v));

        // This write falls inside whatever gesture the caller has open: mouseDown's or one from
        // inGesture.
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }
    // Even when the row has no parameter, the timer is woken and onControl told of the row.
    wake();
    if (onControl != nullptr)
        onControl (row);
}

juce::Rectangle<float> Q580PanelComponent::controlBounds (int row) const
{
    const auto* c = controlOf (row);
    if (c == nullptr)
        return {};

    const auto slot = (size_t) c->slot;
    switch (c->kind)
    {
        case Kind::Traveler:
        {
            const auto track = travelerTracks[slot].toFloat();
            const auto cap = travelerCaps[slot].toFloat();
            // The whole travel plus half a cap beyond each end, at the cap's height: slot 0 gives
            // x from 27, 219 wide, y 31 to 85.
            return { track.getX() + travelerInset - cap.getWidth() / 2.0f, cap.getY(),
                     track.getWidth() - 2.0f * travelerInset + cap.getWidth(), cap.getHeight() };
        }
        case Kind::Slider:
        {
            const auto track = sliderTracks[slot].toFloat();
            const auto cap = sliderCaps[slot].toFloat();
            // The track joined with the cap placed 2 units above it and 2 below it, but never
            // below its own rest: slot 0 gives x 254 to 306, y 55 to 131.
            const auto top = cap.withY (track.getY() - 2.0f);
            const auto bottom = cap.withY (juce::jmin (cap.getY(), track.getBottom() + 2.0f));
            return track.getUnion (top).getUnion (bottom);
        }
        case Kind::Knob:
        {
            auto area = knobs[slot].toFloat();
            // Each detent adds a 28-unit square around its point, so presses on the ring of detent
            // marks reach the knob.
            for (int k = 0; k < numDetents; ++k)
                area = area.getUnion (juce::Rectangle<float> (28.0f, 28.0f).withCentre (detentPoint (c->slot, k)));
            return area;
        }
        case Kind::Tab:
            return tabs[slot].toFloat();
    }
    return {};
}

int Q580PanelComponent::controlAt (juce::Point<float> p) const
{
    // Tabs first, the knobs' wide detent areas last; the travelers overlap by a unit and the upper wins.
    for (auto kind : { Kind::Tab, Kind::Slider, Kind::Traveler, Kind::Knob })
        for (const auto& c : controls)
            if (c.kind == kind && controlBounds (c.row).contains (p))
                return c.row;
    return -1;
}

//==============================================================================
void Q580PanelComponent::pressCap (const Control& c, juce::Point<float> p)
{
    // Grabbing the cap keeps the offset, so a drag moves it without a jump; a press elsewhere on
    // the track moves the cap centre to the pointer, and the drag then follows the pointer
    // exactly.
    if (capArea (c).contains (p))
    {
        grabOffset = p - capCentre (c);
        return;
    }
    grabOffset = {};
    set (c.row, travelValue (c, travelPosition (c, p)));
}

void Q580PanelComponent::pressKnob (const Control& c, juce::Point<float> p)
{
    const int k = detentUnder (c.slot, p);
    if (k < 0)
        return;

    // A click on Square while the knob already stands there toggles the pulse instead of setting
    // the mode.
    if (c.slot == modeSlot && k == squareDetent && knobStep (modeSlot) == squareDetent)
    {
        if (auto* pulse = parameters.getParameter (Studio::Q580Id::squarePulse))
            writeInGesture (pulse, pulseOn() ? 0.0f : 1.0f);
        wake();
        return;
    }
    set (c.row, detentValue (c.slot, k));
}

void Q580PanelComponent::mouseDown (const juce::MouseEvent& e)
{
    const int row = controlAt (e.position);
    const auto* c = controlOf (row);

    // The popup gesture on a traveler opens the lugs menu; on anything else it does nothing, and
    // no change gesture starts.
    if (e.mods.isPopupMenu())
    {
        if (c != nullptr && c->kind == Kind::Traveler)
            showKnobMenu();
        return;
    }
    if (c == nullptr)
        return;

    // Opened here and closed in mouseUp for the grabbed row, so every set during the press and
    // drag falls inside it.
    if (auto* p = parameter (row))
        p->beginChangeGesture();

    switch (c->kind)
    {
        case Kind::Traveler:
        case Kind::Slider:
            pressCap (*c, e.position);
            break;
        case Kind::Tab:
        {
            const auto& s = synthParam (row);
            const float v = value (row);
            // A tab flips to its far end: a value nearer the maximum goes to the minimum,
            // otherwise, including exactly between, to the maximum.
            set (row, std::abs (v - s.maxValue) < std::abs (v - s.minValue) ? s.minValue : s.maxValue);
            break;
        }
        case Kind::Knob:
            pressKnob (*c, e.position);
            break;
    }

    grabbed = c;
    dragStartY = e.position.y;
    // Knob drags count steps from the detent the knob stands on after the press.
    dragStartStep = c->kind == Kind::Knob ? knobStep (c->slot) : 0;
    if (onControl != nullptr)
        onControl (row);
}

void Q580PanelComponent::mouseDrag (const juce::MouseEvent& e)
{
    // Tabs change only on the press.
    if (grabbed == nullptr || grabbed->kind == Kind::Tab)
        return;

    const auto& c = *grabbed;
    if (c.kind == Kind::Knob)
    {
        // Dragging up turns clockwise, one detent per 18 units.
        const int step = juce::jlimit (0, numDetents - 1,
                                       juce::roundToInt ((dragStartY - e.position.y) / knobPixelsPerStep) + dragStartStep);
        // Only a change of detent writes, so small moves do not resend the same value.
        if (step != knobStep (c.slot))
            set (c.row, detentValue (c.slot, step));
        return;
    }
    // Taking off grabOffset keeps the same spot of the cap under the pointer.
    set (c.row, travelValue (c, travelPosition (c, e.position - grabOffset)));
}

void Q580PanelComponent::mouseUp (const juce::MouseEvent&)
{
    if (grabbed != nullptr)
        if (auto* p = parameter (grabbed->row))
            p->endChangeGesture();
    grabbed = nullptr;
}

void Q580PanelComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int row = controlAt (e.position);
    const auto* c = controlOf (row);
    if (c == nullptr || (c->kind != Kind::Traveler && c->kind != Kind::Slider))
        return;
    // Only travelers and sliders return to the table's default; knobs and tabs ignore
    // double-clicks.
    if (auto* p = parameter (row))
        inGesture (p, [&] { set (row, synthParam (row).defaultValue); });
}

void Q580PanelComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Deliberately not passed on to the parent: the desk must not scroll under the panel.
    const int row = controlAt (e.position);
    const auto* c = controlOf (row);
    if (c == nullptr || c->kind == Kind::Tab)
        return;

    // The axis with more movement is used, the horizontal one negated; reversed scrolling flips
    // the sign again.
    float d = std::abs (wheel.deltaX) < std::abs (wheel.deltaY) ? wheel.deltaY : -wheel.deltaX;
    if (wheel.isReversed)
        d = -d;
    // Near-zero deltas are ignored, so no gesture or write is made for them.
    if (std::abs (d) < 0.0001f)
        return;

    float target;
    if (c->kind == Kind::Knob)
    {
        // One detent per event, whatever the wheel's size.
        const int step = juce::jlimit (0, numDetents - 1, knobStep (c->slot) + (d > 0.0f ? 1 : -1));
        target = detentValue (c->slot, step);
    }
    else
    {
        const auto& s = synthParam (row);
        // Example: a 0..10 range with d = 0.1 moves the value by 0.25; set clamps the result to
        // the range.
        target = value (row) + (s.maxValue - s.minValue) * d * 0.25f;
    }
    // When the row has no parameter, inGesture still runs the write, without gesture calls.
    inGesture (parameter (row), [&] { set (row, target); });
}

//==============================================================================
juce::PopupMenu Q580PanelComponent::lugsMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Traveler knobs");

    const bool lugs = lugsOn();
    // With the lugs on the travelers could never have crossed, so they cannot be put back while crossed.
    if (! lugs && value (upperRow) > value (lowerRow) + 0.0001f)
        menu.addItem (1, "As made, with lugs (move Upper left of Lower first)", false, false);
    else
        menu.addItem (1, "As made, with lugs: they push each other", true, lugs);
    // Ids 1 and 2 are read by lugsChosen; 0 means the menu was dismissed.
    menu.addItem (2, "Lugs sawn off: they pass each other", true, ! lugs);
    return menu;
}

void Q580PanelComponent::showKnobMenu()
{
    // The float mouse position is private to the framework in this version; the main mouse source has it.
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    // The target component first: setting it resets the target area.
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withTargetScreenArea ({ juce::roundToInt (mouse.x), juce::roundToInt (mouse.y), 0, 0 });

    // The menu can close after the panel has gone: the callback then touches nothing.
    lugsMenu().showMenuAsync (options, [safe = juce::Component::SafePointer<Q580PanelComponent> (this)] (int result) {
        if (result != 0 && safe != nullptr)
            safe->lugsChosen (result);
    });
}

void Q580PanelComponent::lugsChosen (int result)
{
    if (result == 0)
        return;
    // Item 1 turns the lugs on; any other non-zero id turns them off.
    if (auto* p = parameters.getParameter (Studio::Q580Id::travelerLugs))
        writeInGesture (p, result == 1 ? 1.0f : 0.0f);
    // The next tick's pollChanges sees the lugs change and repaints both travelers.
    wake();
}

//==============================================================================
juce::RectangleList<int> Q580PanelComponent::pollChanges()
{
    juce::RectangleList<int> dirty;
    // Each area is rounded out to whole units, so a repaint covers fractional edges.
    const auto add = [&dirty] (juce::Rectangle<float> area) { dirty.add (area.getSmallestIntegerContainer()); };

    for (const auto& c : controls)
    {
        const float v = value (c.row);
        // Changes of 0.00001 or less are ignored.
        if (std::abs (v - lastValues[(size_t) c.row]) > 0.00001f)
        {
            lastValues[(size_t) c.row] = v;
            add (liveArea (c));
        }
    }

    if (lugsOn() != lastTravelerLugs)
    {
        lastTravelerLugs = lugsOn();
        // controls is in row order, so controls[upperRow] is the upper traveler's control.
        add (liveArea (controls[upperRow]));
        add (liveArea (controls[lowerRow]));
    }
    if (pulseOn() != lastSquarePulse)
    {
        lastSquarePulse = pulseOn();
        // The pulse is shown on the Mode knob, so that knob's area is repainted.
        add (liveArea (controls[modeRow]));
    }

    // A lever flips in eight ticks: a quarter of its way at a time, snapping home on the last.
    for (size_t i = 0; i < tabPositions.size(); ++i)
    {
        const float target = tabTarget ((int) i);
        auto& position = tabPositions[i];
        const float distance = std::abs (target - position);
        if (distance > 0.001f)
        {
            // Example: from -1 to +1 the lever passes -0.75, -0.5 and so on up to 0.75, and
            // reaches 1 on the eighth tick.
            position = distance < 0.25f ? target : position + (target > position ? 0.25f : -0.25f);
            add (liveArea (controls[(size_t) firstTabRow + i]));
        }
    }
    return dirty;
}

void Q580PanelComponent::timerCallback()
{
    refresh();
}

bool Q580PanelComponent::refresh()
{
    // Drawing the face for every step of a window resize would slow the resize down: it is drawn anew
    // once the panel has been shown at its new scale for a whole tick.
    const bool newScale = shownScale != faceScale;
    // Reached only when the scale is the same as at the previous tick, so a scale that is still
    // changing each tick keeps the old face.
    if (newScale && shownScale == shownScaleAtLastTick)
    {
        // The cached face is dropped and the whole panel is repainted.
        face = {};
        repaint();
    }
    shownScaleAtLastTick = shownScale;

    const auto dirty = pollChanges();
    for (const auto& area : dirty)
        repaint (area);

    // Ticking goes on while the scale differs or anything changed; a quiet tick stops the timer
    // until wake is called.
    const bool moving = newScale || ! dirty.isEmpty();
    if (moving)
        wake();
    else
        stopTimer();
    return moving;
}

void Q580PanelComponent::wake()
{
    // Starting only a stopped timer keeps a running timer's interval; startTimer on a running
    // timer would restart its countdown.
    if (! isTimerRunning())
        startTimer (tickMs);
}
