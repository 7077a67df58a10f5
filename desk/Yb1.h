#pragma once

#include "Hardware.h"
#include "processor/DeskLink.h"
#include "Unit.h"

namespace Units
{
// The YB-1 chorus/phaser pedal: Rate and Depth knobs, the footswitch with its lamp, and a drawn
// Chorus/Phaser slide switch that a click near it flips. It follows "yb_on" and "yb_mode" through
// attachments of its own, so a restored state or automation shows without a tick.
class Yb1 : public Unit
{
public:
    // Only the parameter tree is used; the face keeps no reference to the link.
    Yb1 (Studio::DeskLink& studio, juce::Component& desk);

    void mouseDown (const juce::MouseEvent& e) override;
    void resized() override;

    Hardware::Footswitch footswitch;

protected:
    void paintFace (juce::Graphics& g) override;
    void paintOver (juce::Graphics& g) override;

private:
    void onChanged (float value);
    void modeChanged (float value);

    juce::ParameterAttachment onAttachment;
    juce::ParameterAttachment modeAttachment;
    bool on = false;
    bool phaser = false;
    juce::Rectangle<float> modeArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Yb1)
};
} // namespace Units
