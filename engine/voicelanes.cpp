// The per-voice work across voices in SIMD lanes, compiled once per instruction set and chosen
// at run time (Highway's dynamic dispatch).
#include "engine/voicelanes.h"

#include <algorithm>

#undef HWY_TARGET_INCLUDE
// HWY_TARGET_INCLUDE names this very file, so foreach_target.h includes it again once per compiled
// instruction set. The code between HWY_BEFORE_NAMESPACE and HWY_AFTER_NAMESPACE is therefore
// built several times, each copy in its own HWY_NAMESPACE, while the HWY_ONCE part is built once.
#define HWY_TARGET_INCLUDE "engine/voicelanes.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/eg-lanes-inl.h"
#include "engine/oscbank-lanes-inl.h"
#include "engine/vcf-lanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace tarnlanes
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;
using DI = hn::RebindToSigned<D>;
using DU = hn::RebindToUnsigned<D>;
using VD = hn::Vec<D>;
using VI = hn::Vec<DI>;
using VU = hn::Vec<DU>;

// An amplitude envelope that changes stage in this step takes the voice's own scalar step, so
// stage changes happen exactly as in EG::update.
void stepStageChanges(VoiceLanes::Lanes& L, Voice* voices, size_t first, size_t n,
                      const double* before, const double* changes)
{
    // `before` and `changes` are indexed from 0 within one vector group, while the lane arrays are
    // indexed from `first`.
    for (size_t l = 0; l < n; ++l)
    {
        const size_t lane = first + l;
        // Lanes at or past count are padding with no voice behind them, so L.voice is never read
        // for them.
        if (static_cast<int>(lane) >= L.count) break;
        // renderGroup stores the change mask as 1.0 for a lane whose stage changes in this step
        // and 0.0 otherwise.
        if (changes[l] == 0.0) continue;
        EG& eg = voices[L.voice[lane]].ampEG;
        // The lane's level before the vector step goes into the voice's EG first, so the scalar
        // update starts from the same point. Its results are then copied back for renderGroup to
        // reload.
        eg.level = before[l];
        eg.update();
        L.ampLevel[lane] = eg.level;
        L.ampTarget[lane] = eg.target;
        L.ampRate[lane] = eg.rate;
        L.ampEnd[lane] = eg.endLevel;
        L.ampStage[lane] = eg.stage;
    }
}

// This also bounds RenderLanes' accumulators: one row of a full vector for each of these samples.
constexpr int kSubBlock = 64; // samples rendered per pass over the lanes

