#pragma once

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define VEDRA_LANE_PAIR_SSE2 1
#endif

namespace vedra
{
namespace detail
{
#if VEDRA_LANE_PAIR_SSE2
template <typename T>
struct LaneRegister;

template <>
struct LaneRegister<float>
{
    // Two of the four lanes carry the channels; the other two follow along unused.
    using Register = __m128;
    using Mask = __m128;
    static Register set (float a, float b) noexcept { return _mm_unpacklo_ps (_mm_set_ss (a), _mm_set_ss (b)); }
    static Register broadcast (float a) noexcept { return _mm_set1_ps (a); }
    static float first (Register r) noexcept { return _mm_cvtss_f32 (r); }
    static float second (Register r) noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (r, r, 1)); }
    static Register add (Register a, Register b) noexcept { return _mm_add_ps (a, b); }
    static Register sub (Register a, Register b) noexcept { return _mm_sub_ps (a, b); }
    static Register mul (Register a, Register b) noexcept { return _mm_mul_ps (a, b); }
    static Register div (Register a, Register b) noexcept { return _mm_div_ps (a, b); }
    static Register max (Register a, Register b) noexcept { return _mm_max_ps (a, b); }
    static Register min (Register a, Register b) noexcept { return _mm_min_ps (a, b); }
    static Register bitAnd (Register a, Register b) noexcept { return _mm_and_ps (a, b); }
    static Register bitAndNot (Register a, Register b) noexcept { return _mm_andnot_ps (a, b); }
    static Register bitOr (Register a, Register b) noexcept { return _mm_or_ps (a, b); }
    static Register bitXor (Register a, Register b) noexcept { return _mm_xor_ps (a, b); }
    static Mask greater (Register a, Register b) noexcept { return _mm_cmpgt_ps (a, b); }
    static Mask lessOrEqual (Register a, Register b) noexcept { return _mm_cmple_ps (a, b); }
    static Mask allOnes() noexcept { return _mm_castsi128_ps (_mm_set1_epi32 (-1)); }
    static Mask maskAnd (Mask a, Mask b) noexcept { return bitAnd (a, b); }
    static Mask maskNot (Mask a) noexcept { return bitXor (a, allOnes()); }
    static Register negate (Register a) noexcept { return bitXor (a, broadcast (-0.0f)); }
    static Register abs (Register a) noexcept { return bitAndNot (broadcast (-0.0f), a); }
    static Register select (Mask m, Register a, Register b) noexcept { return bitOr (bitAnd (m, a), bitAndNot (m, b)); }
    static bool any (Mask m) noexcept { return (_mm_movemask_ps (m) & 3) != 0; }
};

