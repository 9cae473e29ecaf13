// Renders the game's sound effects and music into 22050 Hz, 16-bit mono WAV files.
//
//   zv_synth OUT_DIR
//
// Everything is built from sines, seeded noise and envelopes, so the output is the same on
// every run and the assets can be regenerated from this file alone.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kTwoPi = 2 * std::numbers::pi;
// Partials above this are faded out so that swept tones never alias.
constexpr double kTopHz = 9500.0;

using Buffer = std::vector<double>;

int Samples(double seconds) { return static_cast<int>(std::lround(seconds * kRate)); }

// xorshift64*: tiny, seedable, and identical everywhere (std::mt19937's distributions aren't).
class Noise {
 public:
  explicit Noise(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  double Next() {  // -1..1
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    const std::uint64_t v = state_ * 0x2545F4914F6CDD1Dull;
    return static_cast<double>(v >> 11) / static_cast<double>(1ull << 52) - 1.0;
  }

 private:
  std::uint64_t state_;
};

// RBJ biquad; the coefficients can be changed per sample for sweeps.
class Biquad {
 public:
  enum class Type { LowPass, HighPass, BandPass };
  void Set(Type type, double hz, double q) {
    hz = std::clamp(hz, 10.0, kRate * 0.45);
    const double w = kTwoPi * hz / kRate;
    const double alpha = std::sin(w) / (2 * q);
    const double c = std::cos(w);
    double b0 = 0, b1 = 0, b2 = 0;
    switch (type) {
      case Type::LowPass:
        b0 = b2 = (1 - c) / 2;
        b1 = 1 - c;
        break;
      case Type::HighPass:
        b0 = b2 = (1 + c) / 2;
        b1 = -(1 + c);
        break;
      case Type::BandPass:
        b0 = alpha;
        b1 = 0;
        b2 = -alpha;
        break;
    }
    const double a0 = 1 + alpha;
    b0_ = b0 / a0;
    b1_ = b1 / a0;
    b2_ = b2 / a0;
    a1_ = -2 * c / a0;
    a2_ = (1 - alpha) / a0;
  }
  double Run(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Attack, then exponential decay with time constant `tau`, cut to zero at `length`
// with a short release so nothing clicks.
double Perc(double t, double attack, double tau, double length) {
  if (t < 0 || t >= length) return 0;
  const double a = attack > 0 ? std::min(1.0, t / attack) : 1.0;
  const double release = std::min(0.03, length * 0.25);
  const double r = std::min(1.0, (length - t) / release);
  return a * std::exp(-std::max(0.0, t - attack) / tau) * r;
}

// Attack, hold at 1, release: for held notes.
double Gate(double t, double attack, double release, double length) {
  if (t < 0 || t >= length) return 0;
  return std::min({1.0, t / attack, (length - t) / release});
}

// A pitched voice made of harmonics. `freq` and `amp` take the time since the note started.
struct Tone {
  std::function<double(double)> freq;
  std::function<double(double)> amp;
  std::vector<double> partials = {1.0};  // amplitude of harmonic 1, 2, 3, ...
  // 0..1; harmonic k is scaled by bright^(k-1), so low values leave only the fundamental.
  std::function<double(double)> bright;
};

// Adds `tone` for `length` seconds at `start`. With `wrap` the tail runs on past the end of the
// buffer into its start, which is how the loops stay seamless.
void Add(Buffer& out, double start, double length, Tone tone, bool wrap = false) {
  const int first = Samples(start);
  const int n = Samples(length);
  const int size = static_cast<int>(out.size());
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    int at = first + i;
    if (wrap) {
      at %= size;
    } else if (at >= size) {
      break;
    }
    const double t = static_cast<double>(i) / kRate;
    const double f = tone.freq(t);
    const double a = tone.amp(t);
    if (a != 0) {
      const double bright = tone.bright ? tone.bright(t) : 1.0;
      double v = 0, weight = 1;
      for (std::size_t k = 0; k < tone.partials.size(); ++k, weight *= bright) {
        const double hz = f * static_cast<double>(k + 1);
        const double keep = std::clamp((kTopHz - hz) / 1500.0, 0.0, 1.0);
        if (keep > 0) {
          v += tone.partials[k] * weight * keep * std::sin(phase * static_cast<double>(k + 1));
        }
      }
      out[static_cast<std::size_t>(at)] += a * v;
    }
    phase = std::fmod(phase + kTwoPi * f / kRate, kTwoPi);
  }
}

std::function<double(double)> Const(double v) {
  return [v](double) { return v; };
}

// Saw-like partials 1/k^slope, `count` of them.
std::vector<double> Harmonics(int count, double slope) {
  std::vector<double> p;
  for (int k = 1; k <= count; ++k) p.push_back(1.0 / std::pow(k, slope));
  return p;
}

// Odd harmonics only: square-ish (slope 1) or triangle-ish (slope 2).
std::vector<double> OddHarmonics(int count, double slope) {
  std::vector<double> p;
  for (int k = 1; k <= count; ++k) p.push_back(k % 2 ? 1.0 / std::pow(k, slope) : 0.0);
  return p;
}

double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

void Normalize(Buffer& b, double peak) {
  double m = 0;
  for (double v : b) m = std::max(m, std::abs(v));
  if (m > 0) {
    for (double& v : b) v *= peak / m;
  }
}

void SoftClip(Buffer& b, double drive) {
  for (double& v : b) v = std::tanh(v * drive) / std::tanh(drive);
}

// A few milliseconds of fade at both ends so one-shots start and stop at zero.
void FadeEdges(Buffer& b, double inSeconds, double outSeconds) {
  const int in = Samples(inSeconds), out = Samples(outSeconds);
  const int n = static_cast<int>(b.size());
  for (int i = 0; i < std::min(in, n); ++i)
    b[static_cast<std::size_t>(i)] *= static_cast<double>(i) / in;
  for (int i = 0; i < std::min(out, n); ++i) {
    b[static_cast<std::size_t>(n - 1 - i)] *= static_cast<double>(i) / out;
  }
}

// Filtered noise through an envelope; `cutoff` may sweep with time.
void AddNoise(Buffer& out, double start, double length, std::uint64_t seed, Biquad::Type type,
              std::function<double(double)> cutoff, double q, std::function<double(double)> amp,
              bool wrap = false) {
  Noise noise(seed);
  Biquad filter;
  const int first = Samples(start);
  const int n = Samples(length);
  const int size = static_cast<int>(out.size());
  for (int i = 0; i < n; ++i) {
    int at = first + i;
    if (wrap) {
      at %= size;
    } else if (at >= size) {
      break;
    }
    const double t = static_cast<double>(i) / kRate;
    if (i % 16 == 0) filter.Set(type, cutoff(t), q);
    out[static_cast<std::size_t>(at)] += amp(t) * filter.Run(noise.Next());
  }
}

// Feedback echo over a looping buffer: the echoes of the last notes land at the start.
void LoopEcho(Buffer& b, int delay, double feedback, double mix) {
  const int n = static_cast<int>(b.size());
  Buffer y = b;
  for (int pass = 0; pass < 3; ++pass) {
    for (int i = 0; i < n; ++i) {
      y[static_cast<std::size_t>(i)] = b[static_cast<std::size_t>(i)] +
                                       feedback * y[static_cast<std::size_t>((i - delay + n) % n)];
    }
  }
  for (int i = 0; i < n; ++i) {
    b[static_cast<std::size_t>(i)] +=
        mix * (y[static_cast<std::size_t>(i)] - b[static_cast<std::size_t>(i)]);
  }
}

// ---------------------------------------------------------------------------------------------
// The sounds.

Buffer Click() {
  Buffer b(static_cast<std::size_t>(Samples(0.04)));
  Add(b, 0, 0.04,
      {Const(1900), [](double t) { return Perc(t, 0.0005, 0.004, 0.04); }, {1, 0, 0.25}});
  Add(b, 0, 0.02, {Const(3100), [](double t) { return 0.4 * Perc(t, 0.0003, 0.002, 0.02); }});
  AddNoise(b, 0, 0.006, 11, Biquad::Type::HighPass, Const(4000), 0.7,
           [](double t) { return 0.5 * Perc(t, 0.0002, 0.0015, 0.006); });
  FadeEdges(b, 0.0005, 0.005);
  Normalize(b, 0.5);
  return b;
}

Buffer Damage() {
  const double len = 0.45;
  Buffer b(static_cast<std::size_t>(Samples(len)));
  // The body: a drum-like pitch drop.
  Add(b, 0, len,
      {[](double t) { return 48 + 110 * std::exp(-t / 0.04); },
       [len](double t) { return Perc(t, 0.002, 0.11, len); },
       {1, 0.35, 0.12}});
  // Crunch of the impact.
  AddNoise(
      b, 0, 0.2, 21, Biquad::Type::LowPass,
      [](double t) { return 2500 * std::exp(-t / 0.05) + 300; }, 0.8,
      [](double t) { return 0.9 * Perc(t, 0.001, 0.035, 0.2); });
  // A bit of bent metal.
  const double metal[] = {317, 523, 842, 1190};
  for (int i = 0; i < 4; ++i) {
    Add(b, 0.003, 0.3,
        {Const(metal[i]), [i](double t) { return 0.12 / (1 + i) * Perc(t, 0.001, 0.07, 0.3); }});
  }
  SoftClip(b, 1.8);
  FadeEdges(b, 0.001, 0.03);
  Normalize(b, 0.9);
  return b;
}

Buffer Coin() {
  const double len = 0.55;
  Buffer b(static_cast<std::size_t>(Samples(len)));
  const auto square = OddHarmonics(9, 1.25);
  Add(b, 0, 0.075,
      {Const(NoteHz(83)), [](double t) { return 0.8 * Gate(t, 0.002, 0.01, 0.075); }, square});
  for (double detune : {1.0, 1.004}) {
    Add(b, 0.07, len - 0.07,
        {Const(NoteHz(88) * detune),
         [len](double t) { return 0.6 * Perc(t, 0.002, 0.14, len - 0.07); }, square});
  }
  FadeEdges(b, 0.001, 0.05);
  Normalize(b, 0.8);
  return b;
}

Buffer Upgrated() {
  const double len = 0.85;
  Buffer b(static_cast<std::size_t>(Samples(len)));
  const int notes[] = {72, 76, 79, 84, 88};  // C E G C E
  for (int i = 0; i < 5; ++i) {
    const double start = 0.07 * i;
    const double noteLen = len - start;
    const double tau = i == 4 ? 0.22 : 0.09;
    Add(b, start, noteLen,
        {[i, hz = NoteHz(notes[i])](double t) {
           return hz *
                  (1 + (i == 4 ? 0.006 * std::sin(kTwoPi * 6 * t) * std::min(1.0, t / 0.15) : 0));
         },
         [tau, noteLen](double t) { return Perc(t, 0.003, tau, noteLen); }, OddHarmonics(7, 1.7)});
    // A soft bell on each note makes it glitter.
    Add(b, start, std::min(0.3, noteLen),
        {Const(NoteHz(notes[i]) * 2), [](double t) { return 0.15 * Perc(t, 0.001, 0.05, 0.3); }});
  }
  // A rising whoosh under it.
  AddNoise(
      b, 0, 0.45, 31, Biquad::Type::BandPass,
      [](double t) { return 800 * std::pow(8.0, t / 0.45); }, 2.0,
      [](double t) { return 0.25 * std::sin(std::numbers::pi * std::min(1.0, t / 0.45)); });
  FadeEdges(b, 0.001, 0.08);
  Normalize(b, 0.8);
  return b;
}

Buffer SprayPaint() {
  const double len = 0.6;
  Buffer b(static_cast<std::size_t>(Samples(len)));
  auto hiss = [len](double t) {
    const double flutter = 1 + 0.07 * std::sin(kTwoPi * 23 * t) + 0.04 * std::sin(kTwoPi * 37 * t);
    return flutter * std::min({1.0, t / 0.025, (len - t) / 0.09});
  };
  AddNoise(b, 0.004, len - 0.004, 41, Biquad::Type::HighPass, Const(3200), 0.7,
           [hiss](double t) { return 0.6 * hiss(t); });
  AddNoise(
      b, 0.004, len - 0.004, 42, Biquad::Type::BandPass,
      [](double t) { return 6500 + 600 * std::sin(kTwoPi * 3 * t); }, 1.5,
      [hiss](double t) { return 0.8 * hiss(t); });
  // The nozzle's click.
  Add(b, 0, 0.01, {Const(2400), [](double t) { return 0.3 * Perc(t, 0.0002, 0.002, 0.01); }});
  FadeEdges(b, 0.0005, 0.02);
  Normalize(b, 0.6);
  return b;
}

Buffer StartRace() {
  const double len = 1.05;
  Buffer b(static_cast<std::size_t>(Samples(len)));
  // Rev: the engine note climbs fast, then the horn takes over.
  const double revLen = 0.62;
  auto revHz = [](double t) { return 55 + 120 * (1 - std::exp(-t / 0.16)); };
  Add(b, 0, revLen,
      {revHz,
       [revLen](double t) {
         const double firing = 0.75 + 0.25 * std::sin(kTwoPi * 23 * t);
         return 0.55 * firing * std::min({1.0, t / 0.04, (revLen - t) / 0.2});
       },
       Harmonics(40, 1.1)});
  AddNoise(
      b, 0, revLen, 51, Biquad::Type::LowPass, [revHz](double t) { return revHz(t) * 6; }, 0.9,
      [revLen](double t) {
        return 0.5 * std::min({1.0, t / 0.04, (revLen - t) / 0.2});
      });
  // Horn: a major third, the "go!".
  const double hornStart = 0.5, hornLen = len - hornStart;
  for (int midi : {69, 73}) {
    Add(b, hornStart, hornLen,
        {[hz = NoteHz(midi)](double t) { return hz * (1 + 0.004 * std::sin(kTwoPi * 5.5 * t)); },
         [hornLen](double t) { return 0.32 * Gate(t, 0.012, 0.09, hornLen); },
         Harmonics(14, 1.15)});
  }
  SoftClip(b, 1.3);
  FadeEdges(b, 0.002, 0.02);
  Normalize(b, 0.85);
  return b;
}

Buffer Dead() {
  const double len = 1.25;
  Buffer b(static_cast<std::size_t>(Samples(len)));
  // Blast: noise whose brightness collapses.
  AddNoise(
      b, 0, len, 61, Biquad::Type::LowPass,
      [](double t) { return 150 + 7000 * std::exp(-t / 0.12); }, 0.8,
      [len](double t) { return 1.1 * Perc(t, 0.003, 0.32, len); });
  // Rumble that sinks away.
  Add(b, 0, len,
      {[](double t) { return 28 + 62 * std::exp(-t / 0.35); },
       [len](double t) { return 0.8 * Perc(t, 0.01, 0.45, len); },
       {1, 0.5, 0.25, 0.12}});
  // Debris crackles, fewer as it dies down.
  Noise pick(62);
  double t = 0.02;
  int seed = 63;
  while (t < 0.7) {
    const double strength = 0.35 * (1 - t / 0.7) * (0.5 + 0.5 * std::abs(pick.Next()));
    AddNoise(b, t, 0.02, static_cast<std::uint64_t>(seed++), Biquad::Type::BandPass,
             Const(1500 + 2500 * std::abs(pick.Next())), 1.2,
             [strength](double s) { return strength * Perc(s, 0.0005, 0.004, 0.02); });
    t += 0.015 + 0.07 * std::abs(pick.Next()) * (0.3 + t);
  }
  SoftClip(b, 2.2);
  FadeEdges(b, 0.001, 0.15);
  Normalize(b, 0.92);
  return b;
}

// Brass-ish: the upper harmonics come in after the attack, as in a real horn.
Tone Brass(double hz, double length, double level) {
  return {[hz](double t) {
            return hz * (1 + 0.005 * std::sin(kTwoPi * 5.5 * t) * std::min(1.0, t / 0.25));
          },
          [length, level](double t) {
            return level * Gate(t, 0.02, std::min(0.25, length * 0.4), length);
          },
          Harmonics(12, 1.35), [](double t) { return 0.45 + 0.5 * std::min(1.0, t / 0.06); }};
}

Buffer Win() {
  const double len = 1.55;
  Buffer b(static_cast<std::size_t>(Samples(len)));
  const int pickup[] = {67, 72, 76};  // G C E, then the held G
  for (int i = 0; i < 3; ++i) Add(b, 0.13 * i, 0.12, Brass(NoteHz(pickup[i]), 0.12, 0.5));
  const double holdStart = 0.39, hold = len - holdStart;
  Add(b, holdStart, hold, Brass(NoteHz(79), hold, 0.55));
  Add(b, holdStart, hold, Brass(NoteHz(76), hold, 0.3));
  Add(b, holdStart, hold, Brass(NoteHz(72), hold, 0.3));
  Add(b, holdStart, hold, Brass(NoteHz(60), hold, 0.25));
  // Timpani and a cymbal on the landing note.
  Add(b, holdStart, 0.8,
      {[](double t) { return 98 * (1 + 0.1 * std::exp(-t / 0.02)); },
       [](double t) { return 0.6 * Perc(t, 0.002, 0.2, 0.8); },
       {1, 0.3, 0.1}});
  AddNoise(b, holdStart, hold, 71, Biquad::Type::HighPass, Const(5000), 0.7,
           [hold](double t) { return 0.25 * Perc(t, 0.001, 0.35, hold); });
  FadeEdges(b, 0.002, 0.12);
  Normalize(b, 0.85);
  return b;
}

Buffer WinStar() {
  const double len = 0.65;
  Buffer b(static_cast<std::size_t>(Samples(len)));
  const int notes[] = {84, 91, 96};  // C G C, each a little later and softer
  for (int i = 0; i < 3; ++i) {
    const double start = 0.055 * i, noteLen = len - start, hz = NoteHz(notes[i]);
    const double level = 1.0 - 0.25 * i;
    // Glockenspiel partials are not harmonic: each gets its own voice and decay.
    const double ratios[] = {1.0, 2.76, 5.40};
    const double levels[] = {1.0, 0.35, 0.15};
    const double taus[] = {0.22, 0.09, 0.04};
    for (int p = 0; p < 3; ++p) {
      if (hz * ratios[p] > kTopHz) continue;
      Add(b, start, noteLen, {Const(hz * ratios[p]), [=](double t) {
                                return level * levels[p] * Perc(t, 0.001, taus[p], noteLen);
                              }});
    }
  }
  AddNoise(b, 0, 0.4, 81, Biquad::Type::HighPass, Const(7000), 0.7,
           [](double t) { return 0.1 * Perc(t, 0.002, 0.12, 0.4); });
  FadeEdges(b, 0.0005, 0.08);
  Normalize(b, 0.75);
  return b;
}

// A 1 s loop around 90 Hz: every component repeats a whole number of times per second, so the
// end meets the start exactly. Pitching it up reads as revs.
Buffer Engine() {
  const int n = kRate;  // one second
  Buffer b(static_cast<std::size_t>(n));
  constexpr int kFiringHz = 90;  // 245 samples per firing
  const int period = kRate / kFiringHz;
  // Each firing is an exhaust pulse ringing the pipe; odd and even cylinders differ a little.
  for (int pulse = 0; pulse < kFiringHz; ++pulse) {
    const double level = pulse % 2 ? 0.85 : 1.0;
    for (int i = 0; i < 3 * period; ++i) {
      const double t = static_cast<double>(i) / kRate;
      const double ring = std::exp(-t / 0.0045) * std::sin(kTwoPi * 340 * t) +
                          0.5 * std::exp(-t / 0.0025) * std::sin(kTwoPi * 910 * t);
      b[static_cast<std::size_t>((pulse * period + i) % n)] += level * ring;
    }
  }
  // Body: the crank's half order and the firing order.
  Add(b, 0, 1.0, {Const(45), Const(0.35), {1.0, 1.1, 0.3, 0.35}}, true);
  // Mechanical grit that breathes with the firing. The noise repeats every second and the
  // filter runs over it twice, so its state at the end matches the start.
  {
    Noise noise(91);
    Buffer white(b.size());
    for (double& v : white) v = noise.Next();
    Biquad filter;
    filter.Set(Biquad::Type::BandPass, 1400, 0.8);
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < n; ++i) {
        const double grit = filter.Run(white[static_cast<std::size_t>(i)]);
        const double t = static_cast<double>(i) / kRate;
        if (pass == 1)
          b[static_cast<std::size_t>(i)] +=
              0.22 * (0.6 + 0.4 * std::sin(kTwoPi * kFiringHz * t)) * grit;
      }
    }
  }
  // A slow lope: whole cycles per loop.
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    b[static_cast<std::size_t>(i)] *= 1 + 0.06 * std::sin(kTwoPi * 2 * t);
  }
  SoftClip(b, 1.4);
  // The pulses swing further one way than the other; a DC offset would thump as the loop starts.
  double mean = 0;
  for (double v : b) mean += v / n;
  for (double& v : b) v -= mean;
  Normalize(b, 0.75);
  return b;
}

