/*
 * Renders gallery pictures of a stub unit and of the track sheet. Each sheet picture comes from
 * saveSheet, which builds a fresh processor, link and 258 by 250 sheet, lets a set-up callback
 * change them, and renders the sheet at scale 2 over deskBrown. The unit page renders one StubUnit
 * at scales 1 and 2. Two static Gallery::Register objects add the pages "unit" and "sheet".
 */
#include "Gallery.h"
#include "processor/StudioProcessor.h"
#include "TrackSheet.h"
#include "Unit.h"

#include <functional>

// A stub unit face on the unit base, the track sheet as the desk shows it, and the handwriting pen
// open on it.
namespace
{
const juce::Colour deskBrown { 0xff5a3b22 };

// setUp runs after setSize and before render, so it sees the sheet at its final size and
// everything it changes shows in the picture.
void saveSheet (const juce::String& name, const std::function<void (StudioProcessor&, Units::TrackSheet&)>& setUp)
{
    StudioProcessor proc;
    Studio::DeskLink link (proc);
    Units::TrackSheet sheet (link);
    sheet.setSize (258, 250);
    setUp (proc, sheet);
    Gallery::save (Gallery::render (sheet, 2.0f, deskBrown), "sheet-" + name + "@2");
}

void arm (StudioProcessor& proc, int track)
{
    // Normalised 1.0 is the top of the Arm parameter's range; listeners hear it as they would a
    // host change.
    auto* param = proc.parameters.getParameter (Studio::trackId (track, Studio::TrackControl::Arm));
    param->setValueNotifyingHost (1.0f);
}

// Track 2 is left unnamed, so the pen pictures write on a line with no name; recordedLength
// becomes 150 times tapeRate.
void nameTracks (StudioProcessor& proc)
{
    proc.setSheetTitle ("Night drive");
    proc.setTrackName (0, "Beat");
    proc.setTrackName (1, "Bass line, low and slow");
    proc.setTrackName (3, "Vox (rec) take");
    proc.tapeDeck.recordedLength = (int64_t) (150 * Studio::TapeDeck::tapeRate);
}

// Names in Japanese, Chinese and with emoji, which the desk's own font lacks.
void nameTracksInOtherScripts (StudioProcessor& proc)
{
    proc.setSheetTitle (juce::String::fromUTF8 ("\xe5\xa4\x8f\xe3\x81\xae\xe6\xad\x8c \xf0\x9f\x8e\xb8"));  // 夏の歌 🎸
    proc.setTrackName (0, juce::String::fromUTF8 ("\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0"));                  // ドラム
    proc.setTrackName (1, juce::String::fromUTF8 ("\xe8\xb4\x9d\xe6\x96\xaf bass"));                          // 贝斯 bass
    proc.setTrackName (3, juce::String::fromUTF8 ("Vox \xe2\x9d\xa4\xef\xb8\x8f"));                            // Vox ❤️
}

// A face with what every unit has: a static face cached at twice its size, knobs placed on it and a
// live LED over it.
class StubUnit : public Units::Unit
{
public:
    // Knobs are 56 square at y 34, one at x 36 and one at x 128, inside the 220 by 140 face.
    explicit StubUnit (StudioProcessor& proc)
    {
        setLookAndFeel (&look);
        setSize (220, 140);
        addKnob (proc, "hy_dwell", "Dwell", 36);
        addKnob (proc, "hy_mix", "Mix", 128);
    }

    ~StubUnit() override { setLookAndFeel (nullptr); }

private:
    void addKnob (StudioProcessor& proc, const juce::String& id, const juce::String& title, int x)
    {
        // The "black" style ends up in the slider's properties, as ControlsTest checks for
        // makeControl.
        addControl (Hardware::makeControl (proc.parameters, id, title, juce::Slider::RotaryVerticalDrag, "black", *this),
                    { x, 34, 56, 56 });
    }