template <>
struct LaneRegister<double>
{
    using Register = __m128d;
    using Mask = __m128d;
    static Register set (double a, double b) noexcept { return _mm_set_pd (b, a); }
    static Register broadcast (double a) noexcept { return _mm_set1_pd (a); }
    static double first (Register r) noexcept { return _mm_cvtsd_f64 (r); }
    static double second (Register r) noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (r, r)); }
    static Register add (Register a, Register b) noexcept { return _mm_add_pd (a, b); }
    static Register sub (Register a, Register b) noexcept { return _mm_sub_pd (a, b); }
    static Register mul (Register a, Register b) noexcept { return _mm_mul_pd (a, b); }
    static Register div (Register a, Register b) noexcept { return _mm_div_pd (a, b); }
    static Register max (Register a, Register b) noexcept { return _mm_max_pd (a, b); }
    static Register min (Register a, Register b) noexcept { return _mm_min_pd (a, b); }
    static Register bitAnd (Register a, Register b) noexcept { return _mm_and_pd (a, b); }
    static Register bitAndNot (Register a, Register b) noexcept { return _mm_andnot_pd (a, b); }
    static Register bitOr (Register a, Register b) noexcept { return _mm_or_pd (a, b); }
    static Register bitXor (Register a, Register b) noexcept { return _mm_xor_pd (a, b); }
    static Mask greater (Register a, Register b) noexcept { return _mm_cmpgt_pd (a, b); }
    static Mask lessOrEqual (Register a, Register b) noexcept { return _mm_cmple_pd (a, b); }
    static Mask allOnes() noexcept { return _mm_castsi128_pd (_mm_set1_epi32 (-1)); }
    static Mask maskAnd (Mask a, Mask b) noexcept { return bitAnd (a, b); }
    static Mask maskNot (Mask a) noexcept { return bitXor (a, allOnes()); }
    static Register negate (Register a) noexcept { return bitXor (a, broadcast (-0.0)); }
    static Register abs (Register a) noexcept { return bitAndNot (broadcast (-0.0), a); }
    static Register select (Mask m, Register a, Register b) noexcept { return bitOr (bitAnd (m, a), bitAndNot (m, b)); }
    static bool any (Mask m) noexcept { return _mm_movemask_pd (m) != 0; }

    /** 2^(j/32) = hi + lo for j = 0..31; lo holds what hi's rounding left out. */
    static constexpr double exp2Table[32][2] = {
        { 0x1.0000000000000p+0, 0x0.0p+0 },
        { 0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55 },
        { 0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54 },
        { 0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54 },
        { 0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55 },
        { 0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54 },
        { 0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54 },
        { 0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55 },
        { 0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55 },
        { 0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54 },
        { 0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55 },
        { 0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59 },
        { 0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56 },
        { 0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55 },
        { 0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54 },
        { 0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54 },
        { 0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54 },
        { 0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55 },
        { 0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55 },
        { 0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54 },
        { 0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54 },
        { 0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57 },
        { 0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56 },
        { 0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54 },
        { 0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54 },
        { 0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56 },
        { 0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55 },
        { 0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56 },
        { 0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55 },
        { 0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54 },
        { 0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54 },
        { 0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54 },
    };

    /** e^x = 2^k 2^(j/32) e^r with x = (32k + j) ln2/32 + r, |r| <= ln2/64. ln2/32 is split so that the
        product with a whole number below 2^17 is exact, and the degree-6 Taylor polynomial leaves below
        2^-58 of e^r - 1 out. Summing the table's hi last, every other rounding is below 2^-56 of the
        result, so the error stays below 0.63 units in the last place: one of the two doubles around e^x. */
    static Register exp (Register x) noexcept
    {
        const Register shift = _mm_set1_pd (0x1.8p52); // adding it rounds to a whole number in the low bits
        const Register t = _mm_add_pd (_mm_mul_pd (x, _mm_set1_pd (0x1.71547652b82fep+5)), shift);
        const Register n = _mm_sub_pd (t, shift);
        const Register r = _mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (n, _mm_set1_pd (0x1.62e42fefa0000p-6))),
                                       _mm_mul_pd (n, _mm_set1_pd (0x1.cf79abc9e3b3ap-45)));

        // 2^k from n = 32k + j: clear j, move k into the exponent field and add the bias. Scaling the table
        // entries by it is exact and takes the scaling off the end of the chain.
        const __m128i bits = _mm_castpd_si128 (t);
        const __m128i exponent = _mm_slli_epi64 (_mm_andnot_si128 (_mm_set1_epi64x (31), bits), 47);
        const Register scale = _mm_castsi128_pd (_mm_add_epi64 (exponent, _mm_set1_epi64x (0x3ff0000000000000)));
        const int j0 = _mm_cvtsi128_si32 (bits) & 31, j1 = _mm_cvtsi128_si32 (_mm_unpackhi_epi64 (bits, bits)) & 31;
        const Register hi = _mm_mul_pd (_mm_loadh_pd (_mm_load_sd (&exp2Table[j0][0]), &exp2Table[j1][0]), scale);
        const Register lo = _mm_mul_pd (_mm_loadh_pd (_mm_load_sd (&exp2Table[j0][1]), &exp2Table[j1][1]), scale);

        // hi e^r = hi + (hi r + lo) + hi (r^2 (c2 + c3 r) + r^4 (c4 + c5 r + c6 r^2)), in short chains.
        const Register r2 = _mm_mul_pd (r, r), r4 = _mm_mul_pd (r2, r2);
        const Register c23 = _mm_add_pd (_mm_set1_pd (0x1.0p-1), _mm_mul_pd (r, _mm_set1_pd (0x1.5555555555555p-3)));
        const Register c45 = _mm_add_pd (_mm_set1_pd (0x1.5555555555555p-5), _mm_mul_pd (r, _mm_set1_pd (0x1.1111111111111p-7)));
        const Register c456 = _mm_add_pd (c45, _mm_mul_pd (r2, _mm_set1_pd (0x1.6c16c16c16c17p-10)));
        const Register higher = _mm_mul_pd (hi, _mm_add_pd (_mm_mul_pd (r2, c23), _mm_mul_pd (r4, c456)));
        return _mm_add_pd (hi, _mm_add_pd (_mm_add_pd (_mm_mul_pd (hi, r), lo), higher));
    }
};
#else
/** Two plain values where no SSE2 exists; the same operations one lane at a time. */
template <typename T>
struct LaneRegister
{
    struct Register
    {
        T lane[2];
    };
    struct Mask
    {
        bool lane[2];
    };

    template <typename Operation>
    static Register map (Register a, Register b, Operation op) noexcept
    {
        return { { op (a.lane[0], b.lane[0]), op (a.lane[1], b.lane[1]) } };
    }

