#include "Gallery.h"

#include "../DeskTesting.h"
#include "../TestHelpers.h"

#include "Gu16.h"
#include "Hardware.h"
#include "Hy2.h"
#include "processor/StudioProcessor.h"
#include "Yb1.h"

// The GU-16, YB-1 and HY-2 faces in their states, each on a patch of desk so that the shadows and
// the HY-2's shake show.
namespace
{
// A patch of desk with the hardware look, holding one face with a margin around it.
struct DeskPatch : juce::Component
{
    static constexpr int margin = 24;

    DeskPatch() { setLookAndFeel (&look); }
    ~DeskPatch() override { setLookAndFeel (nullptr); }

    void hold (juce::Component& face, int w, int h)
    {
        setSize (w + 2 * margin, h + 2 * margin);
        addAndMakeVisible (face);
        face.setBounds (margin, margin, w, h);
    }

    void save (const juce::String& name)
    {
        for (const int scale : { 1, 2 })
            Gallery::save (Gallery::render (*this, (float) scale, juce::Colour (0xff5a3b24)),
                           "faces-" + name + "@" + juce::String (scale));
    }

    Hardware::Look look;
};

void paintGu16()
{
    StudioProcessor proc;
    Studio::DeskLink link (proc);
    DeskPatch patch;
    Units::Gu16 gu16 (link, patch);
    patch.hold (gu16, 474, 384);

    struct State
    {
        const char* name;
        float mode;
        int step;
    };
    const State states[] = { { "gu16-play", 0.0f, -1 }, { "gu16-play-beat", 0.0f, 4 }, { "gu16-write", 1.0f, 1 },
                             { "gu16-write-beat", 1.0f, 0 } };
    for (const auto& s : states)
    {
        Testing::setParam (proc, "gu_mode", s.mode);
        proc.rhythmBox.displayStep.store (s.step);
        gu16.tick();
        patch.save (s.name);
    }
}

void paintYb1()
{
    StudioProcessor proc;
    Studio::DeskLink link (proc);
    DeskPatch patch;
    Units::Yb1 yb1 (link, patch);
    patch.hold (yb1, 210, 290);

    for (const float on : { 0.0f, 1.0f })
        for (const float phaser : { 0.0f, 1.0f })
        {
            Testing::setParam (proc, "yb_on", on);
            Testing::setParam (proc, "yb_mode", phaser);
            patch.save (juce::String ("yb1-") + (on > 0.5f ? "on" : "off") + (phaser > 0.5f ? "-phaser" : "-chorus"));
        }
}

void paintHy2()
{
    StudioProcessor proc;
    Studio::DeskLink link (proc);
    DeskPatch patch;
    Units::Hy2 hy2 (link, patch);
    patch.hold (hy2, 474, 160);
    juce::uint32 now = 100000;
    hy2.clock = [&now] { return now; };

    hy2.tick();
    patch.save ("hy2-rest");

    // A long drag knocks hardest; 22 ms later the face is near the furthest point of its shake.
    Testing::Mouse mouse { { 100.0f, 60.0f } };
    mouse.drag (hy2, { 300.0f, 60.0f });
    now += 22;
    hy2.tick();
    patch.save ("hy2-shake");
}

const Gallery::Register page ({ "faces", [] {
                                   paintGu16();
                                   paintYb1();
                                   paintHy2();
                               } });
} // namespace
