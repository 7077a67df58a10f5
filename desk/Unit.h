#pragma once

#include "Hardware.h"

#include <memory>
#include <vector>

namespace Units
{
// The base of every unit face on the desk. The static face (panels, legends, screws) is drawn once
// into an image at twice the component's size and afterwards only copied to the screen; what
// changes often (LEDs, switch thumbs) is drawn over it on every paint.
class Unit : public juce::Component
{
public:
    Unit() = default;

    void paint (juce::Graphics& g) override;

    // A new size needs a new face; the next paint renders it.
    void resized() override;

    // Polled by the editor's 33 ms tick on the faces that follow the engine.
    virtual void tick() {}

protected:
    // The static face in the component's own coordinates; the graphics it gets is scaled by 2.
    virtual void paintFace (juce::Graphics& g) = 0;

    // The live layer, drawn over the face on every paint.
    virtual void paintOver (juce::Graphics&) {}

    // Shows one of the face's own knobs or faders at `bounds` and keeps it for the unit's life.
    void addControl (std::unique_ptr<Hardware::Control> control, juce::Rectangle<int> bounds);

    // Declared before the face, so the face image goes first and the controls after it.
    std::vector<std::unique_ptr<Hardware::Control>> controls;

    // The cached static face; null means "render it again at the next paint", which is how a face
    // whose static content changed (a name plate, a track source) asks for a new one.
    juce::Image face;
};

// The font of everything written by hand on the desk.
juce::Font handwriting (float height);

// Tape time as minutes and two-digit seconds ("7:30"); anything below one second reads "0:00".
juce::String minutes (double seconds);
} // namespace Units