    // Captions are placed from each slider's bounds, so they follow wherever addKnob put the
    // knobs.
    void paintFace (juce::Graphics& g) override
    {
        const auto bounds = getLocalBounds().toFloat();
        Hardware::fillBrushed (g, bounds, juce::Colour (0xff4a4d52), juce::Colour (0xff26282c), false, 6.0f);
        Hardware::drawLabel (g, "Stub unit", { 14, 8, 150, 16 }, 11.0f, Hardware::colours::label,
                             juce::Justification::centredLeft, true);
        for (const auto& control : controls)
        {
            const auto b = control->slider.getBounds().toFloat();
            // Caption boxes are 40 wider than the knob, centred on it and 2 below it: for Dwell at
            // x 36, 56 wide and ending at y 90, the box spans x 16 to 112 and y 92 to 104.
            Hardware::drawLabel (g, control->title, { b.getX() - 20, b.getBottom() + 2, b.getWidth() + 40, 12 }, 8.5f,
                                 Hardware::colours::dimLabel, juce::Justification::centred, true);
        }
        // Screws sit 8 in from each corner: (8, 8), (212, 8), (8, 132) and (212, 132) on the 220
        // by 140 face.
        for (const auto& corner : { juce::Point<float> (8, 8), { bounds.getRight() - 8, 8 },
                                    { 8, bounds.getBottom() - 8 }, { bounds.getRight() - 8, bounds.getBottom() - 8 } })
            Hardware::drawScrew (g, corner, 0.6f);

        g.setColour (juce::Colour (0xfff3ecda));
        // The paper strip spans x 24 to 174 and y 112 to 130; the text starts 4 further in and
        // ends at the same right edge.
        g.fillRect (24.0f, 112.0f, 150.0f, 18.0f);
        g.setColour (Hardware::colours::ink);
        g.setFont (Units::handwriting (15.0f));
        g.drawText ("Written by hand", juce::Rectangle<float> (28, 112, 146, 18), juce::Justification::centredLeft);
    }

    void paintOver (juce::Graphics& g) override
    {
        // Painted over the face, 20 in from its right edge and 16 down.
        Hardware::drawLed (g, { 200, 16 }, true, Hardware::colours::ledRed, 4.0f);
    }

    Hardware::Look look;
};

const Gallery::Register unitPage ({ "unit", [] {
    StudioProcessor proc;
    StubUnit unit (proc);
    for (const int scale : { 1, 2 })
        Gallery::save (Gallery::render (unit, (float) scale), "unit-stub@" + juce::String (scale));
} });

const Gallery::Register sheetPage ({ "sheet", [] {
    // No changes: the sheet as a new processor leaves it.
    saveSheet ("fresh", [] (StudioProcessor&, Units::TrackSheet&) {});
    saveSheet ("names", [] (StudioProcessor& proc, Units::TrackSheet&) { nameTracks (proc); });
    saveSheet ("armed", [] (StudioProcessor& proc, Units::TrackSheet&)
               {
                   nameTracks (proc);
                   arm (proc, 1);
                   arm (proc, 2);
               });
    saveSheet ("pen", [] (StudioProcessor& proc, Units::TrackSheet& sheet)
               {
                   nameTracks (proc);
                   sheet.writeLine (2);
                   sheet.paperPen().openEditor()->insertTextAtCaret ("Organ pad");
               });
    saveSheet ("scripts", [] (StudioProcessor& proc, Units::TrackSheet&) { nameTracksInOtherScripts (proc); });
    saveSheet ("scripts-pen", [] (StudioProcessor& proc, Units::TrackSheet& sheet)
               {
                   nameTracksInOtherScripts (proc);
                   sheet.writeLine (2);
                   // キーボード
                   sheet.paperPen().openEditor()->insertTextAtCaret (
                       juce::String::fromUTF8 ("\xe3\x82\xad\xe3\x83\xbc\xe3\x83\x9c\xe3\x83\xbc\xe3\x83\x89"));
               });
} });
} // namespace
