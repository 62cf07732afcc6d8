#include "engine/filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

const double kFilterRates[] = {44100.0, 48000.0, 96000.0};

enum class Type
{
    LowPass,
    BandPass,
    LowPass6dB,
};

const char* name(Type t)
{
    switch (t)
    {
    case Type::LowPass:
        return "LowPass";
    case Type::BandPass:
        return "BandPass";
    case Type::LowPass6dB:
        return "LowPass6dB";
    }
    return "?";
}

std::unique_ptr<Filter> make(Type t, double fs, double f, double q)
{
    std::unique_ptr<Filter> p;
    switch (t)
    {
    case Type::LowPass:
        p.reset(new LowPass());
        break;
    case Type::BandPass:
        p.reset(new BandPass());
        break;
    case Type::LowPass6dB:
        p.reset(new LowPass6dB());
        break;
    }
    p->setSampleRate(fs);
    p->setQ(q);
    p->setFrequency(f);
    return p;
}

// Response of one channel to a unit impulse (the other channel gets -2 times it).
std::vector<double> impulseResponse(Filter& f, int n, int channel = 0)
{
    std::vector<double> h(n);
    for (int i = 0; i < n; ++i)
    {
        const double x = i == 0 ? 1.0 : 0.0;
        const double in[2] = {channel == 0 ? x : -2.0 * x, channel == 1 ? x : -2.0 * x};
        double out[2];
        f.process(in, out);
        h[i] = out[channel];
    }
    return h;
}

// |H| at angular frequency w (radians per sample) from an impulse response.
double gainAt(const std::vector<double>& h, double w)
{
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < h.size(); ++i)
        sum += h[i] * std::polar(1.0, -w * static_cast<double>(i));
    return std::abs(sum);
}

} // namespace

// DC, Nyquist and design-point gains of the three types, measured on impulse responses.
TEST(Filter, MeasuredGainsMatchTheirDesigns)
{
    enum Probe
    {
        kDC,
        kNyquist,
        kCutoff,    // the design frequency itself
        kHalfPower, // 2*atan(w/2): the -3 dB point of the unwarped bilinear one-pole
    };
    struct Case
    {
        Type type;
        double f, q;
        Probe probe;
        double expected;
    };
    const Case cases[] = {
        {Type::LowPass6dB, 9600.0, 0.0, kDC, 1.0},
        {Type::LowPass6dB, 9600.0, 0.0, kNyquist, 0.0},
        {Type::LowPass6dB, 560.0, 0.0, kHalfPower, std::sqrt(0.5)},
        {Type::LowPass6dB, 12000.0, 0.0, kHalfPower, std::sqrt(0.5)},
        {Type::LowPass, 1120.0, 4.2, kDC, 1.0},
        {Type::LowPass, 1120.0, 4.2, kNyquist, 0.0},
        // A cookbook low-pass has gain q at its cutoff.
        {Type::LowPass, 1120.0, 4.2, kCutoff, 4.2},
        {Type::LowPass, 3880.0, 0.7071067811865476, kCutoff, 0.7071067811865476},
        {Type::LowPass, 12000.0, 10.0, kCutoff, 10.0},
        {Type::BandPass, 1160.0, 0.7071067811865476, kCutoff, 1.0},
        {Type::BandPass, 1160.0, 10.0, kCutoff, 1.0},
        {Type::BandPass, 12000.0, 0.5, kCutoff, 1.0},
        {Type::BandPass, 1160.0, 0.7071067811865476, kDC, 0.0},
        {Type::BandPass, 1160.0, 0.7071067811865476, kNyquist, 0.0},
    };
    for (double fs : kFilterRates)
    {
        for (const Case& c : cases)
        {
            auto f = make(c.type, fs, c.f, c.q);
            const auto h = impulseResponse(*f, 1 << 15);
            const double wf = 2.0 * M_PI * c.f / fs;
            double w = 0.0;
            switch (c.probe)
            {
            case kDC:
                w = 0.0;
                break;
            case kNyquist:
                w = M_PI;
                break;
            case kCutoff:
                w = wf;
                break;
            case kHalfPower:
                w = 2.0 * std::atan(wf / 2.0);
                break;
            }
            EXPECT_NEAR(gainAt(h, w), c.expected, 1e-6)
                << name(c.type) << " fs " << fs << " f " << c.f << " q " << c.q << " probe "
                << c.probe;
        }
    }
}

