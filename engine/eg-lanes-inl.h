// The envelope's step across voices in SIMD lanes: EG::update for the lanes that stay in their
// stage. Per-target code: included by engine/voicelanes.cpp once for every instruction set it
// is compiled for (Highway's foreach_target).
#if defined(TARN_ENGINE_EG_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef TARN_ENGINE_EG_LANES_INL_H_
#undef TARN_ENGINE_EG_LANES_INL_H_
#else
#define TARN_ENGINE_EG_LANES_INL_H_
#endif

#include "engine/eg.h"

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace tarnlanes
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// The level after one step per lane (stage: EG::Stage as a double; idle lanes keep theirs).
// `changes` marks the lanes whose stage ends with this step (an attack reaching 1, a decay or
// release reaching its end level): those must take EG::update itself, which starts the next
// stage.
template <class VD>
HWY_INLINE VD egStep(VD level, VD target, VD rate, VD end, VD stage,
                     hn::Mask<hn::DFromV<VD>>& changes)
{
    const hn::DFromV<VD> d;
    const VD attack = hn::Set(d, static_cast<double>(EG::kAttack));
    const VD decay = hn::Set(d, static_cast<double>(EG::kDecay));
    const VD stepped = hn::IfThenElse(hn::Ge(stage, attack),
                                      hn::Add(level, hn::Mul(hn::Sub(target, level), rate)), level);
    const auto attackEnds = hn::And(hn::Eq(stage, attack), hn::Ge(stepped, hn::Set(d, 1.0)));
    const auto fallEnds = hn::And(hn::Ge(stage, decay), hn::Le(stepped, end));
    changes = hn::Or(attackEnds, fallEnds);
    return stepped;
}

} // namespace HWY_NAMESPACE
} // namespace tarnlanes
HWY_AFTER_NAMESPACE();

#endif // TARN_ENGINE_EG_LANES_INL_H_
