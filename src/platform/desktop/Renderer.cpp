#include "platform/desktop/Renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <map>

#include "platform/desktop/Font.h"
#include "platform/desktop/MeshAsset.h"
#include "platform/desktop/RichText.h"
#include "platform/desktop/UiInput.h"
#include "platform/engine/Rendering.h"
#include "platform/ui/Widgets.h"

namespace zv {

namespace {

// ---- Small matrix helpers (column major, as GL takes them) ----

struct Mat4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float& At(int row, int col) { return m[col * 4 + row]; }
  float At(int row, int col) const { return m[col * 4 + row]; }
};

Mat4 Inverse(const Mat4& a) {
  const float* m = a.m;
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
           m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
            m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
           m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  Mat4 out;
  if (std::fabs(det) < 1e-20f) return out;
  for (int i = 0; i < 16; ++i) out.m[i] = inv[i] / det;
  return out;
}

// The camera looks along its forward (+z), right is +x on screen and up is +y.
struct View {
  Vec3 pos, right, up, forward;
  float fovY = 60, nearClip = 0.1f, farClip = 500, aspect = 16.0f / 9.0f;
  Mat4 viewProj;
};

View MakeView(const Object& camObj, const Camera& cam, float aspect) {
  View v;
  Quat q = camObj.Rotation();
  v.pos = camObj.Position();
  v.right = q * Vec3::Right();
  v.up = q * Vec3::Up();
  v.forward = q * Vec3::Forward();
  v.fovY = Clamp(cam.fieldOfView, 1, 179);
  v.nearClip = std::max(cam.nearClip, 0.001f);
  v.farClip = std::max(cam.farClip, v.nearClip * 2);
  v.aspect = aspect;
  float fy = 1.0f / std::tan(v.fovY * kDegToRad * 0.5f);
  float fx = fy / aspect;
  float n = v.nearClip, f = v.farClip;
  float a = (f + n) / (f - n), b = -2 * f * n / (f - n);
  auto row = [&](int r, Vec3 axis, float scale, float add) {
    v.viewProj.At(r, 0) = axis.x * scale;
    v.viewProj.At(r, 1) = axis.y * scale;
    v.viewProj.At(r, 2) = axis.z * scale;
    v.viewProj.At(r, 3) = -Dot(axis, v.pos) * scale + add;
  };
  row(0, v.right, fx, 0);
  row(1, v.up, fy, 0);
  row(2, v.forward, a, b);
  row(3, v.forward, 1, 0);
  return v;
}

// ---- Meshes ----

struct Vertex {
  float p[3], n[3], uv[2];
};

struct MeshData {
  std::vector<Vertex> verts;
  void Tri(Vec3 a, Vec3 b, Vec3 c, Vec3 n, float ua, float va, float ub, float vb, float uc,
           float vc) {
    verts.push_back({{a.x, a.y, a.z}, {n.x, n.y, n.z}, {ua, va}});
    verts.push_back({{b.x, b.y, b.z}, {n.x, n.y, n.z}, {ub, vb}});
    verts.push_back({{c.x, c.y, c.z}, {n.x, n.y, n.z}, {uc, vc}});
  }
  void Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n) {  // a b c d around the face
    Tri(a, b, c, n, 0, 1, 1, 1, 1, 0);
    Tri(a, c, d, n, 0, 1, 1, 0, 0, 0);
  }
};

// A unit cube about the origin.
MeshData BoxMesh() {
  MeshData m;
  const float h = 0.5f;
  m.Quad({h, -h, -h}, {h, -h, h}, {h, h, h}, {h, h, -h}, {1, 0, 0});
  m.Quad({-h, -h, h}, {-h, -h, -h}, {-h, h, -h}, {-h, h, h}, {-1, 0, 0});
  m.Quad({-h, h, -h}, {h, h, -h}, {h, h, h}, {-h, h, h}, {0, 1, 0});
  m.Quad({-h, -h, h}, {h, -h, h}, {h, -h, -h}, {-h, -h, -h}, {0, -1, 0});
  m.Quad({h, -h, h}, {-h, -h, h}, {-h, h, h}, {h, h, h}, {0, 0, 1});
  m.Quad({-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h}, {0, 0, -1});
  return m;
}

// Unit length along x, unit diameter; the caps carry the whole texture (a wheel's face).
MeshData CylinderMesh() {
  MeshData m;
  const int kSides = 32;
  for (int i = 0; i < kSides; ++i) {
    float a0 = 2 * kPi * static_cast<float>(i) / kSides;
    float a1 = 2 * kPi * static_cast<float>(i + 1) / kSides;
    float c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
    Vec3 p0{0, c0 * 0.5f, s0 * 0.5f}, p1{0, c1 * 0.5f, s1 * 0.5f};
    Vec3 l{-0.5f, 0, 0}, r{0.5f, 0, 0};
    float u0 = static_cast<float>(i) / kSides, u1 = static_cast<float>(i + 1) / kSides;
    Vec3 n0{0, c0, s0}, n1{0, c1, s1};
    m.verts.push_back({{l.x, p0.y, p0.z}, {0, n0.y, n0.z}, {u0, 1}});
    m.verts.push_back({{r.x, p0.y, p0.z}, {0, n0.y, n0.z}, {u0, 0}});
    m.verts.push_back({{r.x, p1.y, p1.z}, {0, n1.y, n1.z}, {u1, 0}});
    m.verts.push_back({{l.x, p0.y, p0.z}, {0, n0.y, n0.z}, {u0, 1}});
    m.verts.push_back({{r.x, p1.y, p1.z}, {0, n1.y, n1.z}, {u1, 0}});
    m.verts.push_back({{l.x, p1.y, p1.z}, {0, n1.y, n1.z}, {u1, 1}});
    for (float side : {-0.5f, 0.5f}) {
      Vec3 n{side * 2, 0, 0};
      m.Tri({side, 0, 0}, {side, p0.y, p0.z}, {side, p1.y, p1.z}, n, 0.5f, 0.5f, 0.5f + c0 * 0.5f,
            0.5f - s0 * 0.5f, 0.5f + c1 * 0.5f, 0.5f - s1 * 0.5f);
    }
  }
  return m;
}