// Up to kSubBlock samples of one group of lanes, starting at lane `g`: each sample's sums added
// to the accumulators (one vector per sample), each lane's note-group signal kept in groupL/R
// (kSubBlock rows of one vector).
void renderGroup(VoiceLanes::Lanes& L, const VoiceLanes::Shared& s, Voice* voices, size_t g, int m,
                 double* rawL, double* rawR, double* vcfL, double* vcfR, double* groupL,
                 double* groupR)
{
    const D d;
    const DI di;
    const DU du;
    const size_t N = hn::Lanes(d);
    HWY_ALIGN double before[VoiceLanes::kMaxVoices];
    HWY_ALIGN double changed[VoiceLanes::kMaxVoices];

    VU phase[3], increment[3], octave[3];
    VI waveOffset[3], fadeFrom[3];
    VD fadeLeft[3], reads[3];
    for (int b = 0; b < 3; ++b)
    {
        // Phases, increments and octaves are loaded as signed and bit-cast to unsigned, so the
        // per-sample phase addition wraps modulo 2^64.
        phase[b] = hn::BitCast(du, hn::Load(di, L.phase[b] + g));
        increment[b] = hn::BitCast(du, hn::Load(di, L.increment[b] + g));
        octave[b] = hn::BitCast(du, hn::Load(di, L.octave[b] + g));
        waveOffset[b] = hn::Load(di, L.waveOffset[b] + g);
        fadeFrom[b] = hn::Load(di, L.fadeFrom[b] + g);
        fadeLeft[b] = hn::Load(d, L.fadeLeft[b] + g);
        reads[b] = hn::Load(d, L.reads[b] + g);
    }
    VD level = hn::Load(d, L.ampLevel + g);
    VD target = hn::Load(d, L.ampTarget + g);
    VD rate = hn::Load(d, L.ampRate + g);
    VD end = hn::Load(d, L.ampEnd + g);
    VD stage = hn::Load(d, L.ampStage + g);
    const VD scale = hn::Load(d, L.ampScale + g);
    VD st[6];
    for (int k = 0; k < 6; ++k)
        st[k] = hn::Load(d, L.vcfState[k] + g);
    VD offset = hn::Load(d, L.vcfOffset + g);
    const VD G = hn::Load(d, L.vcfG + g);
    const VD K = hn::Load(d, L.vcfK + g);
    const VD alpha0 = hn::Load(d, L.vcfAlpha0 + g);
    const VD beta2 = hn::Load(d, L.vcfBeta2 + g);
    const VD beta3 = hn::Load(d, L.vcfBeta3 + g);
    const VD one = hn::Set(d, 1.0);
    BankMix banks[3];
    for (int b = 0; b < 3; ++b)
        banks[b] = {s.saw[b], s.rect[b], s.sawLevel[b], s.rectLevel[b], s.fadeStep[b]};
    // This is computed once from the fade lengths at the sub-block's start and holds for all m
    // samples. A lane whose fade runs out partway still counts.
    bool anyFade = false;
    for (int b = 0; b < 3; ++b)
        anyFade = anyFade || !hn::AllFalse(d, hn::Gt(fadeLeft[b], hn::Zero(d)));

    for (int i = 0; i < m; ++i)
    {
        // The three bank reads.
        VD sL = hn::Zero(d), sR = hn::Zero(d);
        const VD sample = hn::Set(d, static_cast<double>(i));
        for (int b = 0; b < 3; ++b)
        {
            // Subtracting the sample index gives the fade samples left at this sample without
            // storing them each time: fadeLeft 10 at sample 3 reads as 7. Multiplying by `reads`
            // silences a bank with no note for this lane, and gainL/gainR then place the read in
            // left and right.
            const VD w = hn::Mul(bankRead(banks[b], phase[b], octave[b], waveOffset[b], fadeFrom[b],
                                          hn::Sub(fadeLeft[b], sample), anyFade),
                                 reads[b]);
            sL = hn::MulAdd(hn::Set(d, s.gainL[b]), w, sL);
            sR = hn::MulAdd(hn::Set(d, s.gainR[b]), w, sR);
            phase[b] = hn::Add(phase[b], increment[b]);
        }

        // The amplitude envelope's step.
        hn::Mask<D> changes;
        // egStep steps every lane at once and flags in `changes` the lanes whose stage changes.
        // Only those lanes are redone through EG::update.
        const VD stepped = egStep(level, target, rate, end, stage, changes);
        if (!hn::AllFalse(d, changes))
        {
            // For changed lanes, stepStageChanges rewrites the lane arrays. The blends below then
            // take those values, and unchanged lanes keep the vector step.
            hn::Store(level, d, before);
            hn::Store(hn::IfThenElseZero(changes, one), d, changed);
            stepStageChanges(L, voices, g, N, before, changed);
            level = hn::IfThenElse(changes, hn::Load(d, L.ampLevel + g), stepped);
            // Lanes without a change keep their vector state; the others take the voice's.
            target = hn::IfThenElse(changes, hn::Load(d, L.ampTarget + g), target);
            rate = hn::IfThenElse(changes, hn::Load(d, L.ampRate + g), rate);
            end = hn::IfThenElse(changes, hn::Load(d, L.ampEnd + g), end);
            stage = hn::IfThenElse(changes, hn::Load(d, L.ampStage + g), stage);
        }
        else
        {
            level = stepped;
        }
        // As in Voice::process, the gain uses the envelope level after this sample's step, times
        // the voice's ampScale.
        const VD gain = hn::Mul(scale, level);
        sL = hn::Mul(sL, gain);
        sR = hn::Mul(sR, gain);
        // Accumulators hold one vector per sample. The values are added rather than stored, so
        // every group of lanes sums into the same row, and RenderLanes reduces each row across
        // lanes once.
        const size_t row = static_cast<size_t>(i) * N;
        hn::Store(hn::Add(hn::Load(d, rawL + row), sL), d, rawL + row);
        hn::Store(hn::Add(hn::Load(d, rawR + row), sR), d, rawR + row);

        if (s.runVCF)
        {
            // The offset is added to all six filter states and its sign flips every sample. Its
            // value after m samples therefore depends on m's parity, which is why it is stored
            // back and unpacked.
            for (int k = 0; k < 6; ++k)
                st[k] = hn::Add(st[k], offset);
            offset = hn::Neg(offset);
            const VD fL =
                vcfChannel(s.highpass, sL, st[0], st[2], st[4], G, K, alpha0, beta2, beta3);
            const VD fR =
                vcfChannel(s.highpass, sR, st[1], st[3], st[5], G, K, alpha0, beta2, beta3);
            hn::Store(hn::Add(hn::Load(d, vcfL + row), fL), d, vcfL + row);
            hn::Store(hn::Add(hn::Load(d, vcfR + row), fR), d, vcfR + row);
            // In Serial arrangement the filtered signal replaces what goes to the note groups, as
            // in Voice::process.
            if (s.serial)
            {
                sL = fL;
                sR = fR;
            }
        }
        // These are stored, not added: groupL/R hold only this group's lanes, and RenderLanes
        // moves them into their note groups before the next call overwrites them.
        hn::Store(sL, d, groupL + row);
        hn::Store(sR, d, groupR + row);
    }

    for (int b = 0; b < 3; ++b)
    {
        hn::Store(hn::BitCast(di, phase[b]), di, L.phase[b] + g);
        // fadeLeft drops by the samples rendered, so the next sub-block continues the count.
        hn::Store(hn::Sub(fadeLeft[b], hn::Set(d, static_cast<double>(m))), d, L.fadeLeft[b] + g);
    }
    hn::Store(level, d, L.ampLevel + g);
    hn::Store(target, d, L.ampTarget + g);
    hn::Store(rate, d, L.ampRate + g);
    hn::Store(end, d, L.ampEnd + g);
    hn::Store(stage, d, L.ampStage + g);
    for (int k = 0; k < 6; ++k)
        hn::Store(st[k], d, L.vcfState[k] + g);
    hn::Store(offset, d, L.vcfOffset + g);
}

