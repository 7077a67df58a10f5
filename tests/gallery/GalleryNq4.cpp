/*
 * Renders the NQ-4 face into gallery pictures, with a fresh Deck for each state so nothing set for
 * one picture carries into the next. Each state is written straight into the processor: the tape
 * deck's stored values, track names and parameters. save then ticks the face and renders it at
 * scale 1.5. paintAll is added to the gallery under "nq4" by a static Gallery::Register.
 */
#include "../DeskTesting.h"
#include "../TestHelpers.h"
#include "Gallery.h"
#include "Nq4.h"

// The NQ-4 tape deck face in the states a user meets: a fresh tape at rest, playing with names on
// the plates and levels on the meters, recording, a plate being written, the hatch open.
namespace
{
constexpr float scale = 1.5f;

// Members are built in declaration order, so proc exists before link refers to it, and link and
// desk exist before face is built on them; they are destroyed in reverse.
struct Deck
{
    Deck()
    {
        face.setLookAndFeel (&look);
        face.setBounds (0, 0, 620, 590);
    }

    ~Deck() { face.setLookAndFeel (nullptr); }

    // Fills the values the face reads for its transport: position and counter both get seconds,
    // and levels[t] goes to meter t for t from 0 to 3.
    void publish (Studio::TransportState state, double seconds, std::array<float, 4> levels)
    {
        proc.tapeDeck.displayTransport.store (state);
        proc.tapeDeck.positionSeconds.store (seconds);
        proc.tapeDeck.counterSeconds.store (seconds);
        for (size_t t = 0; t < levels.size(); ++t)
            proc.meterLevels[t].store (levels[t]);
    }

    // Names tracks from 0 in the order given; an empty string is set like any other name.
    void name (std::initializer_list<const char*> names)
    {
        int t = 0;
        for (auto* n : names)
            proc.setTrackName (t++, n);
    }

    void save (const juce::String& picture)
    {
        // Ticking before rendering gives the face a chance to take up whatever was stored since it
        // was built.
        face.tick();
        Gallery::save (Gallery::render (face, scale), "nq4-" + picture + "@1.5");
    }

    // The counter, record LED and meters close up: 0 VU on meter 1, the +3 stop on meter 2.
    void saveDisplays (const juce::String& picture)
    {
        const juce::Rectangle<int> displays { 360, 44, 244, 110 };
        Gallery::save (Gallery::draw (displays.getWidth(), displays.getHeight(), 4.0f, [&] (juce::Graphics& g)
                                      {
                                          // Moving the origin to (−360, −44) puts the displays'
                                          // corner at the picture's origin, and the rest of the
                                          // face paints outside the 244 by 110 area.
                                          g.setOrigin (-displays.getPosition());
                                          face.paintEntireComponent (g, false);
                                      }),
                       "nq4-" + picture + "-displays@4");
    }

    StudioProcessor proc;
    Studio::DeskLink link { proc };
    Hardware::Look look;
    juce::Component desk;
    Units::Nq4 face { link, desk };
};

void paintAll()
{
    {
        Deck d;
        d.save ("stopped");
    }
    {
        Deck d;
        d.proc.setSheetTitle ("Song");
        d.name ({ "Beat", "Bass line", "", "" });
        // recordedLength = 142 × 24000 = 3,408,000.
        d.proc.tapeDeck.recordedLength.store ((int64_t) (142.0 * 24000.0));
        d.publish (Studio::TransportState::Playing, 83.4, { 0.125893f, 0.3f, 0.04f, 0.0f });
        d.save ("playing");
        d.saveDisplays ("playing");
    }
    {
        Deck d;
        Testing::setParam (d.proc, "nq2_arm", 1.0f);
        Testing::setParam (d.proc, "nq2_input", 1.0f);
        d.proc.tapeDeck.recordedLength.store ((int64_t) (65.0 * 24000.0));
        d.publish (Studio::TransportState::Recording, 65.0, { 0.0f, 0.9f, 0.0f, 0.0f });
        d.save ("recording");
        // Only displayPaused changes between this picture and the one before it.
        d.proc.tapeDeck.displayPaused.store (true);
        d.save ("recording-paused");
    }
    {
        // Plates and the cassette's label written in Japanese, Chinese and with emoji.
        Deck d;
        d.proc.setSheetTitle (juce::String::fromUTF8 ("\xe5\xa4\x8f\xe3\x81\xae\xe6\xad\x8c \xf0\x9f\x8e\xb8")); // 夏の歌 🎸
        d.proc.setTrackName (0, juce::String::fromUTF8 ("\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0"));                 // ドラム
        d.proc.setTrackName (1, juce::String::fromUTF8 ("\xe8\xb4\x9d\xe6\x96\xaf"));                                 // 贝斯
        d.proc.setTrackName (2, juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9 Keys"));                                      // 🎹 Keys
        d.proc.setTrackName (3, juce::String::fromUTF8 ("Vox \xe2\x9d\xa4\xef\xb8\x8f"));                             // Vox ❤️
        d.save ("scripts");
    }
    {
        Deck d;
        d.publish (Studio::TransportState::Stopped, -0.25, { 0.0f, 0.0f, 0.0f, 0.0f });
        d.save ("counter-below-zero");
    }
    {
        Deck d;
        d.name ({ "", "Keys", "", "" });
        // The press at (190, 558) lands inside the 620 by 590 face, 32 above its bottom edge, and
        // is what sets a plate being written before the picture.
        Testing::Mouse().press (d.face, { 190.0f, 558.0f });
        d.save ("writing-a-plate");
    }
    {
        Deck d;
        // Calls the hatch's click handler directly, with no mouse event.
        d.face.hatch.onClick();
        d.save ("hatch-open");
    }
}

const Gallery::Register reg { { "nq4", paintAll } };
} // namespace
