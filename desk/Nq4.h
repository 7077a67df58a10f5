#pragma once

#include "Hardware.h"
#include "PaperPen.h"
#include "processor/DeskLink.h"
#include "Unit.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace Units
{
// The NQ-4 cassette four-track's face: cassette window, counter, VU meters, transport keys, record
// LED, noise-reduction switch, pitch knob, four track strips with their name plates, the live monitor
// and master section, and a service hatch over the seven tape-character trimmers.
//
// Message thread only. The face acts on the engine through its controls' attachments, the tape
// command ring and the track names; it reads the engine only in tick() and in the
// displays' paint functions, from the published atomics.
class Nq4 : public Unit
{
public:
    // `desk` is only where the knobs show their value pop-ups.
    Nq4 (Studio::DeskLink& studio, juce::Component& desk);

    void mouseDown (const juce::MouseEvent& e) override;
    void resized() override;

    // Every 33 ms: repaints only the displays whose published value moved past its threshold, the
    // record LED when it turns, and the whole face when a track name changed; lights the keys.
    void tick() override;
    void paintFace (juce::Graphics& g) override;
    void paintOver (juce::Graphics& g) override;

    // What track i's name plate reads: its name, or the source of an unnamed track.
    juce::String plateText (int track) const;
    // Where track i's name plate lies on the face.
    juce::Rectangle<float> plateArea (int track) const;

    // The cassette window: label, turning reels and status line.
    class Cassette : public juce::Component
    {
    public:
        explicit Cassette (Studio::DeskLink& studio) : link (studio) {}
        void paint (juce::Graphics& g) override;

        // Whether the tape moved or a text changed since the last paint.
        bool changed() const;

        // "Stopped   1:23 / 10:00": the transport state and the tape position.
        juce::String status() const;
        // "recorded to 1:05", or empty while nothing is recorded.
        juce::String recordedTo() const;
        // The handwritten label: the sheet title and the side.
        juce::String label() const;

        // Radii of the supply (left) and take-up (right) tape packs at a tape position.
        struct Packs { float left, right; };
        static Packs packs (double positionSeconds);

        Studio::DeskLink& link;
        double shownPosition = -1.0;
        juce::String shownStatus, shownRecordedTo, shownLabel;
    };

    // The three-wheel counter, rolling like an odometer.
    class Counter : public juce::Component
    {
    public:
        explicit Counter (Studio::DeskLink& studio) : link (studio) {}
        void paint (juce::Graphics& g) override;

        // A wheel shows `digit` and, `roll` of the way on (0..1), the next digit coming up.
        struct Wheel { int digit; double roll; };
        // Hundreds, tens and units wheels for a counter reading.
        static std::array<Wheel, 3> wheels (double counterSeconds);

        Studio::DeskLink& link;
        double shownCount = 1.0e9; // never a real reading, so the first tick repaints
    };

    // One track's needle VU meter.
    class VuMeter : public juce::Component
    {
    public:
        VuMeter (Studio::DeskLink& studio, int trackIndex) : link (studio), track (trackIndex) {}
        void paint (juce::Graphics& g) override;

        // The needle's angle (radians clockwise from upright) for a published level; 0 VU is -18 dBFS.
        static float needleAngle (float level);
        // The scale's angle for a reading in dB, from -20 (left stop) to +3 (right stop).
        static float scaleAngle (float dB);
        // The level of this meter's track, published by the audio thread.
        float level() const;

        Studio::DeskLink& link;
        int track;
        float shownLevel = -1.0f;
    };

    // The screwed plate over the service trimmers; a click opens or shuts it.
    class Hatch : public juce::Component
    {
    public:
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics& g) override;

        std::function<void()> onClick;
        bool open = false;
    };

    // The circuit board under the hatch with the seven tape-character trimmers.
    class Inspection : public juce::Component
    {
    public:
        Inspection (Studio::DeskLink& studio, juce::Component& desk);
        void paint (juce::Graphics& g) override;
        void resized() override;

        std::vector<std::unique_ptr<Hardware::Control>> knobs;
        juce::TextButton closeButton { "Close" };
    };

    struct Strip
    {
        std::unique_ptr<Hardware::Segmented> source;
        juce::ToggleButton arm { "Rec" };
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> armAttachment;
        juce::Rectangle<int> area;
    };

    Studio::DeskLink& link;
    PaperPen pen;
    std::array<juce::String, 4> shownNames;
    Cassette cassette;
    Counter counter;
    std::vector<std::unique_ptr<VuMeter>> meters;
    Hatch hatch;
    Inspection inspection;
    juce::TextButton recButton { "Rec" }, playButton { "Play" }, rewButton { "Rew" }, ffwButton { "F.Fwd" },
        stopButton { "Stop" }, pauseButton { "Pause" };
    juce::TextButton resetCounterButton, returnToZeroButton;
    juce::ToggleButton nrSwitch { "Noise red." };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> nrAttachment;
    std::array<Strip, 4> strips;
    juce::Rectangle<float> recLed;
    bool recLedOn = false;

private:
    void buildKeys();
    void buildStrip (int track, juce::Component& desk);
    void addKnob (const juce::String& paramId, const juce::String& title, juce::Rectangle<int> bounds,
                  juce::Component& desk);
    void addFader (const juce::String& paramId, const juce::String& title, const juce::String& style,
                   juce::Rectangle<int> bounds, juce::Component& desk);
    void openPlate (int track);
    void renderFaceAgain();
    void hatchClicked();
    void closeClicked();
    bool recordLedLit() const;
    void lightKeys();

    void drawPlate (juce::Graphics& g, int track) const;
    void drawKnobTitles (juce::Graphics& g) const;

    JUCE_DECLARE_NON_COPYABLE (Nq4)
};
} // namespace Units