// The segment in passes of kSubBlock samples over every group of lanes. The bus sums of a
// sample gather in one vector across the groups and are added up once; each lane's note-group
// signal goes into its group after the pass, lane by lane.
void RenderLanes(VoiceLanes::Lanes& L, const VoiceLanes::Shared& s, Voice* voices,
                 Properties::SignalBus* buses, int n)
{
    const D d;
    const size_t N = hn::Lanes(d);
    // There are enough rows for the widest vector Highway may use. Only m times N entries are
    // touched in a pass.
    constexpr size_t kRows = kSubBlock * HWY_MAX_BYTES / sizeof(double);
    HWY_ALIGN double rawL[kRows], rawR[kRows], vcfL[kRows], vcfR[kRows];
    HWY_ALIGN double groupL[kRows], groupR[kRows];

    // With n = 150, the passes cover 64, 64 and 22 samples.
    for (int s0 = 0; s0 < n; s0 += kSubBlock)
    {
        const int m = std::min(kSubBlock, n - s0);
        const size_t used = static_cast<size_t>(m) * N;
        // groupL/R need no clearing because renderGroup stores every row it uses.
        std::fill(rawL, rawL + used, 0.0);
        std::fill(rawR, rawR + used, 0.0);
        std::fill(vcfL, vcfL + used, 0.0);
        std::fill(vcfR, vcfR + used, 0.0);
        // There is one bus per sample, so each pass starts at the bus of its first sample.
        Properties::SignalBus* bus = buses + s0;
        // The last group may reach past count. The silent padding lanes that pack writes fill its
        // tail.
        for (size_t g = 0; g < static_cast<size_t>(L.count); g += N)
        {
            renderGroup(L, s, voices, g, m, rawL, rawR, vcfL, vcfR, groupL, groupR);
            // Each lane may feed a different note group, so this scatter runs lane by lane.
            for (size_t l = 0; l < N && static_cast<int>(g + l) < L.count; ++l)
            {
                const int group = L.group[g + l];
                for (int i = 0; i < m; ++i)
                {
                    bus[i].preFilterGroup[group][0] += groupL[static_cast<size_t>(i) * N + l];
                    bus[i].preFilterGroup[group][1] += groupR[static_cast<size_t>(i) * N + l];
                }
            }
        }
        for (int i = 0; i < m; ++i)
        {
            const size_t row = static_cast<size_t>(i) * N;
            // Each row is summed across lanes here. The order therefore differs from voice order,
            // and results match the scalar loop only to rounding.
            bus[i].raw[0] += hn::GetLane(hn::SumOfLanes(d, hn::Load(d, rawL + row)));
            bus[i].raw[1] += hn::GetLane(hn::SumOfLanes(d, hn::Load(d, rawR + row)));
            // The VCF rows stay zero when the filter does not run, so their sums are skipped.
            if (s.runVCF)
            {
                bus[i].vcf[0] += hn::GetLane(hn::SumOfLanes(d, hn::Load(d, vcfL + row)));
                bus[i].vcf[1] += hn::GetLane(hn::SumOfLanes(d, hn::Load(d, vcfR + row)));
            }
        }
    }
}