// The band-pass has its maximum, 0 dB, at the centre frequency for any q.
TEST(Filter, BandPassPeaksAtItsCentre)
{
    for (double fs : kFilterRates)
    {
        for (double fc : {500.0, 1160.0, 12000.0})
        {
            for (double q : {0.5, 0.7071067811865476, 4.0, 10.0})
            {
                auto f = make(Type::BandPass, fs, fc, q);
                const auto h = impulseResponse(*f, 1 << 15);
                const double centre = gainAt(h, 2.0 * M_PI * fc / fs);
                EXPECT_NEAR(centre, 1.0, 1e-6) << fs << " " << fc << " " << q;
                for (double ratio : {0.5, 0.8, 0.95, 0.99, 1.01, 1.05, 1.25, 1.5})
                    EXPECT_LT(gainAt(h, 2.0 * M_PI * fc * ratio / fs), centre)
                        << fs << " " << fc << " " << q << " at " << ratio;
            }
        }
    }
}

// Both processAdd forms add to what is there; the buffer form scales by gain, and n <= 0
// leaves the output untouched.
TEST(Filter, ProcessAddAccumulates)
{
    for (Type t : {Type::LowPass, Type::BandPass, Type::LowPass6dB})
    {
        auto reference = make(t, 48000.0, 1500.0, 2.0);
        auto buffered = make(t, 48000.0, 1500.0, 2.0);
        auto single = make(t, 48000.0, 1500.0, 2.0);

        const int n = 300;
        std::vector<double> inL(n), inR(n), outL(n, 0.25), outR(n, -0.5);
        for (int i = 0; i < n; ++i)
        {
            inL[i] = std::sin(0.05 * i) + (i % 7 == 0 ? 0.5 : 0.0);
            inR[i] = std::cos(0.3 * i);
        }
        double* in[2] = {inL.data(), inR.data()};
        double* out[2] = {outL.data(), outR.data()};

        buffered->processAdd(in, out, 0, 1.0);
        buffered->processAdd(in, out, -5, 1.0);
        EXPECT_EQ(outL[0], 0.25) << name(t);
        EXPECT_EQ(outR[0], -0.5) << name(t);

        buffered->processAdd(in, out, n, 0.75);
        for (int i = 0; i < n; ++i)
        {
            const double x[2] = {inL[i], inR[i]};
            double y[2];
            reference->process(x, y);
            double acc[2] = {1.0, 2.0};
            single->processAdd(x, acc);
            EXPECT_NEAR(outL[i], 0.25 + 0.75 * y[0], 1e-15) << name(t) << " " << i;
            EXPECT_NEAR(outR[i], -0.5 + 0.75 * y[1], 1e-15) << name(t) << " " << i;
            EXPECT_EQ(acc[0], 1.0 + y[0]) << name(t) << " " << i;
            EXPECT_EQ(acc[1], 2.0 + y[1]) << name(t) << " " << i;
        }
    }
}

// A new rate clears the states and retunes at the next setFrequency, even to the same value.
TEST(Filter, RateChangeClearsAndRetunes)
{
    for (Type t : {Type::LowPass, Type::BandPass, Type::LowPass6dB})
    {
        auto f = make(t, 44100.0, 2000.0, 3.0);
        impulseResponse(*f, 100);
        f->setSampleRate(96000.0);
        f->setFrequency(2000.0);

        auto fresh = make(t, 96000.0, 2000.0, 3.0);
        const auto h = impulseResponse(*f, 2000);
        const auto expected = impulseResponse(*fresh, 2000);
        for (size_t i = 0; i < h.size(); ++i)
            ASSERT_NEAR(h[i], expected[i], 1e-15) << name(t) << " sample " << i;
    }
}

