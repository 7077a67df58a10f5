#pragma once

// Placeholder until the chorus/phaser lands.
namespace Studio
{
class ChorusPhaser
{
public:
    void prepare (double) {}
    void process (const float*, float*, float*, int, bool, bool, float, float) {}
};
}