const char* LanesTargetName()
{
    return hwy::TargetName(HWY_TARGET);
}

} // namespace HWY_NAMESPACE
} // namespace tarnlanes
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tarnlanes
{
// HWY_EXPORT builds a table of each target's copy. HWY_DYNAMIC_DISPATCH calls the copy for the
// chosen target, and the choice is made on the first call.
HWY_EXPORT(RenderLanes);
HWY_EXPORT(LanesTargetName);
} // namespace tarnlanes

const char* VoiceLanes::targetName()
{
    return HWY_DYNAMIC_DISPATCH(tarnlanes::LanesTargetName)();
}

std::vector<int64_t> VoiceLanes::availableTargets()
{
    return hwy::SupportedAndGeneratedTargets();
}

// SetSupportedTargetsForTest limits which targets count as supported, and 0 lifts the limit.
// Update then re-picks the chosen target, so later dispatches follow it.
void VoiceLanes::useTarget(int64_t target)
{
    hwy::SetSupportedTargetsForTest(target);
    hwy::GetChosenTarget().Update(hwy::SupportedTargets());
}

bool VoiceLanes::pack(Voice* voices, uint64_t sounding, OscBank* const banks[3])
{
    Lanes& L = mLanes;
    L.count = 0;
    bool first = true;
    for (uint64_t pending = sounding; pending != 0; pending &= pending - 1)
    {
        // ctz finds the lowest set bit, and `pending &= pending - 1` clears it, so voices are
        // packed in ascending index. For example, sounding 0b1010 packs voices 1 then 3.
        const int v = __builtin_ctzll(pending);
        const Voice& voice = voices[v];
        // A set bit whose voice is no longer active is skipped and gets no lane.
        if (!voice.active) continue;
        const bool runVCF = voice.vcfUsed || voice.serialArrangement;
        // The first active voice fixes the shared arrangement and filter type. Any later voice
        // that differs ends the pack with false, and render then neither renders nor unpacks.
        if (first)
        {
            mShared.runVCF = runVCF;
            mShared.serial = voice.serialArrangement;
            mShared.highpass = voice.vcf.highpass;
            first = false;
        }
        else if (runVCF != mShared.runVCF || voice.serialArrangement != mShared.serial ||
                 voice.vcf.highpass != mShared.highpass)
        {
            return false; // voices set apart: the scalar loop renders them
        }
        const int l = L.count++;
        L.voice[l] = v;
        for (int b = 0; b < 3; ++b)
        {
            const OscBank::KeyRef& ref = voice.keys[b];
            const OscBank& bank = *banks[b];
            // A negative note means this bank has no key for the voice. Its lane gets zero phase
            // and increment, and `reads` of 0, so it adds nothing.
            const bool on = ref.note >= 0;
            L.phase[b][l] = on ? static_cast<uint32_t>(bank.phase[ref.key]) : 0;
            L.increment[b][l] = on ? bank.phaseInc[ref.key] : 0;
            L.octave[b][l] = on ? ref.octave : 0;
            L.waveOffset[b][l] = on ? bank.waveOffsetOf(ref.note) : 0;
            L.fadeFrom[b][l] = on ? bank.fadeFromOf(ref.note) : 0;
            L.fadeLeft[b][l] = on ? static_cast<double>(bank.fadeLeft(ref.note)) : 0.0;
            L.reads[b][l] = on ? 1.0 : 0.0;
        }
        const EG& eg = voice.ampEG;
        L.ampLevel[l] = eg.level;
        L.ampTarget[l] = eg.target;
        L.ampRate[l] = eg.rate;
        L.ampEnd[l] = eg.endLevel;
        L.ampStage[l] = eg.stage;
        L.ampScale[l] = voice.ampScale;
        for (int k = 0; k < 6; ++k)
            L.vcfState[k][l] = voice.vcf.state[k];
        // The offset's current sign is carried in, so the per-sample alternation continues from
        // where the voice left it.
        L.vcfOffset[l] = voice.vcf.denormalOffset;
        L.vcfG[l] = voice.vcf.stageGain;
        L.vcfK[l] = voice.vcf.peakK;
        L.vcfAlpha0[l] = voice.vcf.alpha0;
        L.vcfBeta2[l] = voice.vcf.beta2;
        L.vcfBeta3[l] = voice.vcf.beta3;
        L.group[l] = voice.groupIndex;
    }
    // Silent lanes up to the widest vector: they read nothing, sound nothing, filter nothing.
    for (int l = L.count; l < ((L.count + 7) & ~7); ++l)
    {
        for (int b = 0; b < 3; ++b)
        {
            L.phase[b][l] = L.increment[b][l] = L.octave[b][l] = 0;
            L.waveOffset[b][l] = L.fadeFrom[b][l] = 0;
            L.fadeLeft[b][l] = L.reads[b][l] = 0.0;
        }
        L.ampLevel[l] = L.ampTarget[l] = L.ampRate[l] = L.ampEnd[l] = L.ampStage[l] = 0.0;
        L.ampScale[l] = 0.0;
        for (int k = 0; k < 6; ++k)
            L.vcfState[k][l] = 0.0;
        L.vcfOffset[l] = L.vcfG[l] = L.vcfK[l] = L.vcfAlpha0[l] = 0.0;
        L.vcfBeta2[l] = L.vcfBeta3[l] = 0.0;
        L.group[l] = 0;
    }
    // Bank data common to all lanes is read once per render, after the voices are packed.
    for (int b = 0; b < 3; ++b)
    {
        const OscBank& bank = *banks[b];
        mShared.saw[b] = bank.sawTableBase();
        mShared.rect[b] = bank.rectTableBase();
        mShared.sawLevel[b] = bank.sawLevel;
        mShared.rectLevel[b] = bank.rectLevel;
        mShared.gainL[b] = bank.gainL;
        mShared.gainR[b] = bank.gainR;
        mShared.fadeStep[b] = bank.fadeStepSize();
    }
    return true;
}