// A 1 s loop of a spinning saw blade: a thin metallic whine at the rate its teeth pass, a ring of
// the steel above it, and a grinding hiss that swells once each turn. Every part repeats a whole
// number of times per second, so the end meets the start exactly.
Buffer SawWhirr() {
  const int n = kRate;  // one second
  Buffer b(static_cast<std::size_t>(n));
  constexpr int kTurnsHz = 12;   // blade turns per second
  constexpr int kToothHz = 264;  // 22 teeth passing
  auto swell = [](double t) { return 0.75 + 0.25 * std::sin(kTwoPi * kTurnsHz * t); };
  Add(b, 0, 1.0,
      {Const(kToothHz), [swell](double t) { return 0.45 * swell(t); }, Harmonics(18, 1.3)}, true);
  Add(b, 0, 1.0, {Const(1717), Const(0.06)}, true);
  // The hiss: noise that repeats every second, filtered twice over so the filter's state at the
  // end matches the start.
  {
    Noise noise(111);
    Buffer white(b.size());
    for (double& v : white) v = noise.Next();
    Biquad filter;
    filter.Set(Biquad::Type::BandPass, 3200, 1.2);
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < n; ++i) {
        const double hiss = filter.Run(white[static_cast<std::size_t>(i)]);
        if (pass == 1)
          b[static_cast<std::size_t>(i)] += 0.5 * swell(static_cast<double>(i) / kRate) * hiss;
      }
    }
  }
  SoftClip(b, 1.3);
  double mean = 0;
  for (double v : b) mean += v / n;
  for (double& v : b) v -= mean;
  Normalize(b, 0.7);
  return b;
}

