/*
 * Gives the engine a float vector and a quaternion, with conversions between quaternions, axis
 * angles, Euler degrees and look directions. Angles come in as degrees and become radians only for
 * the trigonometric steps. Quaternion products read right to left, so in a * b the rotation b acts
 * first. Turning a vector assumes a quaternion of length 1, which is why results are normalised or
 * built from a normalised axis. Normalising something of almost no length gives the zero vector or
 * the identity instead of NaN.
 */
#pragma once
// Small 3D math for the engine layer: y up, the course runs along z, angles in degrees.
#include <cmath>

namespace zv {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegToRad = kPi / 180.0f;
constexpr float kRadToDeg = 180.0f / kPi;

struct Vec3 {
  float x = 0, y = 0, z = 0;

  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(const Vec3& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  Vec3& operator-=(const Vec3& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  Vec3& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  constexpr bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }

  float Length() const { return std::sqrt(x * x + y * y + z * z); }
  constexpr float SqrLength() const { return x * x + y * y + z * z; }
  Vec3 Normalized() const {
    float l = Length();
    return l > 1e-12f ? *this / l : Vec3{};
  }
  static constexpr Vec3 Zero() { return {0, 0, 0}; }
  static constexpr Vec3 One() { return {1, 1, 1}; }
  static constexpr Vec3 Up() { return {0, 1, 0}; }
  static constexpr Vec3 Forward() { return {0, 0, 1}; }
  static constexpr Vec3 Right() { return {1, 0, 0}; }
};

constexpr Vec3 operator*(float s, const Vec3& v) { return v * s; }
constexpr float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr Vec3 Scale(const Vec3& a, const Vec3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
// t is not clamped: 1.5 goes half the distance past b.
constexpr Vec3 Lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;

  constexpr Quat() = default;
  constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  static constexpr Quat Identity() { return {0, 0, 0, 1}; }

  static Quat AxisAngle(const Vec3& axis, float degrees) {
    Vec3 n = axis.Normalized();
    // A quaternion holds the half angle: 90 degrees about y gives h = 45 degrees and (0, 0.707, 0,
    // 0.707).
    float h = degrees * kDegToRad * 0.5f;
    float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
  }

  constexpr Quat operator*(const Quat& o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
  }

  // Two cross products replace q * v * conjugate(q), which is equal only for a unit quaternion.
  // For 90 degrees about y and v = (0, 0, 1), t is (1.414, 0, 0) and the sum is (0, 0, 1) + (1, 0,
  // 0) + (0, 0, -1) = (1, 0, 0).
  Vec3 operator*(const Vec3& v) const {
    Vec3 u{x, y, z};
    Vec3 t = Cross(u, v) * 2.0f;
    return v + t * w + Cross(u, t);
  }

  constexpr Quat Conjugate() const { return {-x, -y, -z, w}; }
  // Dividing by the squared length also undoes a quaternion that is not of length 1; Conjugate()
  // is enough only for unit ones.
  Quat Inverse() const {
    float n = x * x + y * y + z * z + w * w;
    return n > 0 ? Quat{-x / n, -y / n, -z / n, w / n} : Identity();
  }
  Quat Normalized() const {
    float n = std::sqrt(x * x + y * y + z * z + w * w);
    return n > 1e-12f ? Quat{x / n, y / n, z / n, w / n} : Identity();
  }

  // Rotation order of the editor's Euler angles: z first, then x, then y (all about world axes).
  static Quat Euler(float xDeg, float yDeg, float zDeg) {
    return AxisAngle(Vec3::Up(), yDeg) * AxisAngle(Vec3::Right(), xDeg) *
           AxisAngle(Vec3::Forward(), zDeg);
  }
  static Quat Euler(const Vec3& e) { return Euler(e.x, e.y, e.z); }

  // Inverse of Euler(): each angle in [0, 360).
  Vec3 EulerAngles() const {
    Quat q = Normalized();
    // Rotation matrix entries needed for the y-x-z decomposition.
    float m12 = 2 * (q.y * q.z - q.w * q.x);  // -sin(x)
    float sx = -m12;
    // Rounding can push the sine just past 1, where asin returns NaN.
    sx = sx > 1 ? 1 : (sx < -1 ? -1 : sx);
    // asin covers only -90 to 90, so a steeper pitch comes back as the same rotation in other
    // numbers: Euler(100, 0, 0) reads as about (80, 180, 180).
    float ex = std::asin(sx);
    float ey, ez;
    // All four entries below carry the factor cos(x). Beyond 0.9999, about 89.2 degrees of pitch,
    // they shrink towards zero and atan2 would work on rounding noise.
    if (std::fabs(sx) < 0.9999f) {
      float m02 = 2 * (q.x * q.z + q.w * q.y);
      float m22 = 1 - 2 * (q.x * q.x + q.y * q.y);
      float m10 = 2 * (q.x * q.y + q.w * q.z);
      float m11 = 1 - 2 * (q.x * q.x + q.z * q.z);
      ey = std::atan2(m02, m22);
      ez = std::atan2(m10, m11);
    } else {
      // Gimbal lock: fold z into y.
      float m01 = 2 * (q.x * q.y - q.w * q.z);
      float m00 = 1 - 2 * (q.y * q.y + q.z * q.z);
      ey = std::atan2(-m01 * (sx > 0 ? 1.0f : -1.0f), m00);
      ez = 0;
    }
    auto wrap = [](float rad) {
      float d = std::fmod(rad * kRadToDeg, 360.0f);
      // Moves -10 to 350. A tiny negative angle plus 360 rounds to exactly 360, which the next
      // line takes to 0 so that the range stays half open.
      if (d < 0) d += 360.0f;
      if (d >= 360.0f) d -= 360.0f;
      return d;
    };
    return {wrap(ex), wrap(ey), wrap(ez)};
  }

  // Rotation whose forward (+z) points along `forward`, with its up as close to `up` as possible.
  static Quat LookRotation(const Vec3& forward, const Vec3& up = Vec3::Up()) {
    Vec3 f = forward.Normalized();
    // Normalized() returns an exact zero vector for a tiny input, so comparing with 0 is enough.
    if (f.SqrLength() == 0) return Identity();
    Vec3 r = Cross(up, f);
    if (r.SqrLength() < 1e-12f) {
      // Looking straight along up: pick any perpendicular right axis.
      r = Cross(Vec3::Forward(), f);
      if (r.SqrLength() < 1e-12f) r = Vec3::Right();
    }
    r = r.Normalized();
    Vec3 u = Cross(f, r);
    // Columns r, u, f form the rotation matrix.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float tr = m00 + m11 + m22;
    Quat q;
    // Each branch takes its square root for a component that is large enough to divide by; s is
    // four times that component. Facing (0, 0, -1) gives a diagonal of -1, 1, -1 and a trace of
    // -1, so the y branch runs with s = 4 and yields (0, 1, 0, 0).
    if (tr > 0) {
      float s = std::sqrt(tr + 1.0f) * 2;
      q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
      float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
      q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
      float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
      q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
      float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
      q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.Normalized();
  }

  // Normalised linear interpolation along the shorter arc, t clamped to [0, 1].
  static Quat Nlerp(const Quat& a, const Quat& b, float t) {
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation, so b is negated when it lies on the far side. For unit
    // inputs this also keeps the blend's length at 0.7 or more, so Normalized() never meets a
    // vanishing sum.
    float s = d < 0 ? -1.0f : 1.0f;
    Quat r{a.x + (b.x * s - a.x) * t, a.y + (b.y * s - a.y) * t, a.z + (b.z * s - a.z) * t,
           a.w + (b.w * s - a.w) * t};
    return r.Normalized();
  }
};

inline float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace zv