// Unit diameter.
MeshData SphereMesh() {
  MeshData m;
  const int kRings = 16, kSegments = 24;
  auto at = [](int ring, int seg) {
    float th = kPi * static_cast<float>(ring) / kRings;
    float ph = 2 * kPi * static_cast<float>(seg) / kSegments;
    return Vec3{std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)};
  };
  for (int r = 0; r < kRings; ++r)
    for (int s = 0; s < kSegments; ++s) {
      Vec3 a = at(r, s), b = at(r + 1, s), c = at(r + 1, s + 1), d = at(r, s + 1);
      float u0 = static_cast<float>(s) / kSegments, u1 = static_cast<float>(s + 1) / kSegments;
      float v0 = static_cast<float>(r) / kRings, v1 = static_cast<float>(r + 1) / kRings;
      auto put = [&](Vec3 p, float u, float v) {
        m.verts.push_back({{p.x * 0.5f, p.y * 0.5f, p.z * 0.5f}, {p.x, p.y, p.z}, {u, v}});
      };
      put(a, u0, v0);
      put(b, u0, v1);
      put(c, u1, v1);
      put(a, u0, v0);
      put(c, u1, v1);
      put(d, u1, v0);
    }
  return m;
}

// A bed of pyramids on a thin base, filling the unit cube.
MeshData SpikesMesh() {
  MeshData m;
  const int nx = 6, nz = 3;
  const float base = -0.3f, h = 0.5f;
  // The base slab: a flattened box.
  MeshData slab = BoxMesh();
  for (auto& v : slab.verts) v.p[1] = v.p[1] < 0 ? -h : base;
  m.verts = slab.verts;
  for (int i = 0; i < nx; ++i)
    for (int k = 0; k < nz; ++k) {
      float x0 = -h + static_cast<float>(i) / nx, x1 = -h + static_cast<float>(i + 1) / nx;
      float z0 = -h + static_cast<float>(k) / nz, z1 = -h + static_cast<float>(k + 1) / nz;
      Vec3 tip{(x0 + x1) / 2, h, (z0 + z1) / 2};
      Vec3 c[4] = {{x0, base, z0}, {x1, base, z0}, {x1, base, z1}, {x0, base, z1}};
      for (int e = 0; e < 4; ++e) {
        Vec3 a = c[e], b = c[(e + 1) % 4];
        Vec3 n = Cross(b - a, tip - a).Normalized();
        if (Dot(n, (a + b) * 0.5f - Vec3{tip.x, base, tip.z}) < 0) n = -n;
        m.Tri(a, b, tip, n, 0, 1, 1, 1, 0.5f, 0);
      }
    }
  return m;
}

// ---- Shaders ----

const char* kNoise = R"(
float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float noise(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  return mix(mix(hash(i), hash(i + vec2(1, 0)), u.x),
             mix(hash(i + vec2(0, 1)), hash(i + vec2(1, 1)), u.x), u.y);
}
float fbm(vec2 p) {
  float s = 0.0, a = 0.5;
  for (int i = 0; i < 5; ++i) { s += a * noise(p); p *= 2.03; a *= 0.5; }
  return s;
}
)";

const char* kSkyVs = R"(#version 330 core
out vec2 vNdc;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  vNdc = p;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

// The sky: the camera's clear colour at the top of the screen, paler to the horizon, drifting
// clouds, and two ranges of far hills behind the course that slide past as the camera follows.
const char* kSkyFs = R"(
in vec2 vNdc;
out vec4 frag;
uniform mat4 uInvViewProj;
uniform vec3 uCamPos;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform float uTopElevation;
uniform float uDaylight;
float hills(float z, float seed) { return fbm(vec2(z, seed)); }
void main() {
  vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 d = normalize(far.xyz / far.w - uCamPos);
  float v = vNdc.y * 0.5 + 0.5;
  float t = clamp((d.y + 0.03) / max(uTopElevation + 0.03, 0.05), 0.0, 1.0);
  t = max(t, smoothstep(0.7, 1.0, v));
  vec3 col = mix(uHorizon, uTop, pow(t, 0.8));
  if (d.y > 0.01) {
    float dist = (160.0 - uCamPos.y) / d.y;
    vec2 p = uCamPos.xz + d.xz * dist;
    float c = smoothstep(0.52, 0.78, fbm(p * 0.004 + vec2(3.1, 7.7)));
    float fade = exp(-dist / 2600.0) * (1.0 - smoothstep(0.8, 0.96, v));
    col = mix(col, vec3(1.0), c * 0.8 * fade * uDaylight);
  }
  if (d.x < -0.05) {
    // Far range first, the nearer one over it.
    float t2 = (-260.0 - uCamPos.x) / d.x;
    float y2 = uCamPos.y + d.y * t2, z2 = uCamPos.z + d.z * t2;
    if (y2 < -6.0 + 70.0 * hills(z2 * 0.006, 11.0))
      col = mix(uHorizon * 0.8, mix(vec3(0.42, 0.56, 0.62), uHorizon, 0.55), uDaylight);
    float t1 = (-110.0 - uCamPos.x) / d.x;
    float y1 = uCamPos.y + d.y * t1, z1 = uCamPos.z + d.z * t1;
    if (y1 < -8.0 + 34.0 * hills(z1 * 0.015, 3.0)) {
      // Darker down into the valley below the course.
      vec3 near = mix(vec3(0.28, 0.46, 0.3), vec3(0.16, 0.3, 0.2), smoothstep(-4.0, -70.0, y1));
      near = mix(near, uHorizon, 0.3 * (1.0 - smoothstep(-4.0, -70.0, y1)));
      col = mix(uHorizon * 0.6, near, uDaylight);
    }
  } else if (d.y < 0.0) {
    col = mix(uHorizon * 0.6, mix(vec3(0.3, 0.45, 0.3), uHorizon, 0.4), uDaylight);
  }
  frag = vec4(col, 1.0);
}
)";