// At low rates the modulator's 12 kHz and the shifted formants' 9.7 kHz pass fs/2; the
// filters must stay stable and finite there, also at the highest q.
TEST(Filter, FrequenciesAboveHalfTheRateStayStable)
{
    for (Type t : {Type::LowPass, Type::BandPass, Type::LowPass6dB})
    {
        for (double fs : {8000.0, 16000.0, 22050.0})
        {
            for (double fc : {9700.0, 12000.0})
            {
                auto f = make(t, fs, fc, 10.0);
                const auto h = impulseResponse(*f, 40000);
                double tail = 0.0;
                for (size_t i = h.size() - 1000; i < h.size(); ++i)
                    tail = std::max(tail, std::fabs(h[i]));
                EXPECT_LT(tail, 1e-9) << name(t) << " fs " << fs << " f " << fc;
                EXPECT_TRUE(std::isfinite(gainAt(h, 0.5)));
            }
        }
    }
}

// A NaN in any guarded state is cleared before it is used; the output stays finite and
// rejoins a twin whose state was zeroed instead. The band-pass reads x1 only as the next x2,
// so a NaN there is caught one sample later.
TEST(Filter, StateGuardRecoversFromNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        Type type;
        double (Filter::*state)[2];
        const char* label;
    };
    const Case cases[] = {
        {Type::LowPass, &Filter::x1, "x1"},    {Type::LowPass, &Filter::x2, "x2"},
        {Type::LowPass, &Filter::y1, "y1"},    {Type::LowPass, &Filter::y2, "y2"},
        {Type::BandPass, &Filter::x1, "x1"},   {Type::BandPass, &Filter::x2, "x2"},
        {Type::BandPass, &Filter::y1, "y1"},   {Type::BandPass, &Filter::y2, "y2"},
        {Type::LowPass6dB, &Filter::y1, "y1"},
    };
    for (const Case& c : cases)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            auto f = make(c.type, 48000.0, 1000.0, 4.0);
            auto twin = make(c.type, 48000.0, 1000.0, 4.0);
            std::vector<double> drive(400);
            for (size_t i = 0; i < drive.size(); ++i)
                drive[i] = std::sin(0.1 * static_cast<double>(i));

            for (size_t i = 0; i < drive.size(); ++i)
            {
                if (i == 100)
                {
                    ((*f).*(c.state))[channel] = nan;
                    ((*twin).*(c.state))[channel] = 0.0;
                }
                const double in[2] = {drive[i], -drive[i]};
                double out[2], ref[2];
                f->process(in, out);
                twin->process(in, ref);
                ASSERT_TRUE(std::isfinite(out[0]) && std::isfinite(out[1]))
                    << name(c.type) << " " << c.label << " channel " << channel << " at " << i;
                ASSERT_NEAR(out[channel], ref[channel], 1e-9)
                    << name(c.type) << " " << c.label << " at " << i;
            }
        }
    }
}

// After a sound dies away the alternating offset keeps the states out of subnormal numbers
// and does not build up into a signal.
TEST(Filter, SilenceSettlesWithoutSubnormals)
{
    for (Type t : {Type::LowPass, Type::BandPass, Type::LowPass6dB})
    {
        auto f = make(t, 96000.0, 60.0, 0.7071067811865476);
        const auto h = impulseResponse(*f, 400000);
        for (size_t i = h.size() - 1000; i < h.size(); ++i)
        {
            ASSERT_LT(std::fabs(h[i]), 1e-12) << name(t) << " at " << i;
            ASSERT_NE(std::fpclassify(h[i]), FP_SUBNORMAL) << name(t) << " at " << i;
        }
        for (double s : {f->x1[0], f->x2[0], f->y1[0], f->y2[0], f->x1[1], f->y1[1]})
            EXPECT_NE(std::fpclassify(s), FP_SUBNORMAL) << name(t);
    }
}
