#include "platform/desktop/Renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>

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

// The camera looks along its forward (+z), right is +x on screen and up is +y.
struct View {
  Vec3 pos, right, up, forward;
  float fovY = 60, nearClip = 0.1f, farClip = 500, aspect = 16.0f / 9.0f;
  Mat4 viewProj;
};

// The view's projection with its own near and far planes.
Mat4 ViewProjection(const View& v, float n, float f) {
  Mat4 m;
  float fy = 1.0f / std::tan(v.fovY * kDegToRad * 0.5f);
  float fx = fy / v.aspect;
  float a = (f + n) / (f - n), b = -2 * f * n / (f - n);
  auto row = [&](int r, Vec3 axis, float scale, float add) {
    m.At(r, 0) = axis.x * scale;
    m.At(r, 1) = axis.y * scale;
    m.At(r, 2) = axis.z * scale;
    m.At(r, 3) = -Dot(axis, v.pos) * scale + add;
  };
  row(0, v.right, fx, 0);
  row(1, v.up, fy, 0);
  row(2, v.forward, a, b);
  row(3, v.forward, 1, 0);
  return m;
}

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
  v.viewProj = ViewProjection(v, v.nearClip, v.farClip);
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

// The noise of the clouds and of the platforms' grain is baked into textures once, and the hill
// profiles into a table (see BakeNoiseTextures): a software rasterizer spent most of a frame
// hashing it per pixel. Each is value noise over a lattice that wraps, so the textures tile.

// The sky is drawn in three cheap passes rather than one costly one: the gradient from the
// camera's clear colour down to a paler horizon (and the ground colour below it), drifting
// clouds on a plane 160 m up, and two ranges of far hills, upright walls at x = -260 and
// x = -110 whose top edge is the range's profile, sliding past as the camera follows.
const char* kSkyVs = R"(#version 330 core
uniform vec3 uForward;  // the ray through the middle of the view
uniform vec3 uRight;    // added per unit of x across the view (-1 .. 1)
uniform vec3 uUp;       // and per unit of y
out vec2 vNdc;
out vec3 vDir;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  vNdc = p;
  vDir = uForward + uRight * p.x + uUp * p.y;
  gl_Position = vec4(p, 1.0, 1.0);  // on the far plane: only where no mesh is
}
)";

const char* kSkyFs = R"(#version 330 core
in vec2 vNdc;
in vec3 vDir;
out vec4 frag;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform float uTopScale;  // 1 / the elevation (sine) at which the top colour is reached
void main() {
  vec3 d = vDir * inversesqrt(dot(vDir, vDir));
  float v = vNdc.y * 0.5 + 0.5;
  float t = clamp((d.y + 0.03) * uTopScale, 0.0, 1.0);
  t = max(t, smoothstep(0.7, 1.0, v));
  vec3 col = mix(uHorizon, uTop, pow(t, 0.8));
  // Below the horizon the ground, except towards the hills (they are drawn over it).
  if (d.y < 0.0 && d.x >= -0.05) col = uGround;
  frag = vec4(col, 1.0);
}
)";

const char* kSkyShapeVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uViewProj;  // far plane beyond the clouds' horizon
out vec3 vWorld;
void main() {
  vWorld = aPos;
  gl_Position = uViewProj * vec4(aPos, 1.0);
  gl_Position.z = gl_Position.w;  // on the far plane: only where no mesh is
}
)";

// Built three times, as each branch costs a software rasterizer even where it is not taken.
// MODE 0: clouds (white, their cover as alpha); 1: the far range, one colour; 2: the near
// range, darker down into the valley below the course.
const char* kSkyShapeFs = R"(
in vec3 vWorld;
out vec4 frag;
uniform vec3 uCamPos;
uniform vec3 uColor;
uniform vec3 uHorizon;
uniform float uDaylight;
uniform vec2 uView;        // the canvas's bottom row and height in window pixels
uniform sampler2D uClouds;  // fbm over 8 x 8 cells (2 km of sky)
void main() {
#if MODE == 0
  float c = smoothstep(0.52, 0.78, texture(uClouds, (vWorld.xz * 0.004 + vec2(3.1, 7.7)) / 8.0).r);
  float v = (gl_FragCoord.y - uView.x) / uView.y;
  float fade = exp(-length(vWorld - uCamPos) / 2600.0) * (1.0 - smoothstep(0.8, 0.96, v));
  frag = vec4(1.0, 1.0, 1.0, c * 0.8 * fade * uDaylight);
#elif MODE == 1
  frag = vec4(uColor, 1.0);
#else
  float deep = smoothstep(-4.0, -70.0, vWorld.y);
  vec3 near = mix(vec3(0.28, 0.46, 0.3), vec3(0.16, 0.3, 0.2), deep);
  near = mix(near, uHorizon, 0.3 * (1.0 - deep));
  frag = vec4(mix(uHorizon * 0.6, near, uDaylight), 1.0);
#endif
}
)";

