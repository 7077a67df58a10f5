#pragma once

#include "Hardware.h"
#include "processor/DeskLink.h"
#include "Unit.h"

namespace Units
{
// The GU-16 rhythm box: pattern dial, five slide switches, the Start and Stop keys, the Tempo,
// Tone and Volume knobs, and the Write and Beat lamps, which follow the engine from tick().
class Gu16 : public Unit
{
public:
    Gu16 (Studio::DeskLink& studio, juce::Component& desk);

    void resized() override;
    void tick() override;

    Hardware::MarkedDial patternDial;
    Hardware::SlideSwitch modeSwitch;
    Hardware::SlideSwitch variationSwitch;
    Hardware::SlideSwitch fillInSwitch;
    Hardware::SlideSwitch kitSwitch;
    Hardware::SlideSwitch instrumentSwitch;
    juce::TextButton startButton;
    juce::TextButton stopButton;

protected:
    void paintFace (juce::Graphics& g) override;
    void paintOver (juce::Graphics& g) override;

private:
    void rhythmStartClicked();
    void rhythmStopClicked();

    Studio::DeskLink& link;
    const std::atomic<float>& modeValue;
    bool writeLedOn = false;
    bool beatLedOn = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Gu16)
};
} // namespace Units
