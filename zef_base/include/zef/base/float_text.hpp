// The text forms of floating-point values in logs, fingerprints and dumps.
//
// Every form is the shortest decimal text that reads back to the same value
// (of the value's own width), except the fixed form, which rounds to a given
// number of decimals. Not-a-number is "NaN", infinities "inf" and "-inf".
#pragma once

#include <string>

namespace zef {

// Debug form: always with a fraction or an exponent. Magnitudes from 1e-4
// up to below 1e16 (and zero) are written plainly ("3.0", "0.1", "-0.0");
// others in exponent form without "+" or leading zeros ("1e-5", "1.5e16").
std::string debug_float(float value);
std::string debug_float(double value);

// Display form: plain decimal digits, never an exponent, and no fraction
// for a whole value ("3", "0.033333335", "10000000000000000").
std::string display_float(float value);
std::string display_float(double value);

// Exactly `decimals` digits after the point ("12.50" for 2); no point for 0.
std::string fixed_float(double value, int decimals);

}  // namespace zef