// One sun and a sky/ground ambient; big platforms get bands and grain so that speed shows,
// and everything hazes into the horizon with distance. The light is worked out a vertex, not a
// pixel: the boxes' faces are flat (so it is exact there) and the models low-poly, and a
// software rasterizer's cost is its per-pixel instructions. The highlight and the haze stay per
// pixel, from the eye vector (linear, so exact when interpolated): a platform's highlight is
// smaller than its faces, and a long platform's corners may be far apart in the haze. Built once
// per TEXTURED x DETAIL, as a software rasterizer pays for a branch even where it is not taken.
const char* kMeshVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMat;
uniform vec3 uLightDir;
uniform vec3 uCamPos;
out vec3 vLight;   // ambient and sun, times the surface colour in the fragment stage
out vec3 vMirror;  // the sun's reflection off the surface (the highlight's direction)
out vec3 vToEye;
out vec2 vUv;
#if DETAIL
out vec3 vGrain;  // the grain's texture coordinates, and the band coordinate (6 m a band)
out float vSide;  // 1 on the earthy sides, 0 on the tops
#endif
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vec3 n = normalize(uNormalMat * aNormal);
  vToEye = uCamPos - w.xyz;
  float sun = max(dot(n, uLightDir), 0.0);
  vec3 ambient = mix(vec3(0.26, 0.25, 0.24), vec3(0.45, 0.5, 0.58), n.y * 0.5 + 0.5);
  vLight = ambient + sun * vec3(0.78, 0.74, 0.66);
  vMirror = reflect(-uLightDir, n);
  vUv = aUv;
#if DETAIL
  vSide = abs(n.y) < 0.5 ? 1.0 : 0.0;
  vGrain = vec3((vSide > 0.5 ? w.zy * vec2(1.5, 6.0) : w.xz * 1.3) / 64.0, w.z / 6.0);
#endif
  gl_Position = uViewProj * w;
}
)";

const char* kMeshFs = R"(
in vec3 vLight;
in vec3 vMirror;
in vec3 vToEye;
in vec2 vUv;
#if DETAIL
in vec3 vGrain;
in float vSide;
#endif
out vec4 frag;
uniform vec4 uColor;
uniform sampler2D uTex;
uniform vec3 uHorizon;
uniform vec2 uFog;
uniform sampler2D uNoise;  // value noise over 64 x 64 cells, 4 texels a cell
void main() {
  vec4 base = uColor;
#if TEXTURED
  base *= texture(uTex, vUv);
#endif
#if DETAIL
  // Sides: earth with fine strata; tops: bands every 6 m across the course, and grain.
  float grain = texture(uNoise, vGrain.xy).r;
  float band = step(0.5, fract(vGrain.z));
  vec3 sideColor = mix(base.rgb, vec3(0.45, 0.33, 0.22), 0.6) * (0.9 + 0.2 * grain);
  vec3 topColor = base.rgb * (mix(1.0, 0.95, band) * (0.93 + 0.14 * grain));
  base.rgb = mix(topColor, sideColor, vSide);
#endif
  float dist = length(vToEye);
  // The 24th power by squaring: pow() is a log and an exp per pixel on a software rasterizer.
  float s1 = max(dot(vMirror, vToEye) / max(dist, 1e-4), 0.0);
  float s2 = s1 * s1, s4 = s2 * s2, s8 = s4 * s4;
  vec3 col = base.rgb * vLight + s8 * s8 * s8 * 0.12;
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

// Every box and glyph of the interface carries its own shape, so that a run of them with one
// texture is one draw.
const char* kUiVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aSize;         // the box, canvas units
layout(location = 4) in vec4 aShape;        // corner radius, border width, shade top, bottom
layout(location = 5) in vec4 aBorderColor;
out vec2 vUv;
out vec4 vColor;
flat out vec2 vSize;
flat out vec4 vShape;
flat out vec4 vBorderColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  vSize = aSize;
  vShape = aShape;
  vBorderColor = aBorderColor;
  gl_Position = vec4(aPos.x / 640.0 - 1.0, 1.0 - aPos.y / 360.0, 0.0, 1.0);
}
)";