const char* kMeshVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMat;
out vec3 vNormal;
out vec2 vUv;
out vec3 vWorld;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = uNormalMat * aNormal;
  vUv = aUv;
  gl_Position = uViewProj * w;
}
)";

// One sun and a sky/ground ambient; big platforms get bands and grain so that speed shows,
// and everything hazes into the horizon with distance.
const char* kMeshFs = R"(
in vec3 vNormal;
in vec2 vUv;
in vec3 vWorld;
out vec4 frag;
uniform vec4 uColor;
uniform sampler2D uTex;
uniform int uHasTex;
uniform int uDetail;
uniform vec3 uLightDir;
uniform vec3 uCamPos;
uniform vec3 uHorizon;
uniform vec2 uFog;
void main() {
  vec3 n = normalize(vNormal);
  vec4 base = uColor;
  if (uHasTex == 1) base *= texture(uTex, vUv);
  if (uDetail == 1) {
    if (abs(n.y) < 0.5) {
      base.rgb = mix(base.rgb, vec3(0.45, 0.33, 0.22), 0.6);
      base.rgb *= 0.9 + 0.2 * noise(vWorld.zy * vec2(1.5, 6.0));
    } else {
      float band = step(0.5, fract(vWorld.z / 6.0));
      base.rgb *= mix(1.0, 0.95, band) * (0.93 + 0.14 * noise(vWorld.xz * 1.3));
    }
  }
  float sun = max(dot(n, uLightDir), 0.0);
  vec3 ambient = mix(vec3(0.26, 0.25, 0.24), vec3(0.45, 0.5, 0.58), n.y * 0.5 + 0.5);
  vec3 col = base.rgb * (ambient + sun * vec3(0.78, 0.74, 0.66));
  vec3 toEye = normalize(uCamPos - vWorld);
  float shine = pow(max(dot(reflect(-uLightDir, n), toEye), 0.0), 24.0);
  col += shine * 0.12;
  float dist = length(uCamPos - vWorld);
  col = mix(col, uHorizon, smoothstep(uFog.x, uFog.y, dist) * 0.9);
  frag = vec4(col, base.a);
}
)";

const char* kSparkVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

const char* kSparkFs = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
out vec4 frag;
void main() {
  float r = length(vUv * 2.0 - 1.0);
  float a = vColor.a * (1.0 - smoothstep(0.2, 1.0, r));
  frag = vec4(vColor.rgb * (1.0 + 0.6 * (1.0 - smoothstep(0.0, 0.45, r))), a);
}
)";

const char* kUiVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPos.x / 640.0 - 1.0, 1.0 - aPos.y / 360.0, 0.0, 1.0);
}
)";

// Mode 0: a rounded box (radius, border, top-to-bottom shading); 1: a sprite; 2: text coverage.
const char* kUiFs = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
out vec4 frag;
uniform int uMode;
uniform sampler2D uTex;
uniform vec2 uSize;
uniform float uRadius;
uniform float uPixels;
uniform float uBorder;
uniform vec4 uBorderColor;
uniform vec2 uShade;
void main() {
  if (uMode == 2) {
    frag = vec4(vColor.rgb, vColor.a * texture(uTex, vUv).r);
    return;
  }
  vec4 c = vColor;
  if (uMode == 1) c *= texture(uTex, vUv);
  vec2 p = (vUv - 0.5) * uSize;
  vec2 q = abs(p) - (uSize * 0.5 - vec2(uRadius));
  float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - uRadius;
  float inside = clamp(0.5 - d * uPixels, 0.0, 1.0);
  if (uMode == 0) c.rgb *= mix(uShade.x, uShade.y, vUv.y);
  if (uBorder > 0.0) c = mix(c, uBorderColor, clamp(0.5 - (-d - uBorder) * uPixels, 0.0, 1.0));
  frag = vec4(c.rgb, c.a * inside);
}
)";

