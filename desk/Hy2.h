#pragma once

#include "Hardware.h"
#include "processor/DeskLink.h"
#include "Unit.h"

#include <functional>

namespace Units
{
// The HY-2 spring reverb: Dwell, Tone and Mix knobs and two jacks on a metal case. Knocking the case
// with the mouse kicks the springs (a click, or a drag that kicks harder the further it goes), and
// the whole face shakes for a moment. Its knobs keep the places given at construction, so a resize
// only drops the face (the base's own resized).
class Hy2 : public Unit
{
public:
    Hy2 (Studio::DeskLink& studio, juce::Component& desk);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void tick() override;

    // The millisecond counter the knock rules and the shake run on (wrapping, as the framework's);
    // tests put a clock of their own here.
    std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };

protected:
    void paintFace (juce::Graphics& g) override;

private:
    void kick (float strength);

    Studio::DeskLink& link;
    float lastKick = 0.0f;
    juce::uint32 lastKickMs = 0;
    juce::uint32 shakeStartMs = 0;
    float shakeAmount = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Hy2)
};
} // namespace Units
