// Bank reads across voices in SIMD lanes: OscBank::process for one note per lane, the table
// entries gathered. Per-target code: included by engine/voicelanes.cpp once for every
// instruction set it is compiled for (Highway's foreach_target).
#if defined(TARN_ENGINE_OSCBANK_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef TARN_ENGINE_OSCBANK_LANES_INL_H_
#undef TARN_ENGINE_OSCBANK_LANES_INL_H_
#else
#define TARN_ENGINE_OSCBANK_LANES_INL_H_
#endif

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace tarnlanes
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// What every lane shares of one bank.
struct BankMix
{
    const double* saw; // the shared tables (OscBank::sawTable)
    const double* rect;
    double sawLevel;  // share of the sawtooth
    double rectLevel; // share of the rectangle
    double fadeStep;  // 1 / fade length
};

// The wave mix at `entry` per lane: a wave with no share is not read.
template <class VI>
HWY_INLINE hn::Vec<hn::RebindToFloat<hn::DFromV<VI>>> bankMixAt(const BankMix& bank, VI entry)
{
    const hn::RebindToFloat<hn::DFromV<VI>> d;
    if (bank.rectLevel == 0.0)
        return hn::Mul(hn::Set(d, bank.sawLevel), hn::GatherIndex(d, bank.saw, entry));
    if (bank.sawLevel == 0.0)
        return hn::Mul(hn::Set(d, bank.rectLevel), hn::GatherIndex(d, bank.rect, entry));
    return hn::MulAdd(hn::Set(d, bank.sawLevel), hn::GatherIndex(d, bank.saw, entry),
                      hn::Mul(hn::Set(d, bank.rectLevel), hn::GatherIndex(d, bank.rect, entry)));
}

// One sample's read per lane. phase: the note's accumulator at this sample (its low 32 bits
// count), octave: its left shift, waveOffset/fadeFrom: the note's wave set and the one it fades
// over from, fadeLeft: samples of fade left at this sample (<= 0: none). Returns the sample.
template <class VU, class VI, class VD>
HWY_INLINE VD bankRead(const BankMix& bank, VU phase, VU octave, VI waveOffset, VI fadeFrom,
                       VD fadeLeft, bool mayFade)
{
    const hn::DFromV<VI> di;
    const hn::DFromV<VD> d;
    // Bits 16..27 of the shifted phase: the high bits a 64-bit lane keeps never reach them.
    const VU shifted = hn::ShiftRight<16>(hn::Shl(phase, octave));
    const VI index = hn::And(hn::BitCast(di, shifted), hn::Set(di, 0xFFF));
    VD w = bankMixAt(bank, hn::Add(waveOffset, index));
    if (!mayFade) return w;
    const auto fading = hn::Gt(fadeLeft, hn::Zero(d));
    if (hn::AllFalse(d, fading)) return w;
    const VD from = hn::Mul(fadeLeft, hn::Set(d, bank.fadeStep));
    const VD old = bankMixAt(bank, hn::Add(fadeFrom, index));
    return hn::IfThenElse(fading, hn::Add(w, hn::Mul(from, hn::Sub(old, w))), w);
}

} // namespace HWY_NAMESPACE
} // namespace tarnlanes
HWY_AFTER_NAMESPACE();

#endif // TARN_ENGINE_OSCBANK_LANES_INL_H_
