// The general float format against GNU MPFR: MPFR converts the exact
// binary value of an extended float to decimal with its own arithmetic, so
// it is a reference that shares nothing with FloatToText's integer paths,
// with the C library's formatter behind the wide-range path, nor with any
// rounding of ours. The reference truncates to one digit more than kept;
// that digit alone decides a rounding with halves away from zero.
//
// The sample sizes suit the release build (a few seconds in all); builds
// without NDEBUG (the sanitizer build) take a tenth. The environment
// variable TORVAN_FLOATTEXT_SCALE multiplies them for a longer soak.
#include "platform/floattext.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace torvan {
namespace {

constexpr long double kMax = std::numeric_limits<long double>::max();
constexpr long double kMinNormal = std::numeric_limits<long double>::min();
constexpr long double kDenormMin = std::numeric_limits<long double>::denorm_min();

long SampleCount(long release) {
#ifdef NDEBUG
  double scale = 1;
#else
  double scale = 0.1;
#endif
  if (const char* env = std::getenv("TORVAN_FLOATTEXT_SCALE")) scale *= std::atof(env);
  const long n = static_cast<long>(static_cast<double>(release) * scale);
  return n < 100 ? 100 : n;
}

class Reference {
 public:
  Reference() { mpfr_init2(x_, 64); }
  ~Reference() { mpfr_clear(x_); }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;

  // The general format of v with `digits` significant digits, written from
  // MPFR's digits.
  std::string Text(long double v, int digits) {
    if (v == 0) return "0";
    mpfr_set_ld(x_, std::fabs(v), MPFR_RNDN); // exact at 64 bits
    char buffer[64];
    mpfr_exp_t point = 0; // value = 0.D1D2... x 10^point
    mpfr_get_str(buffer, &point, 10, static_cast<size_t>(digits) + 1, x_, MPFR_RNDZ);
    std::string d(buffer, static_cast<size_t>(digits));
    if (buffer[digits] >= '5') {
      int i = digits - 1;
      while (i >= 0 && d[static_cast<size_t>(i)] == '9')
        d[static_cast<size_t>(i--)] = '0';
      if (i < 0) {
        d.insert(d.begin(), '1');
        d.pop_back();
        ++point;
      } else {
        ++d[static_cast<size_t>(i)];
      }
    }
    while (d.size() > 1 && d.back() == '0')
      d.pop_back();

    std::string out = std::signbit(v) ? "-" : "";
    const long exponent = point - 1;
    const long count = static_cast<long>(d.size());
    if (exponent >= -5 && exponent < digits) {
      if (point <= 0) {
        out += "0." + std::string(static_cast<size_t>(-point), '0') + d;
      } else {
        for (long i = 0; i < point; ++i)
          out += i < count ? d[static_cast<size_t>(i)] : '0';
        if (count > point) out += "." + d.substr(static_cast<size_t>(point));
      }
    } else {
      out += d[0];
      if (count > 1) out += "." + d.substr(1);
      out += "E" + std::to_string(exponent);
    }
    return out;
  }

  // The extended float nearest to a decimal text.
  long double Read(const char* text) {
    mpfr_set_str(x_, text, 10, MPFR_RNDN);
    return mpfr_get_ld(x_, MPFR_RNDN);
  }

