#include "Gallery.h"

#include "Q580Panel.h"
#include "processor/StudioProcessor.h"

// The Q580 front panel at rest (factory preset 1), with every lever at each end and every slider and
// traveler at each end of its travel, with the square/pulse glyph on and off and with the lugs on and off.
namespace
{
void setParam (StudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Every row of the panel at its minimum (or maximum); the knobs on their first (or last) detent.
void setAll (StudioProcessor& p, bool atMax)
{
    for (const auto& row : Studio::q580Params)
        setParam (p, row.id, atMax ? row.maxValue : row.minValue);
}

// Lets the levers settle where their values point before the picture is taken.
void settle (Q580PanelComponent& panel)
{
    for (int tick = 0; tick < 10; ++tick)
        panel.pollChanges();
}

void paintPanel()
{
    StudioProcessor processor;
    // A panel of its own for each scale: a panel draws its face for the first scale it is shown at.
    const auto shoot = [&processor] (const juce::String& subject) {
        for (float scale : { 1.0f, 1.5f })
        {
            Q580PanelComponent panel (processor.parameters);
            panel.stopTimer();
            settle (panel);
            Gallery::save (Gallery::render (panel, scale), "panel-" + subject + "@" + juce::String (scale));
        }
    };

    shoot ("rest");

    setAll (processor, false);
    shoot ("levers-min");
    setAll (processor, true);
    shoot ("levers-max");

    processor.setCurrentProgram (0);
    setParam (processor, "q580_mode", 5.0f);
    setParam (processor, "q580_squarePulse", 1.0f);
    shoot ("pulse-on");
    setParam (processor, "q580_squarePulse", 0.0f);
    shoot ("pulse-off");

    // Both travelers at the same place, so the stubs show whether the lugs meet or pass.
    setParam (processor, "q580_upper", 5.0f);
    setParam (processor, "q580_lower", 5.0f);
    setParam (processor, "q580_travelerLugs", 1.0f);
    shoot ("lugs-on");
    setParam (processor, "q580_travelerLugs", 0.0f);
    shoot ("lugs-off");
}

const Gallery::Register reg { { "panel", paintPanel } };
} // namespace