// MODE 0: a rounded box (radius, border, top-to-bottom shading); 1: a sprite in a rounded box;
// 2: text coverage; 3: a plain box (square corners, no border: a dimmed screen, a panel's
// backing), its edge the triangles' own. One program each: a software rasterizer pays for branches
// not taken.
const char* kUiFs = R"(
in vec2 vUv;
in vec4 vColor;
flat in vec2 vSize;
flat in vec4 vShape;
flat in vec4 vBorderColor;
out vec4 frag;
uniform sampler2D uTex;
uniform float uPixels;
void main() {
#if MODE == 2
  frag = vec4(vColor.rgb, vColor.a * texture(uTex, vUv).r);
#elif MODE == 3
  frag = vec4(vColor.rgb * mix(vShape.z, vShape.w, vUv.y), vColor.a);
#else
  vec4 c = vColor;
#if MODE == 1
  c *= texture(uTex, vUv);
#else
  c.rgb *= mix(vShape.z, vShape.w, vUv.y);
#endif
  float radius = vShape.x, border = vShape.y;
  vec2 p = (vUv - 0.5) * vSize;
  vec2 q = abs(p) - (vSize * 0.5 - vec2(radius));
  float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
  float inside = clamp(0.5 - d * uPixels, 0.0, 1.0);
  float edge = border > 0.0 ? clamp(0.5 - (-d - border) * uPixels, 0.0, 1.0) : 0.0;
  c = mix(c, vBorderColor, edge);
  frag = vec4(c.rgb, c.a * inside);
#endif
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
  float w = 0, h = 0, radius = 0, border = 0, shadeTop = 1, shadeBottom = 1;
  float br = 0, bg = 0, bb = 0, ba = 0;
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

// Value noise in [0, 1) over a lattice of `period` cells in x (and in y, if given), with
// smoothstep between the corners; fbm sums five octaves, each twice the frequency at half the
// weight, their lattices wrapping at twice the period so that the sum wraps too.
float LatticeNoise(float x, float y, int periodX, int periodY, std::uint32_t seed) {
  auto wrap = [](int i, int period) { return period > 0 ? ((i % period) + period) % period : i; };
  float fx = std::floor(x), fy = std::floor(y);
  int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  float tx = x - fx, ty = y - fy;
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  auto at = [&](int dx, int dy) {
    return Random01(seed, static_cast<std::uint32_t>(wrap(ix + dx, periodX)),
                    static_cast<std::uint32_t>(wrap(iy + dy, periodY)));
  };
  float top = at(0, 0) + (at(1, 0) - at(0, 0)) * tx;
  float bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * tx;
  return top + (bottom - top) * ty;
}

float LatticeFbm(float x, float y, int periodX, int periodY, std::uint32_t seed) {
  float sum = 0, weight = 0.5f;
  for (int i = 0; i < 5; ++i) {
    sum += weight * LatticeNoise(x, y, periodX, periodY, seed);
    x *= 2;
    y *= 2;
    periodX *= 2;
    periodY *= 2;
    weight *= 0.5f;
  }
  return sum;
}

}  // namespace

struct Renderer::Impl {
  Log* log = nullptr;
  std::unique_ptr<Font> font;
  GLuint skyShapePrograms[3] = {};  // clouds, far hills, near hills
  // The mesh shader's variants by (textured ? 1 : 0) + (platform detail ? 2 : 0).
  struct MeshProgram {
    GLuint id = 0;
    GLint model = -1, normal = -1, color = -1;
    static MeshProgram For(GLuint p) {
      return {p, glGetUniformLocation(p, "uModel"), glGetUniformLocation(p, "uNormalMat"),
              glGetUniformLocation(p, "uColor")};
    }
  };
  MeshProgram meshPrograms[4];
  GLuint skyProgram = 0, sparkProgram = 0;
  GLuint uiPrograms[4] = {};  // box, sprite, text, plain box
  // The interface's pending run of quads: one program, one texture.
  struct UiBatch {
    int mode = -1;
    GLuint tex = 0;
    std::vector<UiVertex> verts;
  } uiBatch;
  GLuint emptyVao = 0;
  std::map<std::string, GpuMesh> meshes;
  GLuint sparkVao = 0, sparkVbo = 0;
  GLuint uiVao = 0, uiVbo = 0;
  GLuint white = 0;
  GLuint noiseTex = 0, cloudTex = 0;
  // The two hill ranges' profiles, 128 samples per noise cell over the 64 cells they repeat in.
  static constexpr int kHillSamples = 8192;
  std::vector<float> hillProfile[2];
  GLuint skyVao = 0, skyVbo = 0;
  std::vector<Vec3> skyVerts;
  struct CachedTexture {
    std::weak_ptr<Texture> source;
    GLuint id = 0;
    bool opaque = false;  // every texel's alpha 255: nothing to blend
  };
  std::map<const Texture*, CachedTexture> textures;
  struct CachedAtlas {
    int serial = 0;
    GLuint id = 0;
  };
  std::map<int, CachedAtlas> atlases;
  std::vector<std::string> unknownMeshes;
  // One frame's meshes of a pass, as drawn.
  struct MeshDraw {
    Mat4 model;
    float normal[9];
    float color[4];
    GLuint tex = 0;
    int program = 0;
    const GpuMesh* mesh = nullptr;
    float depth = 0;  // m along the view
  };
  std::vector<MeshDraw> drawList;
  CanvasFit fit;