    static Register set (T a, T b) noexcept { return { { a, b } }; }
    static Register broadcast (T a) noexcept { return { { a, a } }; }
    static T first (Register r) noexcept { return r.lane[0]; }
    static T second (Register r) noexcept { return r.lane[1]; }
    static Register add (Register a, Register b) noexcept { return map (a, b, [] (T x, T y) { return x + y; }); }
    static Register sub (Register a, Register b) noexcept { return map (a, b, [] (T x, T y) { return x - y; }); }
    static Register mul (Register a, Register b) noexcept { return map (a, b, [] (T x, T y) { return x * y; }); }
    static Register div (Register a, Register b) noexcept { return map (a, b, [] (T x, T y) { return x / y; }); }
    static Register max (Register a, Register b) noexcept { return map (a, b, [] (T x, T y) { return x > y ? x : y; }); }
    static Register min (Register a, Register b) noexcept { return map (a, b, [] (T x, T y) { return x < y ? x : y; }); }
    static Register negate (Register a) noexcept { return { { -a.lane[0], -a.lane[1] } }; }
    static Register abs (Register a) noexcept { return { { std::abs (a.lane[0]), std::abs (a.lane[1]) } }; }
    static Register select (Mask m, Register a, Register b) noexcept
    {
        return { { m.lane[0] ? a.lane[0] : b.lane[0], m.lane[1] ? a.lane[1] : b.lane[1] } };
    }
    static Mask greater (Register a, Register b) noexcept { return { { a.lane[0] > b.lane[0], a.lane[1] > b.lane[1] } }; }
    static Mask lessOrEqual (Register a, Register b) noexcept { return { { a.lane[0] <= b.lane[0], a.lane[1] <= b.lane[1] } }; }
    static Mask allOnes() noexcept { return { { true, true } }; }
    static Mask maskAnd (Mask a, Mask b) noexcept { return { { a.lane[0] && b.lane[0], a.lane[1] && b.lane[1] } }; }
    static Mask maskNot (Mask a) noexcept { return { { ! a.lane[0], ! a.lane[1] } }; }
    static bool any (Mask m) noexcept { return m.lane[0] || m.lane[1]; }
    static Register exp (Register a) noexcept { return { { std::exp (a.lane[0]), std::exp (a.lane[1]) } }; }
};
#endif
} // namespace detail

/** Two channels side by side, so that two independent per-sample recursions run as one instruction
    stream. Every operation is the IEEE operation of each lane, unfused and in the order written, so a
    lane holds exactly what the same expression gives on scalars; exp is the one exception (see there).
    SSE2 registers where available, two plain values elsewhere. T is float or double. */
template <typename T>
class LanePair
{
    using Ops = detail::LaneRegister<T>;

public:
    /** Lanes that are all ones (true) or all zeros (false), from a comparison. */
    class Mask
    {
    public:
        static Mask all() noexcept { return Mask (Ops::allOnes()); }
        friend Mask operator& (Mask a, Mask b) noexcept { return Mask (Ops::maskAnd (a.m, b.m)); }
        friend Mask operator~ (Mask a) noexcept { return Mask (Ops::maskNot (a.m)); }
        /** True when either lane is set. */
        bool any() const noexcept { return Ops::any (m); }

        explicit Mask (typename Ops::Mask mask) noexcept : m (mask) {}
        typename Ops::Mask m; // the register, for the lane operations
    };

    /** Both lanes the same value, so that constants mix with pairs. */
    LanePair (T both) noexcept : r (Ops::broadcast (both)) {}
    LanePair (T first, T second) noexcept : r (Ops::set (first, second)) {}

    T first() const noexcept { return Ops::first (r); }
    T second() const noexcept { return Ops::second (r); }

    friend LanePair operator+ (LanePair a, LanePair b) noexcept { return LanePair (Ops::add (a.r, b.r)); }
    friend LanePair operator- (LanePair a, LanePair b) noexcept { return LanePair (Ops::sub (a.r, b.r)); }
    friend LanePair operator* (LanePair a, LanePair b) noexcept { return LanePair (Ops::mul (a.r, b.r)); }
    friend LanePair operator/ (LanePair a, LanePair b) noexcept { return LanePair (Ops::div (a.r, b.r)); }
    LanePair& operator+= (LanePair b) noexcept { return *this = *this + b; }

    friend LanePair operator- (LanePair a) noexcept { return LanePair (Ops::negate (a.r)); }
    friend LanePair abs (LanePair a) noexcept { return LanePair (Ops::abs (a.r)); }

    /** juce::jlimit per lane, NaN passing through as there. */
    friend LanePair limit (LanePair lower, LanePair upper, LanePair value) noexcept
    {
        // The SSE2 max and min return their second operand unless the first wins the comparison.
        return LanePair (Ops::min (upper.r, Ops::max (lower.r, value.r)));
    }

    friend Mask operator> (LanePair a, LanePair b) noexcept { return Mask (Ops::greater (a.r, b.r)); }
    friend Mask operator<= (LanePair a, LanePair b) noexcept { return Mask (Ops::lessOrEqual (a.r, b.r)); }

    /** Per lane, ifSet where the mask is set, otherwise ifClear. */
    friend LanePair select (Mask mask, LanePair ifSet, LanePair ifClear) noexcept
    {
        return LanePair (Ops::select (mask.m, ifSet.r, ifClear.r));
    }

    /** e^x per lane for |x| <= 700 (double only). SSE2: within 0.63 units in the last place of the exact
        value; elsewhere std::exp. */
    friend LanePair exp (LanePair x) noexcept { return LanePair (Ops::exp (x.r)); }

private:
    explicit LanePair (typename Ops::Register value) noexcept : r (value) {}
    typename Ops::Register r;
};
} // namespace vedra