// ---------------------------------------------------------------------------------------------
// The music bed: 8 bars at 140 BPM in A minor (Am F C G twice), 13.7 s.

constexpr int kBeat = kRate * 60 / 140;  // 9450 samples, exact
constexpr int kBars = 8;

double Beats(double beats) { return beats * kBeat / kRate; }

struct Chord {
  int root;      // bass note
  int tones[3];  // pad voicing
};
constexpr Chord kChords[4] = {
    {45, {57, 60, 64}},  // Am
    {41, {57, 60, 65}},  // F
    {48, {55, 60, 64}},  // C
    {43, {55, 59, 62}},  // G
};

void AddKick(Buffer& b, double at) {
  Add(b, at, 0.32,
      {[](double t) { return 48 + 100 * std::exp(-t / 0.03); },
       [](double t) { return 0.9 * Perc(t, 0.001, 0.1, 0.32); },
       {1, 0.15}},
      true);
}

void AddSnare(Buffer& b, double at, std::uint64_t seed) {
  Add(b, at, 0.15, {Const(190), [](double t) { return 0.25 * Perc(t, 0.001, 0.04, 0.15); }}, true);
  AddNoise(
      b, at, 0.22, seed, Biquad::Type::BandPass, Const(2600), 0.6,
      [](double t) { return 0.6 * Perc(t, 0.001, 0.06, 0.22); }, true);
}

