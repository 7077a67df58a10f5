#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

// Where the panel's controls sit, in panel units (1400 x 170, y downwards). The tables are defined at
// the top of Q580Panel.cpp; the drawing reads them too.
namespace Q580Panel
{
extern const std::array<juce::Rectangle<int>, 2> travelerTracks; // upper, lower
extern const std::array<juce::Rectangle<int>, 2> travelerCaps;   // y, w and h: the cap's x follows the value
extern const std::array<juce::Rectangle<int>, 6> sliderTracks;   // Attack, Decay, Rpt. rate, Speed, Depth, Portamento
extern const std::array<juce::Rectangle<int>, 6> sliderCaps;     // x, w and h: the cap's y follows the value
extern const std::array<juce::Rectangle<int>, 2> knobs;          // Scale, Mode
extern const std::array<juce::Rectangle<int>, 8> tabs;           // rows 6 to 13

constexpr int numDetents = 5;

juce::Point<float> knobCentre (int slot);
float detentAngle (int step); // radians, clockwise from twelve o'clock
juce::Point<float> detentPoint (int slot, int step, float distance = 62.0f);
} // namespace Q580Panel

// The Q580 synthesizer's front panel: it draws and handles its eighteen controls itself, reads the
// parameters' raw values for display and writes them through the parameters, inside change gestures.
// Message thread only.
class Q580PanelComponent : public juce::Component, public juce::Timer
{
public:
    enum class Kind : int { Traveler, Slider, Knob, Tab };

    struct Control
    {
        int row;   // row of Studio::q580Params
        Kind kind;
        int slot;  // index into its kind's geometry table
    };

    explicit Q580PanelComponent (juce::AudioProcessorValueTreeState& parameters);
    ~Q580PanelComponent() override;

    // Called with the row after every value the panel writes and at the end of every mouse-down on a control.
    std::function<void (int row)> onControl;

    // The one place where a control's value is written: clamps, applies the lugs rule, tells onControl.
    void set (int row, float value);

    juce::Rectangle<float> controlBounds (int row) const; // empty when no control has the row
    int controlAt (juce::Point<float> p) const;           // -1 when none

    // The travelers' lugs menu: built apart from showing it, so its items can be read without opening it.
    void showKnobMenu();
    juce::PopupMenu lugsMenu() const;
    void lugsChosen (int result);

    // Steps the tab levers and compares every value with the last tick's: the panel areas that must be
    // painted again. The timer repaints them.
    juce::RectangleList<int> pollChanges();

    // The panel's tick: repaints what changed and keeps the timer running while anything moves (a
    // lever, a face to draw at a new scale), stopping it once a tick finds nothing to do. Whoever
    // changes the values elsewhere calls it while the timer stands still. Says whether anything
    // changed.
    bool refresh();

    // Starts the timer, if it stands still, for a change the panel made itself.
    void wake();

    static constexpr int tickMs = 16;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    // Drawing (Q580PanelDrawing.cpp).
    void paintFace (juce::Graphics& g);
    void paintTab (juce::Graphics& g, int tab, float position);
    void paintKnob (juce::Graphics& g, int slot, float angle);

private:
    juce::AudioProcessorValueTreeState& parameters;
    std::vector<Control> controls;
    std::array<std::atomic<float>*, 18> raw {};
    std::array<float, 18> lastValues {};
    std::atomic<float>* travelerLugs = nullptr;
    std::atomic<float>* squarePulse = nullptr;
    bool lastTravelerLugs = true;
    bool lastSquarePulse = false;
    juce::Image face;               // the static face, in pixels of the scale it was drawn for
    float faceScale = 0.0f;         // pixels per unit of `face`
    float shownScale = 0.0f;        // pixels per unit of the last paint
    float shownScaleAtLastTick = 0.0f;
    std::array<float, 8> tabPositions {};
    const Control* grabbed = nullptr;
    juce::Point<float> grabOffset;
    float dragStartY = 0.0f;
    int dragStartStep = 0;

    const Control* controlOf (int row) const;
    juce::RangedAudioParameter* parameter (int row) const;
    float value (int row) const;
    bool lugsOn() const;
    bool pulseOn() const;
    float normalised (const Control& c) const;
    juce::Point<float> capCentre (const Control& c) const;
    juce::Rectangle<float> capArea (const Control& c) const;
    int knobStep (int slot) const;
    int detentUnder (int slot, juce::Point<float> p) const;
    float detentValue (int slot, int step) const;
    float travelValue (const Control& c, float n) const;
    void pressCap (const Control& c, juce::Point<float> p);
    void pressKnob (const Control& c, juce::Point<float> p);
    float tabTarget (int tab) const;

    // Drawing (Q580PanelDrawing.cpp).
    juce::Rectangle<float> liveArea (const Control& c) const;
    void paintSliderCap (juce::Graphics& g, const Control& c);
    void paintTravelerCap (juce::Graphics& g, const Control& c);
    void paintPulseGlyph (juce::Graphics& g);
    void paintCachedFace (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Q580PanelComponent)
};
