/*
 * Designs a low or high shelf in double and stores its coefficients, divided by a0, as the floats
 * runSection uses.
 */
#include "dsp/Biquad.h"

namespace Studio
{
void designShelf (bool high, float gainDb, double f0, double rate, float* c)
{
    const double f = std::min (f0, 0.45 * rate);
    // Amplitude from decibels over 40, so +6 dB gives about 1.41 and 0 dB gives 1, where numerator
    // and denominator match and the section is flat.
    const double a = std::pow (10.0, (double) gainDb / 40.0);
    const double w = twoPi * f / rate;
    const double cs = std::cos (w);
    // The cookbook's 2 sqrt(A) alpha term at slope 1, where alpha is sin w over the square root of
    // two.
    const double k = std::sin (w) * std::sqrt (2.0) * std::sqrt (a);
    const double ap = a + 1.0, am = a - 1.0;

    double b0, b1, b2, a0, a1, a2;
    if (high)
    {
        b0 = a * (ap + am * cs + k);
        b1 = -2.0 * a * (am + ap * cs);
        b2 = a * (ap + am * cs - k);
        a0 = ap - am * cs + k;
        a1 = 2.0 * (am - ap * cs);
        a2 = ap - am * cs - k;
    }
    else
    {
        b0 = a * (ap - am * cs + k);
        b1 = 2.0 * a * (am - ap * cs);
        b2 = a * (ap - am * cs - k);
        a0 = ap + am * cs + k;
        a1 = -2.0 * (am + ap * cs);
        a2 = ap + am * cs - k;
    }
    storeSection ({ b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 }, c);
}
} // namespace Studio
