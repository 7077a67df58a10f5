#pragma once

// Placeholder until the synthesizer's level stage lands.
namespace Studio
{
struct SynthLevel
{
    float gain = 1.0f;
};
}
