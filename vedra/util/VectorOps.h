#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vedra
{
/** The one home of the vector routines the DSP uses. JUCE's FloatVectorOperations are vectorised on
    every platform we build for (and call Accelerate on Apple), so they serve everywhere.
    All routines work on n floats, never allocate and are safe on the audio thread. */
namespace VectorOps
{
inline void multiply (float* dst, const float* src, int n) noexcept { juce::FloatVectorOperations::multiply (dst, src, n); }
inline void multiply (float* dst, const float* a, const float* b, int n) noexcept { juce::FloatVectorOperations::multiply (dst, a, b, n); }
inline void scale (float* dst, float gain, int n) noexcept { juce::FloatVectorOperations::multiply (dst, gain, n); }
inline void scale (float* dst, const float* src, float gain, int n) noexcept { juce::FloatVectorOperations::multiply (dst, src, gain, n); }
inline void add (float* dst, const float* src, int n) noexcept { juce::FloatVectorOperations::add (dst, src, n); }
inline void add (float* dst, const float* a, const float* b, int n) noexcept { juce::FloatVectorOperations::add (dst, a, b, n); }
inline void addScalar (float* dst, float value, int n) noexcept { juce::FloatVectorOperations::add (dst, value, n); }
inline void subtract (float* dst, const float* a, const float* b, int n) noexcept { juce::FloatVectorOperations::subtract (dst, a, b, n); }
/** dst += src * gain */
inline void addScaled (float* dst, const float* src, float gain, int n) noexcept { juce::FloatVectorOperations::addWithMultiply (dst, src, gain, n); }
/** dst += a * b */
inline void addProduct (float* dst, const float* a, const float* b, int n) noexcept { juce::FloatVectorOperations::addWithMultiply (dst, a, b, n); }
inline void fill (float* dst, float value, int n) noexcept { juce::FloatVectorOperations::fill (dst, value, n); }
inline void clear (float* dst, int n) noexcept { juce::FloatVectorOperations::clear (dst, n); }
inline void copy (float* dst, const float* src, int n) noexcept { juce::FloatVectorOperations::copy (dst, src, n); }
inline void clip (float* dst, const float* src, float low, float high, int n) noexcept { juce::FloatVectorOperations::clip (dst, src, low, high, n); }
} // namespace VectorOps
} // namespace vedra
