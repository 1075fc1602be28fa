// Deterministic elementary functions for the simulation.
//
// The C library's sinf, powf and friends may give different bits on different machines or
// library versions, which would make replays and multiplayer peers drift apart. These are our
// own: they use only IEEE +, -, *, / and sqrt on float and double (SSE2 on x86-64, never x87),
// with fixed evaluation orders and no calls into libm, so the same input gives the same bits
// at -O0 and -O2 and on every x86-64 machine (the build uses -ffp-contract=off).
//
// Naming: every function carries the prefix `Det` (DetSin, DetPow, ...) so that none can be
// mistaken for, or collide with, the libm names. Arguments and results are radians.
//
// Accuracy: each float function evaluates in double and rounds once to float, so its result
// lies within 1 ulp of the true value (nearly always the correctly rounded one) over the whole
// float range. DetSin, DetCos and DetTan reduce any finite argument exactly (Cody-Waite below
// 2^19 rad, Payne-Hanek with 2/pi to 384 bits above). Special values follow C99 Annex F
// (NaN in gives NaN out, signed zeros kept, pow's table of special cases).
#pragma once

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

float DetSin(float x);
float DetCos(float x);
void DetSinCos(float x, float& s, float& c);
// DetSinCos of the lanes of x named in wanted (bits 0..3), two at a time in SSE2 double
// lanes, through the table-driven fast path. Returns the lanes done: a done lane holds the
// bits DetSinCos gives; the others (not wanted, outside the fast path's range, or near a
// rounding boundary) hold nothing useful and go through DetSinCos. Without SSE2 no lane is
// done.
int DetSinCos4(const float x[4], float s[4], float c[4], int wanted = 15);
#if defined(__SSE2__)
// DetSinCos4 with the angles, sines and cosines in registers, for callers that work in lanes:
// storing them for DetSinCos4 and loading them back stalls the load behind the stores. The
// lanes not done hold nothing useful.
int DetSinCos4Lanes(__m128 x, __m128& s, __m128& c, int wanted = 15);
#endif
float DetTan(float x);
float DetAsin(float x);  // NaN outside -1..1
float DetAcos(float x);  // NaN outside -1..1
float DetAtan(float x);
float DetAtan2(float y, float x);
float DetCbrt(float x);
float DetPow(float x, float y);

// The plain evaluations: the functions above give the same bits, through a table-driven fast
// path where it provably rounds alike and through these elsewhere. For the exhaustive check
// (tools/detmath_check) and the benchmarks.
float DetSinSlow(float x);
float DetCosSlow(float x);
void DetSinCosSlow(float x, float& s, float& c);
float DetTanSlow(float x);
float DetAtanSlow(float x);

// Double-precision sine and cosine for building tables at start-up. Within about 1 ulp of
// double for |x| <= 2^19 rad; NaN outside that range and for NaN or infinite x.
double DetSinD(double x);
double DetCosD(double x);