  ~Impl() {
    for (auto& [name, m] : meshes) {
      glDeleteBuffers(1, &m.vbo);
      glDeleteVertexArrays(1, &m.vao);
    }
    for (auto& [key, t] : textures) glDeleteTextures(1, &t.id);
    for (auto& [key, a] : atlases) glDeleteTextures(1, &a.id);
    GLuint own[] = {white, noiseTex, cloudTex};
    glDeleteTextures(3, own);
    glDeleteVertexArrays(1, &skyVao);
    glDeleteBuffers(1, &skyVbo);
    GLuint vaos[] = {emptyVao, sparkVao, uiVao};
    glDeleteVertexArrays(3, vaos);
    GLuint vbos[] = {sparkVbo, uiVbo};
    glDeleteBuffers(2, vbos);
    for (GLuint p : {skyProgram, skyShapePrograms[0], skyShapePrograms[1], skyShapePrograms[2],
                     sparkProgram, uiPrograms[0], uiPrograms[1], uiPrograms[2], uiPrograms[3]})
      glDeleteProgram(p);
    for (auto& m : meshPrograms) glDeleteProgram(m.id);
  }

  GLint U(GLuint program, const char* name) { return glGetUniformLocation(program, name); }

  // One 16-bit channel, tiling; mipmapped where it is seen from far away.
  static GLuint NoiseTexture(int w, int h, const std::vector<std::uint16_t>& values, bool mipmap) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R16, w, h, 0, GL_RED, GL_UNSIGNED_SHORT, values.data());
    if (mipmap) glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    mipmap ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return id;
  }

  // 0 .. 1 along a hill range at `u` noise cells, wrapping every 64 cells.
  float HillHeight(int range, float u) const {
    float x = u * 128;
    x -= std::floor(x / kHillSamples) * kHillSamples;
    auto i = static_cast<size_t>(std::min(static_cast<int>(x), kHillSamples - 1));
    float f = x - static_cast<float>(i);
    const auto& p = hillProfile[range];
    return p[i] + (p[(i + 1) % kHillSamples] - p[i]) * f;
  }

  // Once, at start-up; the 512 x 512 cloud field (5 octaves a texel) is most of the work.
  void BakeNoiseTextures() {
    auto bake = [](int w, int h, auto&& f) {
      std::vector<std::uint16_t> out(static_cast<size_t>(w) * static_cast<size_t>(h));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          out[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
              static_cast<std::uint16_t>(std::lround(Clamp01(f(x, y)) * 65535));
      return out;
    };
    // Grain: 64 x 64 cells at 4 texels a cell; the shader reads it unfiltered by distance,
    // as the grain always was.
    noiseTex = NoiseTexture(256, 256,
                            bake(256, 256,
                                 [](int x, int y) {
                                   return LatticeNoise(static_cast<float>(x) / 4,
                                                       static_cast<float>(y) / 4, 64, 64, 1);
                                 }),
                            false);
    // Clouds: 8 x 8 cells of fbm; its finest octave has 4 texels a cell.
    cloudTex = NoiseTexture(512, 512,
                            bake(512, 512,
                                 [](int x, int y) {
                                   return LatticeFbm(static_cast<float>(x) / 64,
                                                     static_cast<float>(y) / 64, 8, 8, 2);
                                 }),
                            true);
    for (int range = 0; range < 2; ++range) {
      hillProfile[range].resize(kHillSamples);
      for (int i = 0; i < kHillSamples; ++i)
        hillProfile[range][static_cast<size_t>(i)] =
            LatticeFbm(static_cast<float>(i) / 128, 0, 64, 0, range == 0 ? 11u : 3u);
    }
  }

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

  GLuint TextureFor(const std::shared_ptr<Texture>& tex, bool* opaque = nullptr) {
    if (!tex || tex->width <= 0 || tex->height <= 0 ||
        tex->rgba.size() < static_cast<size_t>(tex->width) * static_cast<size_t>(tex->height) * 4)
      return 0;
    auto& slot = textures[tex.get()];
    if (!slot.id || slot.source.lock() != tex) UploadTexture(slot, tex);
    if (opaque) *opaque = slot.opaque;
    return slot.id;
  }

  void UploadTexture(CachedTexture& slot, const std::shared_ptr<Texture>& tex) {
    if (!slot.id) glGenTextures(1, &slot.id);
    slot.source = tex;
    size_t texels = static_cast<size_t>(tex->width) * static_cast<size_t>(tex->height);
    slot.opaque = true;
    for (size_t i = 0; i < texels && slot.opaque; ++i) slot.opaque = tex->rgba[i * 4 + 3] == 255;
    glBindTexture(GL_TEXTURE_2D, slot.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tex->width, tex->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 tex->rgba.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    // One mip level a lookup, not two blended: half a software rasterizer's texture reads.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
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

  // A hill range's wall at x = `wallX` as a triangle strip, its top following the profile: the
  // stretch of it the view's corner rays reach, out to where the wall turns edge-on (rays
  // closer than 0.05 to parallel to it show no hills), a vertex every `step` metres.
  void HillWall(const View& v, int range, float wallX, float scale, float base, float height,
                float step) {
    float away = v.pos.x - wallX;
    if (away <= 0) return;
    float reach = away * 20;  // where |ray.x| falls to 0.05
    float tanY = std::tan(v.fovY * kDegToRad * 0.5f), tanX = tanY * v.aspect;
    float lo = v.pos.z + reach, hi = v.pos.z - reach;
    for (float sx : {-1.0f, 1.0f})
      for (float sy : {-1.0f, 1.0f}) {
        Vec3 d = (v.forward + v.right * (sx * tanX) + v.up * (sy * tanY)).Normalized();
        float z = d.x < -0.05f ? v.pos.z + d.z * (away / -d.x) : (d.z < 0 ? -1e9f : 1e9f);
        lo = std::min(lo, z);
        hi = std::max(hi, z);
      }
    lo = std::max(lo, v.pos.z - reach);
    hi = std::min(hi, v.pos.z + reach);
    if (hi <= lo) return;
    // A band from the range's lowest possible edge up to its profile, then one quad for all of
    // the wall below it (thin triangles down the whole screen cost a rasterizer more).
    lo = std::floor(lo / step) * step;
    hi = std::ceil(hi / step) * step;
    for (float z = lo; z <= hi; z += step) {
      skyVerts.push_back({wallX, base + height * HillHeight(range, z * scale), z});
      skyVerts.push_back({wallX, base, z});
    }
    float bottom = std::min(v.pos.y, base) - 20000;
    // Degenerate triangles join the quad to the band within the one strip.
    skyVerts.push_back(skyVerts.back());
    skyVerts.push_back({wallX, base, lo});
    skyVerts.push_back({wallX, base, lo});
    skyVerts.push_back({wallX, bottom, lo});
    skyVerts.push_back({wallX, base, hi});
    skyVerts.push_back({wallX, bottom, hi});
  }

  void DrawSky(const View& v, const Camera& cam) {
    Vec3 top{cam.clearColor[0], cam.clearColor[1], cam.clearColor[2]};
    Vec3 horizon = Horizon(cam);
    float daylight = std::clamp((Luminance({top.x, top.y, top.z, 1}) - 0.2f) / 0.4f, 0.0f, 1.0f);
    auto mix = [](Vec3 a, Vec3 b, float t) { return a + (b - a) * t; };
    // Drawn after the opaque meshes, at the far plane, so that pixels they cover are skipped
    // before any shading.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);  // all opaque but the clouds

    // The gradient and the ground: one full-screen triangle, rays interpolated across it.
    glUseProgram(skyProgram);
    float tanY = std::tan(v.fovY * kDegToRad * 0.5f), tanX = tanY * v.aspect;
    Vec3 right = v.right * tanX, up = v.up * tanY;
    glUniform3f(U(skyProgram, "uForward"), v.forward.x, v.forward.y, v.forward.z);
    glUniform3f(U(skyProgram, "uRight"), right.x, right.y, right.z);
    glUniform3f(U(skyProgram, "uUp"), up.x, up.y, up.z);
    glUniform3f(U(skyProgram, "uTop"), top.x, top.y, top.z);
    glUniform3f(U(skyProgram, "uHorizon"), horizon.x, horizon.y, horizon.z);
    Vec3 ground = mix(horizon * 0.6f, mix({0.3f, 0.45f, 0.3f}, horizon, 0.4f), daylight);
    glUniform3f(U(skyProgram, "uGround"), ground.x, ground.y, ground.z);
    Vec3 topRay = (v.forward + up).Normalized();
    glUniform1f(U(skyProgram, "uTopScale"), 1.0f / std::max(topRay.y + 0.03f, 0.05f));
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);

    // Clouds, then the far range, then the near one, each over what came before.
    skyVerts.clear();
    size_t cloudEnd = 0, farEnd = 0;
    float ceiling = 160 - v.pos.y;
    if (daylight > 0 && ceiling > 1) {
      float r = ceiling * 100;  // rays flatter than 0.01 show no clouds
      Vec3 c{v.pos.x, 160, v.pos.z};
      for (Vec3 corner : {Vec3{-r, 0, -r}, Vec3{r, 0, -r}, Vec3{-r, 0, r}, Vec3{r, 0, r}})
        skyVerts.push_back(c + corner);
    }
    cloudEnd = skyVerts.size();
    HillWall(v, 0, -260, 0.006f, -6, 70, 2.5f);
    farEnd = skyVerts.size();
    HillWall(v, 1, -110, 0.015f, -8, 34, 1.0f);
    if (skyVerts.empty()) {
      glDepthFunc(GL_LESS);
      glEnable(GL_BLEND);
      return;
    }
    Mat4 far = ViewProjection(v, 0.5f, 100000);
    GLint view[4];
    glGetIntegerv(GL_VIEWPORT, view);
    glBindVertexArray(skyVao);
    glBindBuffer(GL_ARRAY_BUFFER, skyVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(skyVerts.size() * sizeof(Vec3)),
                 skyVerts.data(), GL_STREAM_DRAW);
    auto draw = [&](int mode, size_t from, size_t to) {
      if (to <= from) return;
      GLuint p = skyShapePrograms[mode];
      glUseProgram(p);
      glUniformMatrix4fv(U(p, "uViewProj"), 1, GL_FALSE, far.m);
      glUniform3f(U(p, "uCamPos"), v.pos.x, v.pos.y, v.pos.z);
      glUniform3f(U(p, "uHorizon"), horizon.x, horizon.y, horizon.z);
      glUniform1f(U(p, "uDaylight"), daylight);
      glUniform2f(U(p, "uView"), static_cast<float>(view[1]),
                  static_cast<float>(std::max(view[3], 1)));
      glUniform1i(U(p, "uClouds"), 1);
      glDrawArrays(GL_TRIANGLE_STRIP, static_cast<GLint>(from), static_cast<GLsizei>(to - from));
    };
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, cloudTex);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_BLEND);
    draw(0, 0, cloudEnd);
    glDisable(GL_BLEND);
    Vec3 col = mix(horizon * 0.8f, mix({0.42f, 0.56f, 0.62f}, horizon, 0.55f), daylight);
    glUseProgram(skyShapePrograms[1]);
    glUniform3f(U(skyShapePrograms[1], "uColor"), col.x, col.y, col.z);
    draw(1, cloudEnd, farEnd);
    draw(2, farEnd, skyVerts.size());
    glEnable(GL_BLEND);
    glDepthFunc(GL_LESS);
  }

  // `blended` false: the opaque meshes; true: those that blend (see-through or textured), in
  // scene order over the sky.
  void DrawMeshes(Engine& engine, const View& v, const Camera& cam, bool blended) {
    Vec3 horizon = Horizon(cam);
    Vec3 light = Vec3{0.5f, 0.8f, -0.35f}.Normalized();
    float fogEnd = std::min(v.farClip, 420.0f);
    for (const MeshProgram& mp : meshPrograms) {
      GLuint p = mp.id;
      glUseProgram(p);
      glUniformMatrix4fv(U(p, "uViewProj"), 1, GL_FALSE, v.viewProj.m);
      glUniform3f(U(p, "uLightDir"), light.x, light.y, light.z);
      glUniform3f(U(p, "uCamPos"), v.pos.x, v.pos.y, v.pos.z);
      glUniform3f(U(p, "uHorizon"), horizon.x, horizon.y, horizon.z);
      glUniform2f(U(p, "uFog"), fogEnd * 0.15f, fogEnd);
      glUniform1i(U(p, "uTex"), 0);
      glUniform1i(U(p, "uNoise"), 3);
    }
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, noiseTex);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glActiveTexture(GL_TEXTURE0);
    // Opaque meshes go nearest first, so that what is hidden behind them fails the depth test
    // before it is shaded; the blended ones keep the scene's order.
    drawList.clear();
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
        MeshDraw d;
        const Material* mat = mr->GetMaterial().get();
        for (int k = 0; k < 4; ++k) d.color[k] = mr->color[k] * (mat ? mat->color[k] : 1.0f);
        bool texOpaque = true;
        d.tex = mat ? TextureFor(mat->mainTexture, &texOpaque) : 0;
        // Blending reads back every covered pixel; only see-through colours and textures need it.
        if ((!texOpaque || d.color[3] < 1) != blended) continue;
        Vec3 s = Scale(o.LossyScale(), mr->size);
        Quat q = o.Rotation();
        Vec3 ax = q * Vec3::Right(), ay = q * Vec3::Up(), az = q * Vec3::Forward();
        Vec3 p = o.Position();
        Vec3 cols[3] = {ax * s.x, ay * s.y, az * s.z};
        for (int k = 0; k < 3; ++k) {
          d.model.At(0, k) = cols[k].x;
          d.model.At(1, k) = cols[k].y;
          d.model.At(2, k) = cols[k].z;
        }
        d.model.At(0, 3) = p.x;
        d.model.At(1, 3) = p.y;
        d.model.At(2, 3) = p.z;
        auto inv = [](float x) { return std::fabs(x) > 1e-6f ? 1.0f / x : 1.0f; };
        Vec3 ncols[3] = {ax * inv(s.x), ay * inv(s.y), az * inv(s.z)};
        for (int k = 0; k < 3; ++k) {
          d.normal[k * 3 + 0] = ncols[k].x;
          d.normal[k * 3 + 1] = ncols[k].y;
          d.normal[k * 3 + 2] = ncols[k].z;
        }
        bool platform = mr->mesh == "box" && std::fabs(s.x) >= 4 && std::fabs(s.z) >= 4;
        d.program = (d.tex ? 1 : 0) + (platform ? 2 : 0);
        d.mesh = &it->second;
        // The nearest a mesh can reach along the view: its centre less its half-diagonal.
        d.depth = Dot(p - v.pos, v.forward) - 0.5f * std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
        drawList.push_back(d);
      }
    });
    if (!blended)
      std::stable_sort(drawList.begin(), drawList.end(),
                       [](const MeshDraw& a, const MeshDraw& b) { return a.depth < b.depth; });

    // State is only changed where a mesh needs other than the one before.
    const MeshProgram* current = nullptr;
    GLuint boundTex = ~0u, boundVao = 0;
    if (blended)
      glEnable(GL_BLEND);
    else
      glDisable(GL_BLEND);
    for (const MeshDraw& d : drawList) {
      const MeshProgram& mp = meshPrograms[d.program];
      if (&mp != current) {
        glUseProgram(mp.id);
        current = &mp;
      }
      if (d.tex && d.tex != boundTex) {
        glBindTexture(GL_TEXTURE_2D, d.tex);
        boundTex = d.tex;
      }
      glUniformMatrix4fv(mp.model, 1, GL_FALSE, d.model.m);
      glUniformMatrix3fv(mp.normal, 1, GL_FALSE, d.normal);
      glUniform4fv(mp.color, 1, d.color);
      if (d.mesh->vao != boundVao) {
        glBindVertexArray(d.mesh->vao);
        boundVao = d.mesh->vao;
      }
      glDrawArrays(GL_TRIANGLES, 0, d.mesh->count);
    }
    glEnable(GL_BLEND);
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
    for (GLuint p : uiPrograms) {
      glUseProgram(p);
      glUniform1i(U(p, "uTex"), 0);
      glUniform1f(U(p, "uPixels"), fit.scale);
    }
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    glActiveTexture(GL_TEXTURE0);
    uiBatch.mode = -1;
    uiBatch.verts.clear();
  }

  void UiFlush() {
    auto& b = uiBatch;
    if (b.verts.empty()) return;
    glUseProgram(uiPrograms[b.mode]);
    glBindTexture(GL_TEXTURE_2D, b.tex);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(b.verts.size() * sizeof(UiVertex)),
                 b.verts.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(b.verts.size()));
    b.verts.clear();
  }

  // Quads go on the pending run while they share its program and texture.
  std::vector<UiVertex>& UiRun(int mode, GLuint tex) {
    if (mode != uiBatch.mode || tex != uiBatch.tex) {
      UiFlush();
      uiBatch.mode = mode;
      uiBatch.tex = tex;
    }
    return uiBatch.verts;
  }

  void Box(const UiRect& r, const Color& c, const BoxStyle& style, GLuint tex = 0) {
    if (r.w <= 0 || r.h <= 0 || c[3] <= 0) return;
    float x0 = r.x, y0 = r.y, x1 = r.x + r.w, y1 = r.y + r.h;
    UiVertex shape{0, 0, 0, 0, c[0], c[1], c[2], c[3]};
    shape.w = r.w;
    shape.h = r.h;
    shape.radius = std::min({style.radius, r.w * 0.5f, r.h * 0.5f});
    shape.border = style.border;
    shape.shadeTop = style.shadeTop;
    shape.shadeBottom = style.shadeBottom;
    shape.br = style.borderColor[0];
    shape.bg = style.borderColor[1];
    shape.bb = style.borderColor[2];
    shape.ba = style.borderColor[3];
    float corners[4][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
    // The rounded box's distance sums cost every pixel it covers, the whole screen for a dim.
    bool plain = !tex && shape.radius <= 0 && shape.border <= 0;
    auto& out = UiRun(tex ? 1 : plain ? 3 : 0, tex ? tex : white);
    for (int k : {0, 1, 2, 0, 2, 3}) {
      UiVertex v = shape;
      v.x = corners[k][0];
      v.y = corners[k][1];
      v.u = corners[k][2];
      v.v = corners[k][3];
      out.push_back(v);
    }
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
    auto& verts = UiRun(2, AtlasTexture(atlas));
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
    UiFlush();
  }
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

std::unique_ptr<Renderer> Renderer::Create(const std::filesystem::path& fontFile, Log& log,
                                           std::string* error) {
  std::unique_ptr<Renderer> r(new Renderer());
  Impl& im = *r->impl_;
  im.log = &log;
  im.skyProgram = Program(kSkyVs, kSkyFs, error);
  for (int mode = 0; mode < 3 && im.skyProgram; ++mode) {
    im.skyShapePrograms[mode] =
        Program(kSkyShapeVs,
                "#version 330 core\n#define MODE " + std::to_string(mode) + kSkyShapeFs, error);
    if (!im.skyShapePrograms[mode]) im.skyProgram = 0;
  }
  for (int variant = 0; variant < 4 && im.skyProgram; ++variant) {
    std::string defs = "#version 330 core\n#define TEXTURED " + std::to_string(variant & 1) +
                       "\n#define DETAIL " + std::to_string(variant >> 1) + "\n";
    GLuint p = Program(defs + kMeshVs, defs + kMeshFs, error);
    if (!p) {
      im.skyProgram = 0;
      break;
    }
    im.meshPrograms[variant] = Impl::MeshProgram::For(p);
  }
  if (im.meshPrograms[3].id) im.sparkProgram = Program(kSparkVs, kSparkFs, error);
  for (int mode = 0; mode < 4 && im.sparkProgram; ++mode) {
    im.uiPrograms[mode] =
        Program(kUiVs, "#version 330 core\n#define MODE " + std::to_string(mode) + kUiFs, error);
    if (!im.uiPrograms[mode]) im.sparkProgram = 0;
  }
  if (!im.sparkProgram) return nullptr;

  glGenVertexArrays(1, &im.emptyVao);
  im.BakeNoiseTextures();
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
  Impl::StreamLayout(im.skyVao, im.skyVbo, {3});
  Impl::StreamLayout(im.sparkVao, im.sparkVbo, {3, 2, 4});
  Impl::StreamLayout(im.uiVao, im.uiVbo, {2, 2, 4, 2, 4, 4});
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
    im.DrawMeshes(engine, v, *cam, false);
    im.DrawSky(v, *cam);
    im.DrawMeshes(engine, v, *cam, true);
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