GLuint Compile(GLenum kind, const std::string& src, std::string* error) {
  GLuint s = glCreateShader(kind);
  const char* text = src.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    *error = std::string("shader did not compile: ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLuint Program(const std::string& vs, const std::string& fs, std::string* error) {
  GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
  if (!v) return 0;
  GLuint f = Compile(GL_FRAGMENT_SHADER, fs, error);
  if (!f) {
    glDeleteShader(v);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    *error = std::string("shaders did not link: ") + log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

struct GpuMesh {
  GLuint vao = 0, vbo = 0;
  GLsizei count = 0;
};

struct UiVertex {
  float x, y, u, v, r, g, b, a;
};

struct SparkVertex {
  float x, y, z, u, v, r, g, b, a;
};

// Box shading for the interface.
struct BoxStyle {
  float radius = 0;
  float border = 0;
  Color borderColor{0, 0, 0, 0};
  float shadeTop = 1, shadeBottom = 1;
};

float Luminance(const Color& c) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }

std::uint32_t Hash(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}
float Random01(std::uint32_t seed, std::uint32_t i, std::uint32_t k) {
  return static_cast<float>(Hash(seed ^ Hash(i * 7919U + k * 104729U)) & 0xFFFFFF) /
         static_cast<float>(0x1000000);
}

}  // namespace

struct Renderer::Impl {
  Log* log = nullptr;
  std::unique_ptr<Font> font;
  GLuint skyProgram = 0, meshProgram = 0, sparkProgram = 0, uiProgram = 0;
  GLuint emptyVao = 0;
  std::map<std::string, GpuMesh> meshes;
  GLuint sparkVao = 0, sparkVbo = 0;
  GLuint uiVao = 0, uiVbo = 0;
  GLuint white = 0;
  struct CachedTexture {
    std::weak_ptr<Texture> source;
    GLuint id = 0;
  };
  std::map<const Texture*, CachedTexture> textures;
  struct CachedAtlas {
    int serial = 0;
    GLuint id = 0;
  };
  std::map<int, CachedAtlas> atlases;
  std::vector<std::string> unknownMeshes;
  CanvasFit fit;

  ~Impl() {
    for (auto& [name, m] : meshes) {
      glDeleteBuffers(1, &m.vbo);
      glDeleteVertexArrays(1, &m.vao);
    }
    for (auto& [key, t] : textures) glDeleteTextures(1, &t.id);
    for (auto& [key, a] : atlases) glDeleteTextures(1, &a.id);
    glDeleteTextures(1, &white);
    GLuint vaos[] = {emptyVao, sparkVao, uiVao};
    glDeleteVertexArrays(3, vaos);
    GLuint vbos[] = {sparkVbo, uiVbo};
    glDeleteBuffers(2, vbos);
    for (GLuint p : {skyProgram, meshProgram, sparkProgram, uiProgram}) glDeleteProgram(p);
  }

  GLint U(GLuint program, const char* name) { return glGetUniformLocation(program, name); }

  void Upload(const std::string& name, const MeshData& data) {
    GpuMesh m;
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.verts.size() * sizeof(Vertex)),
                 data.verts.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, p)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, n)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, uv)));
    m.count = static_cast<GLsizei>(data.verts.size());
    meshes[name] = m;
  }

  static void StreamLayout(GLuint& vao, GLuint& vbo, std::initializer_list<int> sizes) {
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    int stride = 0;
    for (int s : sizes) stride += s;
    int offset = 0, index = 0;
    for (int s : sizes) {
      glEnableVertexAttribArray(static_cast<GLuint>(index));
      glVertexAttribPointer(
          static_cast<GLuint>(index), s, GL_FLOAT, GL_FALSE,
          stride * static_cast<int>(sizeof(float)),
          reinterpret_cast<void*>(static_cast<uintptr_t>(offset) * sizeof(float)));
      offset += s;
      ++index;
    }
  }

  GLuint TextureFor(const std::shared_ptr<Texture>& tex) {
    if (!tex || tex->width <= 0 || tex->height <= 0 ||
        tex->rgba.size() < static_cast<size_t>(tex->width) * static_cast<size_t>(tex->height) * 4)
      return 0;
    auto& slot = textures[tex.get()];
    if (slot.id && slot.source.lock() == tex) return slot.id;
    if (!slot.id) glGenTextures(1, &slot.id);
    slot.source = tex;
    glBindTexture(GL_TEXTURE_2D, slot.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tex->width, tex->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 tex->rgba.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return slot.id;
  }

  // Textures of assets that are gone are let go now and then.
  void DropDeadTextures() {
    for (auto it = textures.begin(); it != textures.end();) {
      if (it->second.source.expired()) {
        glDeleteTextures(1, &it->second.id);
        it = textures.erase(it);
      } else {
        ++it;
      }
    }
  }

  GLuint AtlasTexture(const FontAtlas& atlas) {
    auto& slot = atlases[atlas.pixelSize];
    if (slot.id && slot.serial == atlas.serial) return slot.id;
    if (!slot.id) glGenTextures(1, &slot.id);
    slot.serial = atlas.serial;
    glBindTexture(GL_TEXTURE_2D, slot.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas.width, atlas.height, 0, GL_RED, GL_UNSIGNED_BYTE,
                 atlas.coverage.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return slot.id;
  }

  // ---- The world ----

  // Paler towards the horizon; a dark (night, garage) sky only a little.
  static Vec3 Horizon(const Camera& cam) {
    Vec3 top{cam.clearColor[0], cam.clearColor[1], cam.clearColor[2]};
    float lum = Luminance({top.x, top.y, top.z, 1});
    return Lerp(top, {1, 1, 1}, 0.15f + 0.4f * std::clamp((lum - 0.2f) / 0.4f, 0.0f, 1.0f));
  }

  void DrawSky(const View& v, const Camera& cam) {
    Vec3 top{cam.clearColor[0], cam.clearColor[1], cam.clearColor[2]};
    Vec3 horizon = Horizon(cam);
    float daylight = std::clamp((Luminance({top.x, top.y, top.z, 1}) - 0.2f) / 0.4f, 0.0f, 1.0f);
    glUseProgram(skyProgram);
    glUniform1f(U(skyProgram, "uDaylight"), daylight);
    Mat4 inv = Inverse(v.viewProj);
    glUniformMatrix4fv(U(skyProgram, "uInvViewProj"), 1, GL_FALSE, inv.m);
    glUniform3f(U(skyProgram, "uCamPos"), v.pos.x, v.pos.y, v.pos.z);
    glUniform3f(U(skyProgram, "uTop"), top.x, top.y, top.z);
    glUniform3f(U(skyProgram, "uHorizon"), horizon.x, horizon.y, horizon.z);
    float half = v.fovY * kDegToRad * 0.5f;
    Vec3 topRay = (v.forward + v.up * std::tan(half)).Normalized();
    glUniform1f(U(skyProgram, "uTopElevation"), topRay.y);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }

  void DrawMeshes(Engine& engine, const View& v, const Camera& cam) {
    Vec3 horizon = Horizon(cam);
    glUseProgram(meshProgram);
    glUniformMatrix4fv(U(meshProgram, "uViewProj"), 1, GL_FALSE, v.viewProj.m);
    Vec3 light = Vec3{0.5f, 0.8f, -0.35f}.Normalized();
    glUniform3f(U(meshProgram, "uLightDir"), light.x, light.y, light.z);
    glUniform3f(U(meshProgram, "uCamPos"), v.pos.x, v.pos.y, v.pos.z);
    glUniform3f(U(meshProgram, "uHorizon"), horizon.x, horizon.y, horizon.z);
    float fogEnd = std::min(v.farClip, 420.0f);
    glUniform2f(U(meshProgram, "uFog"), fogEnd * 0.15f, fogEnd);
    glUniform1i(U(meshProgram, "uTex"), 0);
    GLint uModel = U(meshProgram, "uModel"), uNormal = U(meshProgram, "uNormalMat");
    GLint uColor = U(meshProgram, "uColor"), uHasTex = U(meshProgram, "uHasTex");
    GLint uDetail = U(meshProgram, "uDetail");
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glActiveTexture(GL_TEXTURE0);

    ForEachShown(engine, [&](Object& o) {
      for (auto& c : o.Components()) {
        auto* mr = dynamic_cast<MeshRenderer*>(c.get());
        if (!mr || !mr->Enabled()) continue;
        auto it = meshes.find(mr->mesh);
        if (it == meshes.end()) {
          if (std::find(unknownMeshes.begin(), unknownMeshes.end(), mr->mesh) ==
              unknownMeshes.end()) {
            unknownMeshes.push_back(mr->mesh);
            log->Error("renderer: unknown mesh \"" + mr->mesh + "\" on " + o.Path());
          }
          continue;
        }
        Vec3 s = Scale(o.LossyScale(), mr->size);
        Quat q = o.Rotation();
        Vec3 ax = q * Vec3::Right(), ay = q * Vec3::Up(), az = q * Vec3::Forward();
        Vec3 p = o.Position();
        Mat4 model;
        Vec3 cols[3] = {ax * s.x, ay * s.y, az * s.z};
        for (int k = 0; k < 3; ++k) {
          model.At(0, k) = cols[k].x;
          model.At(1, k) = cols[k].y;
          model.At(2, k) = cols[k].z;
        }
        model.At(0, 3) = p.x;
        model.At(1, 3) = p.y;
        model.At(2, 3) = p.z;
        auto inv = [](float x) { return std::fabs(x) > 1e-6f ? 1.0f / x : 1.0f; };
        Vec3 ncols[3] = {ax * inv(s.x), ay * inv(s.y), az * inv(s.z)};
        float normal[9];
        for (int k = 0; k < 3; ++k) {
          normal[k * 3 + 0] = ncols[k].x;
          normal[k * 3 + 1] = ncols[k].y;
          normal[k * 3 + 2] = ncols[k].z;
        }
        glUniformMatrix4fv(uModel, 1, GL_FALSE, model.m);
        glUniformMatrix3fv(uNormal, 1, GL_FALSE, normal);
        float col[4];
        const Material* mat = mr->GetMaterial().get();
        for (int k = 0; k < 4; ++k) col[k] = mr->color[k] * (mat ? mat->color[k] : 1.0f);
        glUniform4fv(uColor, 1, col);
        GLuint tex = mat ? TextureFor(mat->mainTexture) : 0;
        glUniform1i(uHasTex, tex ? 1 : 0);
        glBindTexture(GL_TEXTURE_2D, tex ? tex : white);
        bool platform = mr->mesh == "box" && std::fabs(s.x) >= 4 && std::fabs(s.z) >= 4;
        glUniform1i(uDetail, platform ? 1 : 0);
        glBindVertexArray(it->second.vao);
        glDrawArrays(GL_TRIANGLES, 0, it->second.count);
      }
    });
  }

  // Each playing effect throws a fixed set of sparks (seeded by its object) that fly out, grow
  // and fade over its duration; a looping one keeps them going at staggered ages.
  void DrawSparks(Engine& engine, const View& v) {
    std::vector<SparkVertex> glow, smoke;
    ForEachShown(engine, [&](Object& o) {
      for (auto& c : o.Components()) {
        auto* fx = dynamic_cast<ParticleEffect*>(c.get());
        if (!fx || !fx->Enabled() || !fx->IsPlaying()) continue;
        float duration = std::max(fx->duration, 0.01f);
        float spread = std::max(fx->spread, 0.05f);
        auto seed = static_cast<std::uint32_t>(Hash(static_cast<std::uint32_t>(o.Id())));
        int count = std::clamp(static_cast<int>(10 + spread * 6), 10, 40);
        Vec3 origin = o.Position();
        auto& out = Luminance({fx->color[0], fx->color[1], fx->color[2], 1}) > 0.45f ? glow : smoke;
        for (int i = 0; i < count; ++i) {
          auto ui = static_cast<std::uint32_t>(i);
          float t = Clamp01(fx->Age() / duration);
          if (fx->loop) {
            t = fx->Age() / duration + static_cast<float>(i) / static_cast<float>(count);
            t -= std::floor(t);
          }
          Vec3 dir{Random01(seed, ui, 1) * 2 - 1, Random01(seed, ui, 2) * 1.6f - 0.3f,
                   Random01(seed, ui, 3) * 2 - 1};
          dir = dir.Normalized();
          float reach = spread * (0.35f + 0.65f * Random01(seed, ui, 4));
          float ease = 1 - (1 - t) * (1 - t);
          Vec3 p = origin + dir * (reach * ease);
          p.y -= 0.35f * spread * t * t;
          bool hot = &out == &glow;
          // Dust puffs swell more than sparks do.
          float size = spread * (hot ? 0.05f + 0.16f * t : 0.12f + 0.5f * t) *
                       (0.6f + 0.8f * Random01(seed, ui, 5));
          size = std::max(size, hot ? 0.04f : 0.08f);
          float alpha = fx->color[3] * std::pow(1 - t, 1.3f) * (hot ? 0.9f : 0.6f);
          if (alpha <= 0.003f) continue;
          Vec3 r = v.right * size, u = v.up * size;
          Vec3 corners[4] = {p - r - u, p + r - u, p + r + u, p - r + u};
          float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
          for (int k : {0, 1, 2, 0, 2, 3})
            out.push_back({corners[k].x, corners[k].y, corners[k].z, uvs[k][0], uvs[k][1],
                           fx->color[0], fx->color[1], fx->color[2], alpha});
        }
      }
    });
    if (glow.empty() && smoke.empty()) return;
    glUseProgram(sparkProgram);
    glUniformMatrix4fv(U(sparkProgram, "uViewProj"), 1, GL_FALSE, v.viewProj.m);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glBindVertexArray(sparkVao);
    glBindBuffer(GL_ARRAY_BUFFER, sparkVbo);
    auto draw = [&](const std::vector<SparkVertex>& verts) {
      if (verts.empty()) return;
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(SparkVertex)),
                   verts.data(), GL_STREAM_DRAW);
      glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verts.size()));
    };
    // Plain blending, so fire stays orange against a bright sky; dust goes under the sparks.
    draw(smoke);
    draw(glow);
    glDepthMask(GL_TRUE);
  }

  // ---- The interface ----

  void UiBegin() {
    glUseProgram(uiProgram);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    glUniform1i(U(uiProgram, "uTex"), 0);
    glUniform1f(U(uiProgram, "uPixels"), fit.scale);
    glActiveTexture(GL_TEXTURE0);
  }

  void Box(const UiRect& r, const Color& c, const BoxStyle& style, GLuint tex = 0) {
    if (r.w <= 0 || r.h <= 0 || c[3] <= 0) return;
    UiVertex v[6];
    float x0 = r.x, y0 = r.y, x1 = r.x + r.w, y1 = r.y + r.h;
    UiVertex corners[4] = {{x0, y0, 0, 0, c[0], c[1], c[2], c[3]},
                           {x1, y0, 1, 0, c[0], c[1], c[2], c[3]},
                           {x1, y1, 1, 1, c[0], c[1], c[2], c[3]},
                           {x0, y1, 0, 1, c[0], c[1], c[2], c[3]}};
    int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) v[i] = corners[order[i]];
    glUniform1i(U(uiProgram, "uMode"), tex ? 1 : 0);
    glUniform2f(U(uiProgram, "uSize"), r.w, r.h);
    glUniform1f(U(uiProgram, "uRadius"), std::min({style.radius, r.w * 0.5f, r.h * 0.5f}));
    glUniform1f(U(uiProgram, "uBorder"), style.border);
    glUniform4fv(U(uiProgram, "uBorderColor"), 1, style.borderColor.data());
    glUniform2f(U(uiProgram, "uShade"), style.shadeTop, style.shadeBottom);
    glBindTexture(GL_TEXTURE_2D, tex ? tex : white);
    glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, 6);
  }

  // Text in a box: lines broken to its width, the block centred in its height (or held to the
  // top or bottom), each line placed as `align` says; glyphs sit on whole pixels.
  void Text(const std::vector<TextRun>& runs, const UiRect& r, float fontSize,
            const std::string& align, bool shadow) {
    if (!font || runs.empty()) return;
    float scale = fit.scale;
    int px = std::max(1, static_cast<int>(std::lround(fontSize * scale)));
    // A word wider than the box shrinks the text rather than being split (a big title).
    if (r.w > 0) {
      float widest = Font::WidestWord(font->Atlas(px), runs);
      if (widest > r.w * scale)
        px = std::max(1, static_cast<int>(static_cast<float>(px) * r.w * scale / widest));
    }
    const FontAtlas& atlas = font->Atlas(px);
    auto lines = Font::Layout(atlas, runs, r.w > 0 ? r.w * scale + 0.5f : 0);
    float lineH = atlas.LineHeight();
    float blockH = lineH * static_cast<float>(lines.size()) - atlas.lineGap;
    // Canvas to window pixels and back, so glyphs land on whole pixels.
    float left = fit.x + r.x * scale, top = fit.y + r.y * scale;
    float boxW = r.w * scale, boxH = r.h * scale;
    bool upper = align.find("upper") != std::string::npos || align.find("top") != std::string::npos;
    bool lower =
        align.find("lower") != std::string::npos || align.find("bottom") != std::string::npos;
    float y = upper ? top : lower ? top + boxH - blockH : top + (boxH - blockH) * 0.5f;
    std::vector<UiVertex> verts;
    float shadowOffset = std::max(1.0f, std::round(static_cast<float>(px) * 0.06f));
    for (int pass = shadow ? 0 : 1; pass < 2; ++pass) {
      float ly = y;
      for (auto& line : lines) {
        float x = left;
        if (align.find("right") != std::string::npos)
          x = left + boxW - line.width;
        else if (align.find("left") == std::string::npos)
          x = left + (boxW - line.width) * 0.5f;
        float baseline = std::round(ly + atlas.ascent);
        x = std::round(x);
        for (auto& pg : line.glyphs) {
          const FontGlyph& g = *pg.glyph;
          if (g.x1 <= g.x0) continue;
          float gx = x + std::round(pg.x), off = pass == 0 ? shadowOffset : 0;
          Color c = pass == 0 ? Color{0, 0, 0, pg.color[3] * 0.55f} : pg.color;
          auto toCanvasX = [&](float wx) { return (wx + off - fit.x) / scale; };
          auto toCanvasY = [&](float wy) { return (wy + off - fit.y) / scale; };
          float x0 = toCanvasX(gx + g.x0), x1 = toCanvasX(gx + g.x1);
          float y0 = toCanvasY(baseline + g.y0), y1 = toCanvasY(baseline + g.y1);
          UiVertex q[4] = {{x0, y0, g.s0, g.t0, c[0], c[1], c[2], c[3]},
                           {x1, y0, g.s1, g.t0, c[0], c[1], c[2], c[3]},
                           {x1, y1, g.s1, g.t1, c[0], c[1], c[2], c[3]},
                           {x0, y1, g.s0, g.t1, c[0], c[1], c[2], c[3]}};
          for (int k : {0, 1, 2, 0, 2, 3}) verts.push_back(q[k]);
        }
        ly += lineH;
      }
    }
    if (verts.empty()) return;
    glUniform1i(U(uiProgram, "uMode"), 2);
    glBindTexture(GL_TEXTURE_2D, AtlasTexture(atlas));
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(UiVertex)),
                 verts.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verts.size()));
  }

  float TextWidth(const std::string& s, float fontSize) {
    if (!font) return 0;
    const FontAtlas& atlas = font->Atlas(std::max(1, static_cast<int>(std::lround(fontSize))));
    float w = 0;
    for (auto& line : Font::Layout(atlas, {{s, {1, 1, 1, 1}}}, 0)) w = std::max(w, line.width);
    return w;
  }

  void DrawImage(const Image& img) {
    const UiRect& r = img.rect;
    bool fullScreen = r.w >= kCanvasWidth && r.h >= kCanvasHeight;
    BoxStyle style;
    style.radius = fullScreen ? 0 : std::min(10.0f, std::min(r.w, r.h) * 0.12f);
    Box(r, img.color, style, TextureFor(img.sprite));
  }

  void DrawSlider(const Slider& s) {
    UiRect r = s.rect;
    BoxStyle track;
    track.radius = r.h * 0.5f;
    track.border = 2;
    track.borderColor = {1, 1, 1, 0.35f};
    Box(r, {0.05f, 0.07f, 0.1f, 0.5f}, track);
    float f = s.Normalized();
    if (f > 0) {
      UiRect fill{r.x + 3, r.y + 3, std::max((r.w - 6) * f, r.h - 6), r.h - 6};
      BoxStyle fs;
      fs.radius = fill.h * 0.5f;
      fs.shadeTop = 1.15f;
      fs.shadeBottom = 0.8f;
      Box(fill, s.color, fs);
    }
    float knob = r.h * 1.3f;
    UiRect k{r.x + r.w * f - knob * 0.5f, r.y + (r.h - knob) * 0.5f, knob, knob};
    BoxStyle ks;
    ks.radius = knob * 0.5f;
    ks.border = 2;
    ks.borderColor = {0.1f, 0.12f, 0.16f, 0.6f};
    ks.shadeTop = 1.0f;
    ks.shadeBottom = 0.85f;
    Box(k, {1, 1, 1, 1}, ks);
  }

  void DrawButton(const Button& b) {
    UiRect r = b.rect;
    bool pressed = b.pressed && b.Interactable();
    float dim = b.Interactable() ? 1.0f : 0.55f;
    Color face = b.color;
    // A little see-through, so the course shows behind the drive buttons; greyed when locked.
    face[3] *= 0.9f * (b.Interactable() ? 1.0f : 0.7f);
    for (int k = 0; k < 3; ++k) face[k] *= (pressed ? 0.72f : 1.0f) * dim;
    float radius = std::min(18.0f, std::min(r.w, r.h) * 0.28f);
    if (!pressed) {
      BoxStyle shadow;
      shadow.radius = radius;
      Box({r.x, r.y + 5, r.w, r.h}, {0, 0, 0, 0.28f * face[3]}, shadow);
    } else {
      r.y += 3;
    }
    BoxStyle style;
    style.radius = radius;
    style.border = 3;
    style.borderColor = {0.06f, 0.08f, 0.12f, 0.55f * face[3]};
    style.shadeTop = pressed ? 0.9f : 1.06f;
    style.shadeBottom = pressed ? 1.0f : 0.8f;
    if (GLuint tex = TextureFor(b.sprite)) {
      Box(r, face, style, tex);
    } else {
      Box(r, face, style);
    }
    if (b.caption.empty()) return;
    bool dark = Luminance(face) > 0.55f;
    Color ink = dark ? Color{0.1f, 0.12f, 0.17f, 1} : Color{1, 1, 1, 1};
    ink[3] = b.Interactable() ? 1.0f : 0.6f;
    float size = Clamp(r.h * 0.36f, 14, 34);
    float room = std::max(r.w - 20, 10.0f);
    float width = TextWidth(b.caption, size);
    if (width > room) size *= room / width;
    Text({{b.caption, ink}}, r, size, "center", !dark);
  }

  void DrawLabel(const Label& l) {
    auto runs = ParseRichText(l.text, l.color);
    Text(runs, l.rect, l.fontSize, l.align, true);
  }

  void DrawAds(Engine& engine) {
    auto& ads = engine.GetAds();
    if (ads.VisibleBanner()) {
      UiRect b = BannerRect();
      BoxStyle s;
      s.border = 2;
      s.borderColor = {0.55f, 0.42f, 0.05f, 1};
      s.shadeTop = 1.05f;
      s.shadeBottom = 0.88f;
      Box(b, {1, 0.86f, 0.3f, 1}, s);
      BoxStyle badge;
      badge.radius = 4;
      Box({b.x + 6, b.y + 6, 30, 18}, {0.55f, 0.42f, 0.05f, 1}, badge);
      Text({{"Ad", {1, 1, 1, 1}}}, {b.x + 6, b.y + 6, 30, 18}, 12, "center", false);
      Text({{"Stand-in banner advert", {0.25f, 0.18f, 0.02f, 1}}}, {b.x + 40, b.y, b.w - 46, b.h},
           17, "center", false);
    }
    if (ads.ShowingAd()) {
      Box({0, 0, kCanvasWidth, kCanvasHeight}, {0, 0, 0, 0.72f}, {});
      UiRect card = AdCardRect();
      BoxStyle cs;
      cs.radius = 22;
      cs.border = 3;
      cs.borderColor = {1, 1, 1, 0.25f};
      cs.shadeTop = 1.1f;
      cs.shadeBottom = 0.8f;
      Box(card, {0.2f, 0.28f, 0.45f, 1}, cs);
      Text({{"ADVERTISEMENT", {1, 0.86f, 0.3f, 1}}}, {card.x, card.y + 40, card.w, 40}, 24,
           "center", false);
      Text({{"A stand-in advert", {1, 1, 1, 1}}}, {card.x, card.y + 150, card.w, 90}, 56, "center",
           true);
      Text({{"A real ad network would show its advert here.", {0.85f, 0.9f, 1, 1}}},
           {card.x + 40, card.y + 270, card.w - 80, 50}, 26, "center", false);
      Text({{"It closes by itself; click X or press Escape to close it now.",
             {0.7f, 0.76f, 0.88f, 1}}},
           {card.x + 40, card.y + 420, card.w - 80, 60}, 22, "center", false);
      UiRect close = AdCloseRect();
      BoxStyle xs;
      xs.radius = close.w * 0.5f;
      Box(close, {0, 0, 0, 0.45f}, xs);
      Text({{"X", {1, 1, 1, 1}}}, close, 26, "center", false);
    }
  }

  void DrawUi(Engine& engine) {
    UiBegin();
    ForEachShown(engine, [&](Object& o) {
      for (auto& c : o.Components()) {
        Component* comp = c.get();
        if (!comp->Enabled()) continue;
        if (auto* img = dynamic_cast<Image*>(comp))
          DrawImage(*img);
        else if (auto* s = dynamic_cast<Slider*>(comp))
          DrawSlider(*s);
        else if (auto* b = dynamic_cast<Button*>(comp))
          DrawButton(*b);
        else if (auto* l = dynamic_cast<Label*>(comp))
          DrawLabel(*l);
      }
    });
    DrawAds(engine);
  }
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