 private:
  mpfr_t x_;
};

// Compares every value; reports the first few differences and the count.
void ExpectAgreement(const std::vector<long double>& values, int digits) {
  Reference reference;
  long differences = 0;
  for (long double v : values) {
    const std::string expected = reference.Text(v, digits);
    const std::string text = FloatToText(v, digits).str();
    if (text != expected && ++differences <= 5) {
      char exact[80];
      std::snprintf(exact, sizeof exact, "%.25Le", v);
      ADD_FAILURE() << exact << " with " << digits << " digits: " << text << ", expected "
                    << expected;
    }
  }
  EXPECT_EQ(differences, 0) << "of " << values.size() << " values";
}

// Random 64-bit mantissas; in one value of four the low bits are cleared,
// so that short binary fractions (exact decimals, exact halves) come up.
long double RandomValue(std::mt19937_64& random, int lowExponent, int highExponent) {
  uint64_t mantissa = random() | (uint64_t{1} << 63);
  if (random() % 4 == 0) mantissa &= ~uint64_t{0} << (random() % 64);
  const int span = highExponent - lowExponent + 1;
  const int exponent = lowExponent + static_cast<int>(random() % static_cast<uint64_t>(span));
  const long double v = std::ldexp(static_cast<long double>(mantissa), exponent - 63);
  return random() % 2 ? -v : v;
}

TEST(FloatToTextReference, EverydayMagnitudes) {
  // 2^-50 to 2^140: from below 1E-15 to beyond 2^128, across the ranges
  // that the integer arithmetic serves and their edges.
  std::mt19937_64 random(20260101);
  std::vector<long double> values;
  for (long i = SampleCount(1600000); i > 0; --i)
    values.push_back(RandomValue(random, -50, 140));
  ExpectAgreement(values, 15);
}

TEST(FloatToTextReference, EveryExponent) {
  // Uniform over the binary exponents, denormals included.
  std::mt19937_64 random(20260102);
  std::vector<long double> values;
  for (long i = SampleCount(150000); i > 0; --i) {
    long double v = RandomValue(random, -16445 - 63, 16383);
    if (v != 0 && std::isfinite(v)) values.push_back(v);
  }
  ExpectAgreement(values, 15);
}

TEST(FloatToTextReference, OtherDigitCounts) {
  // FloatToFixed falls back to the general format with its precision (18).
  std::mt19937_64 random(20260103);
  for (int digits = 1; digits <= 18; ++digits) {
    std::vector<long double> values;
    for (long i = SampleCount(digits == 18 ? 100000 : 15000); i > 0; --i)
      values.push_back(RandomValue(random, -70, 140));
    for (long i = SampleCount(2000); i > 0; --i) {
      long double v = RandomValue(random, -16445 - 63, 16383);
      if (v != 0 && std::isfinite(v)) values.push_back(v);
    }
    ExpectAgreement(values, digits);
  }
}

TEST(FloatToTextReference, ExactHalvesRoundAwayFromZero) {
  // D x 10^p for a (digits + 1)-digit D ending in 5, where D x 10^p is an
  // extended float: D / 5^-p x 2^p for negative p, D x 10^p for positive.
  std::mt19937_64 random(20260104);
  for (int digits = 1; digits <= 18; ++digits) {
    std::vector<long double> values;
    unsigned __int128 low = 1;
    for (int i = 0; i < digits; ++i)
      low *= 10;
    for (int p = -27; p <= 20; ++p) {
      unsigned __int128 five = 1;
      for (int i = 0; i < -p; ++i)
        five *= 5;
      for (int i = 0; i < 60; ++i) {
        // A multiple of 5^-p (odd), with 5 as its last digit.
        unsigned __int128 d = low + static_cast<unsigned __int128>(random()) % (9 * low);
        d = d / (10 * five) * (10 * five) + 5 * five;
        if (d < low || d >= 10 * low || d % 10 != 5) continue;
        long double v;
        if (p < 0) {
          const unsigned __int128 odd = d / five;
          if (odd >> 64) continue;
          v = std::ldexp(static_cast<long double>(static_cast<uint64_t>(odd)), p);
        } else {
          unsigned __int128 x = d;
          bool fits = true;
          for (int j = 0; j < p && fits; ++j) {
            fits = x < (~static_cast<unsigned __int128>(0)) / 10;
            x *= 10;
          }
          int shift = 0;
          while (fits && (x & 1) == 0) {
            x >>= 1;
            ++shift;
          }
          if (!fits || (x >> 64)) continue;
          v = std::ldexp(static_cast<long double>(static_cast<uint64_t>(x)), shift);
        }
        values.push_back(v);
        values.push_back(-v);
        values.push_back(std::nextafter(v, 0.0L));
        values.push_back(std::nextafter(v, kMax));
      }
    }
    ASSERT_GT(values.size(), 1000U) << digits;
    ExpectAgreement(values, digits);
  }
  EXPECT_EQ(FloatToText(-2.5L, 1).str(), "-3");
  EXPECT_EQ(FloatToText(0.125L, 2).str(), "0.13");
  EXPECT_EQ(FloatToText(4.76837158203125E-6L, 14).str(), "4.7683715820313E-6");
}

TEST(FloatToTextReference, EdgeValues) {
  Reference reference;
  std::vector<long double> values;
  auto withNeighbours = [&](long double v) {
    for (long double w : {v, std::nextafter(v, 0.0L), std::nextafter(v, kMax)}) {
      if (w == 0 || !std::isfinite(w)) continue;
      values.push_back(w);
      values.push_back(-w);
    }
  };
  // Every power of ten, and the edges of the fixed notation.
  for (int k = -4951; k <= 4932; ++k)
    withNeighbours(reference.Read(("1e" + std::to_string(k)).c_str()));
  for (const char* text : {"9.999999999999995e14",
                           "9.9999999999999949e14",
                           "999999999999999.5",
                           "999999999999999.4",
                           "9.999999999999995e-6",
                           "9.9999999999999949e-6",
                           "0.0000099999999999999999",
                           "9.999999999999995e-5",
                           "9.999999999999995",
                           "0.9999999999999995",
                           "99999999999999.95",
                           "9.999999999999999995e17",
                           "9.9999999999999999995e18",
                           "1.5e-7",
                           "123456789012345678",
                           "18446744073709551615",
                           "18446744073709551616",
                           "340282366920938463463374607431768211455",
                           "340282366920938463463374607431768211456",
                           "1e38",
                           "1e39",
                           "1e-9",
                           "1e-12",
                           "1e-13"})
    withNeighbours(reference.Read(text));
  for (int bits : {53, 63, 64, 65, 127, 128, 129, -9, -30, -40, -43, -45})
    withNeighbours(std::ldexp(1.0L, bits));
  for (long double v : {kMax, kMinNormal, kMinNormal - kDenormMin, kDenormMin, kDenormMin * 3,
                        kDenormMin * 12345, std::ldexp(0.75L, -16382)})
    withNeighbours(v);
  for (int digits : {15, 18, 1, 5})
    ExpectAgreement(values, digits);

  const std::vector<std::pair<long double, const char*>> cases = {
      {reference.Read("9.999999999999995e14"), "1E15"},
      {reference.Read("9.9999999999999951e-6"), "0.00001"},
      {reference.Read("9.9999999999999949e-6"), "9.99999999999999E-6"},
      {reference.Read("9.99999999999999e-6"), "9.99999999999999E-6"},
      {reference.Read("1e-5"), "0.00001"},
      {reference.Read("1e15"), "1E15"},
      {reference.Read("999999999999999"), "999999999999999"},
      {kMax, "1.18973149535723E4932"},
      {-kMax, "-1.18973149535723E4932"},
      {kDenormMin, "3.64519953188247E-4951"},
      {kMinNormal, "3.36210314311209E-4932"},
      {kMinNormal - kDenormMin, "3.36210314311209E-4932"},
  };
  for (const auto& [value, text] : cases)
    EXPECT_EQ(FloatToText(value).str(), text) << text;
}

} // namespace
} // namespace torvan
