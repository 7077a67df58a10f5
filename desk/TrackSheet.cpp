#include "TrackSheet.h"

#include "Unit.h"

namespace Units
{
namespace
{
const juce::Colour paperColour { 0xfff3ecda };
const juce::Colour ruleColour { 0xffb9cde0 };
const juce::Colour marginColour { 0xffe7a5a0 };
const juce::Colour headingColour { 0xff8a4a1c };
const juce::Colour redInk { 0xffb33a2e };

// What an unnamed track's line shows, by its input choice (Off, Q580, Drums, Bounce).
const char* const sheetSources[] = { "free", "Q580", "Drums", "Bounce" };

constexpr int numTracks = 4;
constexpr float titleHeight = 15.0f;
constexpr float lineHeight = 19.0f;
constexpr int lineSpacing = 30;
constexpr double tapeSeconds = Studio::TapeDeck::trackLength / Studio::TapeDeck::tapeRate;
} // namespace

TrackSheet::TrackSheet (Studio::DeskLink& studio)
    : link (studio)
{
}

juce::String TrackSheet::text() const
{
    juce::StringArray lines;
    lines.add (link.sheetTitle());
    for (int track = 0; track < numTracks; ++track)
        lines.add (trackLine (track));

    // The recorded length counts in real seconds, not whole ones: half a second recorded already
    // leaves "9:59 of tape left".
    const auto recorded = (double) link.recordedLength() / Studio::TapeDeck::tapeRate;
    // `minutes` truncates toward zero, so 599.5 s left reads "9:59". Anything under one second, a
    // negative remainder included, reads "0:00".
    lines.add (minutes (tapeSeconds - recorded) + " of tape left");
    return lines.joinIntoString ("\n");
}

juce::String TrackSheet::trackLine (int track) const
{
    auto line = link.trackName (track);
    if (line.isEmpty())
        line = sheetSources[juce::jlimit (0, 3, juce::roundToInt (trackParam (track, Studio::TrackControl::Input)))];
    // "(rec)" is added after a stored name as well as after a source.
    if (isArmed (track))
        line << "  (rec)";
    return line;
}

bool TrackSheet::isArmed (int track) const
{
    // The raw arm value counts as armed from 0.5 up.
    return trackParam (track, Studio::TrackControl::Arm) >= 0.5f;
}

float TrackSheet::trackParam (int track, Studio::TrackControl control) const
{
    // Reads the parameter's current raw (unnormalised) value, without going through the
    // attachment.
    return link.parameters.getRawParameterValue (Studio::trackId (track, control))->load();
}

juce::Rectangle<int> TrackSheet::titleField() const
{
    // Runs from x 126 to 14 px short of the right edge: a 300 px sheet gives a 160 px field, x 126
    // to 286.
    return { 126, 18, juce::jmax (0, getWidth() - 12 - 128), 24 };
}

juce::Rectangle<int> TrackSheet::lineField (int track) const
{
    // Track 2's field is y 118 to 142, so its bottom-left text sits on the rule at y 142.
    return { 64, 58 + lineSpacing * track, juce::jmax (0, getWidth() - 12 - 64), 24 };
}

// The track whose line zone holds `p` (a little taller than the line, from one rule to the
// next), or -1.
int TrackSheet::trackAt (juce::Point<float> p) const
{
    if (p.x < 4.0f)
        return -1;
    for (int track = 0; track < numTracks; ++track)
    {
        // Zones start 3 px above each field, at 55, 85, 115 and 145, and are 30 px tall. Points in
        // the gaps above 55 or below 175 give -1.
        const auto top = (float) (55 + lineSpacing * track);
        if (p.y >= top && p.y < top + (float) lineSpacing)
            return track;
    }
    return -1;
}

void TrackSheet::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    const auto title = titleField();
    // The title's click band is y 14 to 46, taller than the 24 px field. A click from 46 to 55
    // reaches neither the title nor a track.
    if (p.x >= (float) title.getX() && p.x < (float) title.getRight() && p.y >= 14.0f && p.y < 46.0f)
        writeTitle();
    else if (const auto track = trackAt (p); track >= 0)
        writeLine (track);
}