// Only the amplitude envelope and, when the VCF ran, the filter state go back to the voices. Bank
// phases are not written back here; the banks are advanced separately.
void VoiceLanes::unpack(Voice* voices) const
{
    const Lanes& L = mLanes;
    for (int l = 0; l < L.count; ++l)
    {
        Voice& voice = voices[L.voice[l]];
        EG& eg = voice.ampEG;
        eg.level = L.ampLevel[l];
        eg.target = L.ampTarget[l];
        eg.rate = L.ampRate[l];
        eg.endLevel = L.ampEnd[l];
        // The stage travels as a double in the lanes and is turned back into the EG's int here.
        eg.stage = static_cast<int>(L.ampStage[l]);
        if (mShared.runVCF)
        {
            for (int k = 0; k < 6; ++k)
                voice.vcf.state[k] = L.vcfState[k][l];
            voice.vcf.denormalOffset = L.vcfOffset[l];
        }
    }
}

bool VoiceLanes::render(Voice* voices, uint64_t sounding, OscBank* const banks[3],
                        Properties::SignalBus* buses, int n)
{
    if (!pack(voices, sounding, banks)) return false;
    // With no lanes or no samples the dispatch is skipped. unpack then writes back the values just
    // packed.
    if (mLanes.count > 0 && n > 0)
        HWY_DYNAMIC_DISPATCH(tarnlanes::RenderLanes)(mLanes, mShared, voices, buses, n);
    unpack(voices);
    return true;
}
#endif // HWY_ONCE