void AddHat(Buffer& b, double at, double level, std::uint64_t seed) {
  AddNoise(
      b, at, 0.06, seed, Biquad::Type::HighPass, Const(7500), 0.7,
      [level](double t) { return level * Perc(t, 0.0005, 0.014, 0.06); }, true);
}

void AddBass(Buffer& b, double at, double length, int midi) {
  // Pluck: bright at the attack, mellowing as it rings.
  Add(b, at, length,
      {Const(NoteHz(midi)), [length](double t) { return 0.5 * Perc(t, 0.004, 0.25, length); },
       Harmonics(10, 1.4), [](double t) { return 0.35 + 0.6 * std::exp(-t / 0.07); }},
      true);
  Add(b, at, length,
      {Const(NoteHz(midi) * 3), [length](double t) { return 0.07 * Perc(t, 0.002, 0.05, length); }},
      true);
}

void AddPad(Buffer& b, double at, double length, int midi) {
  for (double detune : {0.9985, 1.0015}) {
    Add(b, at, length,
        {Const(NoteHz(midi) * detune),
         [length](double t) { return 0.05 * Gate(t, 0.35, 0.4, length); },
         {1, 0.35, 0.15, 0.06}},
        true);
  }
}

void AddLead(Buffer& b, double at, double length, int midi, double level) {
  Add(b, at, length,
      {[hz = NoteHz(midi)](double t) {
         return hz * (1 + 0.005 * std::sin(kTwoPi * 5 * t) * std::min(1.0, t / 0.2));
       },
       [length, level](double t) {
         const double body = 0.65 + 0.35 * std::exp(-t / 0.08);
         return level * body * Gate(t, 0.008, std::min(0.06, length / 2), length);
       },
       {1, 0.18, 0.28, 0.05, 0.1, 0.02, 0.04}},
      true);
}

