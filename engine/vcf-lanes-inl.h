// The VCF across voices in SIMD lanes: one channel of VCF::process per lane, the same
// arithmetic. Per-target code: included by engine/voicelanes.cpp once for every instruction
// set it is compiled for (Highway's foreach_target).
#if defined(TARN_ENGINE_VCF_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef TARN_ENGINE_VCF_LANES_INL_H_
#undef TARN_ENGINE_VCF_LANES_INL_H_
#else
#define TARN_ENGINE_VCF_LANES_INL_H_
#endif

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace tarnlanes
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// One channel: x the input, s1..s3 that channel's states; G, K, alpha0, beta2, beta3 the
// voices' coefficients (VCF::update). Returns the output.
template <class V>
HWY_INLINE V vcfChannel(bool highpass, V x, V& s1, V& s2, V& s3, V G, V K, V alpha0, V beta2,
                        V beta3)
{
    const hn::DFromV<V> d;
    const V p = hn::Mul(hn::Sub(x, s1), G);
    const V y1 = hn::Add(s1, p);
    s1 = hn::Add(y1, p);
    // Positive feedback sums boosted, both signs clipped: selects, as in the scalar filter.
    V S = hn::Add(hn::Mul(beta2, s2), hn::Mul(beta3, s3));
    S = hn::IfThenElse(hn::Gt(S, hn::Zero(d)), hn::Mul(S, hn::Set(d, 1.17)), S);
    S = hn::Min(hn::Max(S, hn::Set(d, -4.0)), hn::Set(d, 4.0));
    const V two = hn::Set(d, 2.0);
    if (!highpass)
    {
        const V u = hn::Mul(hn::Add(y1, S), alpha0);
        const V q = hn::Mul(hn::Sub(u, s2), G);
        const V y2 = hn::Add(s2, q);
        s2 = hn::Add(y2, q);
        const V r = hn::Mul(hn::Sub(hn::Mul(K, y2), s3), G);
        s3 = hn::Add(s3, hn::Mul(two, r));
        return y2;
    }
    const V u = hn::Mul(hn::Add(hn::Sub(x, y1), S), alpha0);
    const V r = hn::Mul(hn::Sub(hn::Mul(K, u), s3), G);
    const V l3 = hn::Add(s3, r);
    s3 = hn::Add(l3, r);
    const V q = hn::Mul(hn::Sub(hn::Sub(hn::Mul(K, u), l3), s2), G);
    s2 = hn::Add(s2, hn::Mul(two, q));
    return u;
}

} // namespace HWY_NAMESPACE
} // namespace tarnlanes
HWY_AFTER_NAMESPACE();

#endif // TARN_ENGINE_VCF_LANES_INL_H_
