#pragma once

// Student's t and Fisher's F distributions: the cumulative probability and its inverse, for the
// confidence intervals and p values of a group's figures. Degrees of freedom need not be whole
// (Welch's are not) but must be positive; a probability passed to a quantile must lie in (0, 1).
//
// Both rest on the regularized incomplete beta function, evaluated by its continued fraction
// (Lentz's method); a quantile is found by bisection of that function's argument, which is
// bounded to (0, 1) and monotone, so the search always ends, to full double precision.
namespace Distributions {

// I_x(a, b) for 0 ≤ x ≤ 1 and a, b > 0.
double incompleteBeta(double a, double b, double x);

// P(T ≤ t) for T with `df` degrees of freedom.
double tCdf(double t, double df);
// The t with P(T ≤ t) = p.
double tQuantile(double p, double df);

// P(F ≤ f) for F with `df1` and `df2` degrees of freedom; 0 for f ≤ 0.
double fCdf(double f, double df1, double df2);
// The f with P(F ≤ f) = p.
double fQuantile(double p, double df1, double df2);

} // namespace Distributions