void TrackSheet::writeTitle()
{
    // The callback commits through the link; the repaint then paints the new title from `text()`.
    pen.write (*this, titleField(), link.sheetTitle(), titleHeight, juce::Justification::centredLeft,
               [this] (const juce::String& written)
               {
                   link.setSheetTitle (written);
                   repaint();
               });
}

void TrackSheet::writeLine (int track)
{
    // The stored name only: an unnamed track starts empty, without its source or "(rec)".
    pen.write (*this, lineField (track), link.trackName (track), lineHeight, juce::Justification::bottomLeft,
               [this, track] (const juce::String& written)
               {
                   link.setTrackName (track, written);
                   repaint();
               });
}

void TrackSheet::paint (juce::Graphics& g)
{
    // Kept so that `shownText` reports exactly what was drawn, for the editor's comparison.
    shown = text();
    const auto lines = juce::StringArray::fromLines (shown);

    paintPaper (g);
    paintTitle (g, lines[0]);
    for (int track = 0; track < numTracks; ++track)
        paintTrackLine (g, track, lines[track + 1]);
    paintTapeLeft (g, lines[numTracks + 1]);
}

void TrackSheet::paintPaper (juce::Graphics& g) const
{
    const int w = getWidth();
    const int h = getHeight();
    const int paperWidth = juce::jmax (0, w - 12);
    const juce::Rectangle<int> paper (6, 6, paperWidth, juce::jmax (0, h - 12));

    // The shadow goes down first so the paper covers its inner part.
    Hardware::drawShadow (g, paper.toFloat(), 1.0f, 10.0f);
    g.setColour (paperColour);
    g.fillRect (paper);

    g.setColour (ruleColour);
    // Rules lie at y 52, 82, 112, ... stopping 10 px above the bottom. Each track field's bottom
    // edge lands on one of them.
    for (int y = 52; y < h - 10; y += lineSpacing)
        g.fillRect (6, y, paperWidth, 1);

    g.setColour (marginColour);
    g.fillRect (36, 6, 1, juce::jmax (0, h - 12));

    Hardware::drawLabel (g, "Track sheet", { 44.0f, 20.0f, 80.0f, 20.0f }, 10.0f, headingColour,
                         juce::Justification::centredLeft, true);
}

void TrackSheet::paintTitle (juce::Graphics& g, const juce::String& title) const
{
    // While the pen is writing the title, the old title would show through under the edit.
    if (pen.covers (titleField()))
        return;
    g.setColour (Hardware::colours::ink);
    g.setFont (handwriting (titleHeight));
    g.drawFittedText (title, titleField(), juce::Justification::centredLeft, 1, 0.8f);
}

void TrackSheet::paintTrackLine (juce::Graphics& g, int track, const juce::String& line) const
{
    // The colour follows the arm button, not the text: a track may well be named "Vox (rec) take".
    g.setColour (isArmed (track) ? redInk : Hardware::colours::ink);
    g.setFont (handwriting (lineHeight));

    const int y = 58 + lineSpacing * track;
    // The track number sits in its own 22 px box at x 44, just left of the line field at x 64.
    g.drawText (juce::String (track + 1) + juce::String::fromUTF8 (" \xc2\xb7"), juce::Rectangle<int> (44, y, 22, 24),
                juce::Justification::bottomLeft, true);

    if (! pen.covers (lineField (track)))
        g.drawFittedText (line, lineField (track), juce::Justification::bottomLeft, 1, 0.75f);
}

void TrackSheet::paintTapeLeft (juce::Graphics& g, const juce::String& line) const
{
    g.setColour (redInk);
    g.setFont (handwriting (lineHeight));
    // At y 178 to 202, one rule below track 3's field (148 to 172).
    g.drawText (line, juce::Rectangle<int> (44, 178, juce::jmax (0, getWidth() - 12 - 44), 24),
                juce::Justification::bottomLeft, true);
}
} // namespace Units
