/*
 * Declares an empty settings struct and a synth whose prepare, note and render calls do nothing,
 * leaving render's buffer untouched.
 */
#pragma once

// Placeholder until the synthesizer voice lands.
namespace Q580
{
struct ClassicSettings
{
};

class ClassicSynth
{
public:
    void prepare (double) {}
    void reset() {}
    void releaseAll() {}
    void noteOn (int, const ClassicSettings&) {}
    void noteOff (int, const ClassicSettings&) {}
    void render (float*, int, const ClassicSettings&) {}
};
}