std::unique_ptr<Renderer> Renderer::Create(const std::filesystem::path& fontFile, Log& log,
                                           std::string* error) {
  std::unique_ptr<Renderer> r(new Renderer());
  Impl& im = *r->impl_;
  im.log = &log;
  std::string head = "#version 330 core\n";
  im.skyProgram = Program(kSkyVs, head + kNoise + kSkyFs, error);
  if (im.skyProgram) im.meshProgram = Program(kMeshVs, head + kNoise + kMeshFs, error);
  if (im.meshProgram) im.sparkProgram = Program(kSparkVs, kSparkFs, error);
  if (im.sparkProgram) im.uiProgram = Program(kUiVs, kUiFs, error);
  if (!im.uiProgram) return nullptr;

  glGenVertexArrays(1, &im.emptyVao);
  im.Upload("box", BoxMesh());
  im.Upload("cylinder", CylinderMesh());
  im.Upload("sphere", SphereMesh());
  im.Upload("spikes", SpikesMesh());
  // The tools' models (cars, wheels) live beside the fonts, under the same asset root.
  for (const auto& asset : LoadMeshAssets(fontFile.parent_path().parent_path() / "models", log)) {
    MeshData data;
    for (const auto& v : asset.verts)
      data.verts.push_back(
          {{v.p[0], v.p[1], v.p[2]}, {v.n[0], v.n[1], v.n[2]}, {v.uv[0], v.uv[1]}});
    im.Upload(asset.name, data);
  }
  Impl::StreamLayout(im.sparkVao, im.sparkVbo, {3, 2, 4});
  Impl::StreamLayout(im.uiVao, im.uiVbo, {2, 2, 4});
  glGenTextures(1, &im.white);
  glBindTexture(GL_TEXTURE_2D, im.white);
  unsigned char px[4] = {255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  std::string fontError;
  im.font = Font::Load(fontFile, &fontError);
  if (!im.font) log.Error("renderer: " + fontError + "; text is not drawn");
  return r;
}

void Renderer::Draw(Engine& engine, int width, int height) {
  Impl& im = *impl_;
  im.fit = FitCanvas(width, height);
  if (engine.GetTime().FrameCount() % 600 == 0) im.DropDeadTextures();

  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, width, height);
  glClearColor(0, 0, 0, 1);
  glDepthMask(GL_TRUE);  // a clear honours the mask, and the interface leaves it off
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The letterboxed canvas, in GL's bottom-up window coordinates.
  auto vx = static_cast<GLint>(std::lround(im.fit.x));
  auto vy = static_cast<GLint>(std::lround(im.fit.y));
  auto vw = static_cast<GLsizei>(std::lround(kCanvasWidth * im.fit.scale));
  auto vh = static_cast<GLsizei>(std::lround(kCanvasHeight * im.fit.scale));
  glViewport(vx, height - vy - vh, vw, vh);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);

  Object* camObj = nullptr;
  Camera* cam = nullptr;
  ForEachShown(engine, [&](Object& o) {
    if (cam) return;
    if (auto* c = o.GetComponent<Camera>(); c && c->Enabled()) {
      cam = c;
      camObj = &o;
    }
  });
  if (cam) {
    View v = MakeView(*camObj, *cam, kCanvasWidth / kCanvasHeight);
    im.DrawSky(v, *cam);
    im.DrawMeshes(engine, v, *cam);
    im.DrawSparks(engine, v);
  } else {
    glEnable(GL_SCISSOR_TEST);
    glScissor(vx, height - vy - vh, vw, vh);
    glClearColor(0.06f, 0.07f, 0.1f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  }
  im.DrawUi(engine);
  glBindVertexArray(0);
}

std::vector<unsigned char> Renderer::ReadPixels(int width, int height) const {
  std::vector<unsigned char> rows(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
  // GL's first row is the bottom one.
  std::vector<unsigned char> flipped(rows.size());
  size_t stride = static_cast<size_t>(width) * 3;
  for (int y = 0; y < height; ++y)
    std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * stride), stride,
                flipped.begin() +
                    static_cast<std::ptrdiff_t>(static_cast<size_t>(height - 1 - y) * stride));
  return flipped;
}

}  // namespace zv
