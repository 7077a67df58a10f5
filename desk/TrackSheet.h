#pragma once

#include "PaperPen.h"
#include "processor/DeskLink.h"

namespace Units
{
// The paper track sheet beside the tape deck: the tape's title and one line per track in
// handwriting, armed tracks marked in red, and the tape time left. A click on the title or a track
// line opens the pen there. The sheet keeps nothing but its pen and the text it last painted; the
// title and names live in the processor.
class TrackSheet : public juce::Component
{
public:
    explicit TrackSheet (Studio::DeskLink& studio);

    // Six lines: the title, the four track lines, the tape left. The editor's tick repaints the
    // sheet when this differs from `shownText`.
    juce::String text() const;

    // The text the sheet last painted.
    const juce::String& shownText() const noexcept { return shown; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    // Opens the pen on the title, or on the line of track 0..3, holding the stored text.
    void writeTitle();
    void writeLine (int track);

    const PaperPen& paperPen() const noexcept { return pen; }

    // Commits an open edit as Return does.
    void finishWriting() { pen.finish (true); }

private:
    juce::String trackLine (int track) const;
    bool isArmed (int track) const;
    float trackParam (int track, Studio::TrackControl control) const;

    juce::Rectangle<int> titleField() const;
    juce::Rectangle<int> lineField (int track) const;
    int trackAt (juce::Point<float> p) const;

    void paintPaper (juce::Graphics& g) const;
    void paintTitle (juce::Graphics& g, const juce::String& title) const;
    void paintTrackLine (juce::Graphics& g, int track, const juce::String& line) const;
    void paintTapeLeft (juce::Graphics& g, const juce::String& line) const;

    Studio::DeskLink& link;
    PaperPen pen;
    juce::String shown;
};
} // namespace Units