Buffer BackGround() {
  const int n = kBars * 4 * kBeat;
  Buffer drums(static_cast<std::size_t>(n)), bass(drums.size()), pad(drums.size()),
      lead(drums.size());
  std::uint64_t seed = 100;
  for (int bar = 0; bar < kBars; ++bar) {
    const Chord& chord = kChords[bar % 4];
    const double b0 = Beats(bar * 4.0);
    AddKick(drums, b0);
    AddKick(drums, b0 + Beats(2));
    if (bar % 2 == 1) AddKick(drums, b0 + Beats(3.5));
    AddSnare(drums, b0 + Beats(1), seed++);
    AddSnare(drums, b0 + Beats(3), seed++);
    for (int e = 0; e < 8; ++e) AddHat(drums, b0 + Beats(e * 0.5), e % 2 ? 0.18 : 0.1, seed++);
    // Bass: driving eighths, up an octave on the offbeat of 2 and 4.
    for (int e = 0; e < 8; ++e) {
      const int midi = chord.root + ((e == 3 || e == 7) ? 12 : 0);
      AddBass(bass, b0 + Beats(e * 0.5), Beats(0.45), midi);
    }
    for (int tone : chord.tones) AddPad(pad, b0, Beats(4.1), tone);
  }
  // First half: an arpeggio on the chord; second half: the tune.
  const int arp[8] = {0, 1, 2, 1, 0, 2, 1, 2};
  for (int bar = 0; bar < 4; ++bar) {
    const Chord& chord = kChords[bar];
    for (int e = 0; e < 8; ++e) {
      const int midi = chord.tones[arp[e]] + 12;
      AddLead(lead, Beats(bar * 4.0 + e * 0.5), Beats(0.4), midi, e % 2 ? 0.1 : 0.13);
    }
  }
  struct Note {
    double beat, length;
    int midi;
  };
  const Note tune[] = {
      {16, 1, 76},   {17, 0.5, 81},   {17.5, 0.5, 79}, {18, 1, 76},     {19, 1, 72},  // Am
      {20, 0.5, 74}, {20.5, 0.5, 72}, {21, 1.5, 69},   {22.5, 0.5, 72}, {23, 1, 74},  // F
      {24, 1, 76},   {25, 1, 79},     {26, 0.5, 84},   {26.5, 0.5, 83}, {27, 1, 79},  // C
      {28, 1.5, 74}, {29.5, 0.5, 71}, {30, 1, 74},     {31, 1, 76},                   // G
  };
  for (const Note& note : tune) {
    AddLead(lead, Beats(note.beat), Beats(note.length * 0.92), note.midi, 0.2);
  }
  LoopEcho(lead, kBeat * 3 / 4, 0.35, 0.45);
  LoopEcho(pad, kBeat * 3 / 2, 0.3, 0.3);

  Buffer mix(drums.size());
  for (std::size_t i = 0; i < mix.size(); ++i) {
    mix[i] = 0.55 * drums[i] + 0.6 * bass[i] + 0.8 * pad[i] + 0.7 * lead[i];
  }
  SoftClip(mix, 1.2);
  Normalize(mix, 0.7);
  return mix;
}

