#include "logic/Distributions.h"

#include <cmath>
#include <limits>

namespace {

// The continued fraction of I_x(a, b), by the modified Lentz method. It converges quickly for
// x below (a + 1) / (a + b + 2); the caller takes the other side through I_x(a, b) = 1 − I_y(b, a).
// Large degrees of freedom need about the square root of the larger parameter in terms, hence
// the generous limit.
double betaFraction(double a, double b, double x)
{
    constexpr int MaxTerms = 100000;
    constexpr double Epsilon = 1e-16;
    constexpr double Tiny = 1e-300;
    const double qab = a + b;
    const double qap = a + 1;
    const double qam = a - 1;
    double c = 1;
    double d = 1 - qab * x / qap;
    if (std::fabs(d) < Tiny)
        d = Tiny;
    d = 1 / d;
    double h = d;
    for (int m = 1; m <= MaxTerms; ++m) {
        const int m2 = 2 * m;
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = 1 + aa * d;
        if (std::fabs(d) < Tiny)
            d = Tiny;
        c = 1 + aa / c;
        if (std::fabs(c) < Tiny)
            c = Tiny;
        d = 1 / d;
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = 1 + aa * d;
        if (std::fabs(d) < Tiny)
            d = Tiny;
        c = 1 + aa / c;
        if (std::fabs(c) < Tiny)
            c = Tiny;
        d = 1 / d;
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1) < Epsilon)
            break;
    }
    return h;
}

// I_x(a, b) with y = 1 − x given too, so that an x close to 1 loses nothing to the subtraction.
double regularizedBeta(double a, double b, double x, double y)
{
    if (x <= 0)
        return 0;
    if (y <= 0)
        return 1;
    const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) +
                                  a * std::log(x) + b * std::log(y));
    if (x < (a + 1) / (a + b + 2))
        return front * betaFraction(a, b, x) / a;
    return 1 - front * betaFraction(b, a, y) / b;
}

// The x in (0, 1) where an increasing function of x, given x and 1 − x, reaches `target`.
// Bisection to adjacent doubles: slow by the standards of Newton's method, but it cannot fail,
// and a page asks for a handful of quantiles.
template <typename Increasing> double bisect(Increasing f, double target)
{
    double lo = 0;
    double hi = 1;
    for (int i = 0; i < 2000; ++i) {
        const double mid = lo + (hi - lo) / 2;
        if (mid <= lo || mid >= hi)
            break;
        if (f(mid, 1 - mid) < target)
            lo = mid;
        else
            hi = mid;
    }
    return lo + (hi - lo) / 2;
}

} // namespace

double Distributions::incompleteBeta(double a, double b, double x)
{
    return regularizedBeta(a, b, x, 1 - x);
}

double Distributions::tCdf(double t, double df)
{
    // P(|T| > |t|) = I_x(df / 2, 1 / 2) with x = df / (df + t²).
    const double denominator = df + t * t;
    const double tails = regularizedBeta(df / 2, 0.5, df / denominator, t * t / denominator);
    return t > 0 ? 1 - tails / 2 : tails / 2;
}

double Distributions::tQuantile(double p, double df)
{
    if (p == 0.5)
        return 0;
    if (p < 0.5)
        return -tQuantile(1 - p, df);
    // The x = df / (df + t²) whose two tails hold 2 (1 − p); the tails grow with x.
    const double tails = 2 * (1 - p);
    const double x =
        bisect([df](double x, double y) { return regularizedBeta(df / 2, 0.5, x, y); }, tails);
    return std::sqrt(df * (1 - x) / x);
}

double Distributions::fCdf(double f, double df1, double df2)
{
    if (f <= 0)
        return 0;
    const double denominator = df1 * f + df2;
    return regularizedBeta(df1 / 2, df2 / 2, df1 * f / denominator, df2 / denominator);
}

double Distributions::fQuantile(double p, double df1, double df2)
{
    // P(F ≤ f) = I_x(df1 / 2, df2 / 2) with x = df1 f / (df1 f + df2), increasing in x.
    const double x = bisect(
        [df1, df2](double x, double y) { return regularizedBeta(df1 / 2, df2 / 2, x, y); }, p);
    return df2 * x / (df1 * (1 - x));
}