// ---------------------------------------------------------------------------------------------

bool WriteWav(const std::filesystem::path& path, const Buffer& b) {
  std::vector<std::uint8_t> out;
  auto put16 = [&](std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto put32 = [&](std::uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  auto putId = [&](const char* id) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(id[i]));
  };
  const auto dataBytes = static_cast<std::uint32_t>(b.size() * 2);
  putId("RIFF");
  put32(36 + dataBytes);
  putId("WAVE");
  putId("fmt ");
  put32(16);
  put16(1);  // PCM
  put16(1);  // mono
  put32(kRate);
  put32(kRate * 2);
  put16(2);
  put16(16);
  putId("data");
  put32(dataBytes);
  for (double v : b) {
    const long s = std::lround(std::clamp(v, -1.0, 1.0) * 32767.0);
    put16(static_cast<std::uint16_t>(static_cast<std::int16_t>(s)));
  }
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::pair<const char*, Buffer (*)()> sounds[] = {
      {"Click", Click},
      {"Damage", Damage},
      {"Coin", Coin},
      {"Upgrated", Upgrated},
      {"SprayPaint", SprayPaint},
      {"StartRace", StartRace},
      {"Dead", Dead},
      {"Win", Win},
      {"BackGround", BackGround},
      {"Engine_01", Engine},
      {"WinStar", WinStar},
      {"SawWhirr", SawWhirr},
  };
  int failed = 0;
  for (const auto& [name, render] : sounds) {
    const Buffer b = render();
    const auto path = dir / (std::string(name) + ".wav");
    if (WriteWav(path, b)) {
      std::printf("%-12s %6.2f s\n", name, static_cast<double>(b.size()) / kRate);
    } else {
      std::fprintf(stderr, "could not write %s\n", path.string().c_str());
      ++failed;
    }
  }
  return failed ? 1 : 0;
}
