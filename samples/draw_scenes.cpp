// draw_scenes OUTDIR: draws the sample slideshow's pictures by code, so the
// sample needs no picture files from anywhere: sunny hills (1280 x 720,
// JPEG), fish in the sea (1024 x 768, PNG), a night sky over mountains
// (768 x 1024, BMP), and the installer's 350 x 150 preview of the hills
// (BMP). Every shape has soft, anti-aliased edges; the same program draws the
// same bytes on every run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

namespace fs = std::filesystem;
constexpr float kPi = 3.14159265f;

struct Colour {
  float r, g, b;
};

Colour Mix(Colour a, Colour b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

float Coverage(float inside) { return std::clamp(inside + 0.5f, 0.0f, 1.0f); }

class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height) {}
  int Width() const { return width_; }
  int Height() const { return height_; }

  void Blend(int x, int y, Colour colour, float alpha) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || alpha <= 0) return;
    Colour& pixel = pixels_[static_cast<std::size_t>(y) * width_ + x];
    pixel = Mix(pixel, colour, std::min(alpha, 1.0f));
  }

  // A vertical gradient from `top` to `bottom`.
  void Gradient(Colour top, Colour bottom) {
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) Blend(x, y, Mix(top, bottom, float(y) / float(height_ - 1)), 1);
  }

  // An ellipse, turned by `angle`, with an edge one pixel soft.
  void Ellipse(float cx, float cy, float rx, float ry, Colour colour, float alpha = 1, float angle = 0) {
    const float reach = std::max(rx, ry) + 1;
    const float c = std::cos(angle), s = std::sin(angle);
    for (int y = int(cy - reach); y <= int(cy + reach); ++y) {
      for (int x = int(cx - reach); x <= int(cx + reach); ++x) {
        const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
        const float u = (dx * c + dy * s) / rx, v = (-dx * s + dy * c) / ry;
        const float d = std::sqrt(u * u + v * v);
        Blend(x, y, colour, alpha * Coverage((1 - d) * std::min(rx, ry)));
      }
    }
  }

  void Disc(float cx, float cy, float r, Colour colour, float alpha = 1) { Ellipse(cx, cy, r, r, colour, alpha); }

  // A disc without the part that a second disc (centre ox, oy, radius or) covers.
  void Crescent(float cx, float cy, float r, float ox, float oy, float orr, Colour colour) {
    for (int y = int(cy - r) - 1; y <= int(cy + r) + 1; ++y)
      for (int x = int(cx - r) - 1; x <= int(cx + r) + 1; ++x) {
        const float px = x + 0.5f, py = y + 0.5f;
        Blend(x, y, colour,
              Coverage(r - std::hypot(px - cx, py - cy)) * (1 - Coverage(orr - std::hypot(px - ox, py - oy))));
      }
  }

  // A triangle, soft at its edges.
  void Triangle(float x0, float y0, float x1, float y1, float x2, float y2, Colour colour, float alpha = 1) {
    const float area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    const float sign = area < 0 ? -1.0f : 1.0f;
    const auto edge = [&](float ax, float ay, float bx, float by, float px, float py) {
      const float length = std::hypot(bx - ax, by - ay);
      return sign * ((bx - ax) * (py - ay) - (by - ay) * (px - ax)) / length;
    };
    for (int y = int(std::min({y0, y1, y2})) - 1; y <= int(std::max({y0, y1, y2})) + 1; ++y) {
      for (int x = int(std::min({x0, x1, x2})) - 1; x <= int(std::max({x0, x1, x2})) + 1; ++x) {
        const float px = x + 0.5f, py = y + 0.5f;
        const float inside = std::min({edge(x0, y0, x1, y1, px, py), edge(x1, y1, x2, y2, px, py),
                                       edge(x2, y2, x0, y0, px, py)});
        Blend(x, y, colour, alpha * Coverage(inside));
      }
    }
  }

  // Everything below the line y = top(x), soft at the line.
  template <typename Top>
  void Below(Top top, Colour colour) {
    for (int x = 0; x < width_; ++x) {
      const float line = top(x + 0.5f);
      for (int y = std::max(0, int(line) - 1); y < height_; ++y) Blend(x, y, colour, Coverage(y + 0.5f - line));
    }
  }

  // A glow around a point: `colour` fading out over `radius`.
  void Glow(float cx, float cy, float radius, Colour colour, float strength) {
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / radius;
        Blend(x, y, colour, strength * std::exp(-d * d));
      }
  }

  std::vector<std::uint8_t> Rgb() const {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(pixels_.size() * 3);
    for (const Colour& p : pixels_)
      for (const float c : {p.r, p.g, p.b}) bytes.push_back(std::uint8_t(std::clamp(c, 0.0f, 255.0f) + 0.5f));
    return bytes;
  }

 private:
  int width_, height_;
  std::vector<Colour> pixels_;
};

// A fixed sequence of numbers in [0, 1): the same stars and bubbles every run.
class Dice {
 public:
  explicit Dice(std::uint32_t seed) : state_(seed) {}
  float Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return float(state_ >> 8) / float(1u << 24);
  }

 private:
  std::uint32_t state_;
};

void Hills(Canvas& c) {
  const float w = float(c.Width()), h = float(c.Height());
  c.Gradient({70, 130, 205}, {205, 228, 245});
  c.Glow(0.76f * w, 0.24f * h, 0.22f * h, {255, 245, 200}, 0.55f);
  c.Disc(0.76f * w, 0.24f * h, 0.07f * h, {255, 236, 150});
  const float clouds[][3] = {{0.18f, 0.2f, 1.0f}, {0.42f, 0.12f, 0.7f}, {0.58f, 0.32f, 0.8f}};
  for (const auto& cloud : clouds) {
    const float x = cloud[0] * w, y = cloud[1] * h, s = cloud[2] * 0.05f * h;
    for (const float dx : {-1.6f, -0.6f, 0.5f, 1.5f}) c.Ellipse(x + dx * 1.6f * s, y, 1.8f * s, 1.1f * s, {250, 250, 252}, 0.9f);
    c.Ellipse(x, y - 0.8f * s, 2.0f * s, 1.4f * s, {255, 255, 255}, 0.9f);
  }
  c.Below([&](float x) { return h * (0.58f + 0.05f * std::sin(x / w * 2 * kPi * 1.3f + 1.0f)); }, {120, 165, 120});
  c.Below([&](float x) { return h * (0.68f + 0.06f * std::sin(x / w * 2 * kPi * 0.9f + 2.5f)); }, {80, 145, 70});
  c.Below([&](float x) { return h * (0.8f + 0.05f * std::sin(x / w * 2 * kPi * 1.7f + 0.3f)); }, {45, 115, 45});
  // A few trees on the middle hill.
  for (const float at : {0.12f, 0.16f, 0.63f, 0.67f, 0.7f}) {
    const float x = at * w;
    const float ground = h * (0.68f + 0.06f * std::sin(at * 2 * kPi * 0.9f + 2.5f)) + 0.02f * h;
    c.Ellipse(x, ground - 0.035f * h, 0.004f * h, 0.03f * h, {90, 60, 40});
    c.Disc(x, ground - 0.08f * h, 0.04f * h, {35, 95, 40});
  }
}

void Fish(Canvas& c, float x, float y, float size, Colour body, Colour fin, bool left) {
  const float dir = left ? -1.0f : 1.0f;
  c.Triangle(x - dir * 0.9f * size, y, x - dir * 1.6f * size, y - 0.55f * size, x - dir * 1.6f * size,
             y + 0.55f * size, fin);
  c.Ellipse(x, y, size, 0.55f * size, body);
  c.Triangle(x - dir * 0.2f * size, y - 0.45f * size, x + dir * 0.3f * size, y - 0.45f * size,
             x - dir * 0.35f * size, y - 0.85f * size, fin);
  for (const float stripe : {-0.25f, 0.2f}) c.Ellipse(x + dir * stripe * size, y, 0.08f * size, 0.5f * size, {250, 250, 245}, 0.8f);
  c.Disc(x + dir * 0.62f * size, y - 0.12f * size, 0.12f * size, {255, 255, 255});
  c.Disc(x + dir * 0.65f * size, y - 0.12f * size, 0.06f * size, {20, 20, 30});
}

void Sea(Canvas& c) {
  const float w = float(c.Width()), h = float(c.Height());
  c.Gradient({30, 140, 190}, {5, 35, 85});
  // Light from the surface.
  for (int ray = 0; ray < 5; ++ray) {
    const float x = (0.1f + 0.2f * ray) * w;
    c.Triangle(x - 0.03f * w, 0, x + 0.03f * w, 0, x + 0.12f * w, h, {180, 230, 255}, 0.07f);
  }
  // The waves at the top, seen from below.
  c.Below([&](float x) { return 0.0f + 0.02f * h * (1 + std::sin(x / w * 2 * kPi * 6)); }, {30, 140, 190});
  c.Below([&](float x) { return h * (0.86f + 0.025f * std::sin(x / w * 2 * kPi * 1.5f)); }, {205, 185, 135});
  // Sea grass, a column of soft discs swaying along its height.
  for (const float at : {0.08f, 0.13f, 0.82f, 0.88f, 0.93f}) {
    for (float t = 0; t < 1; t += 0.004f) {
      const float x = at * w + 0.02f * w * std::sin(t * 7 + at * 20) * t;
      c.Disc(x, h * (0.9f - 0.45f * t), 0.008f * w * (1 - 0.6f * t), {40, 120 + 40 * t, 60});
    }
  }
  Fish(c, 0.3f * w, 0.35f * h, 0.07f * w, {250, 130, 30}, {230, 90, 20}, false);
  Fish(c, 0.62f * w, 0.55f * h, 0.09f * w, {250, 210, 40}, {235, 170, 30}, true);
  Fish(c, 0.45f * w, 0.72f * h, 0.05f * w, {230, 70, 80}, {200, 50, 60}, false);
  Fish(c, 0.78f * w, 0.25f * h, 0.04f * w, {120, 200, 240}, {80, 160, 220}, true);
  Dice dice(7);
  for (int i = 0; i < 30; ++i) {
    const float x = (0.2f + 0.6f * dice.Next()) * w, y = (0.05f + 0.75f * dice.Next()) * h;
    const float r = (0.004f + 0.008f * dice.Next()) * w;
    c.Disc(x, y, r, {220, 245, 255}, 0.35f);
    c.Disc(x - 0.3f * r, y - 0.3f * r, 0.3f * r, {255, 255, 255}, 0.8f);
  }
}

void Night(Canvas& c) {
  const float w = float(c.Width()), h = float(c.Height());
  const Colour top{5, 8, 30}, bottom{35, 45, 95};
  c.Gradient(top, bottom);
  Dice dice(42);
  for (int i = 0; i < 260; ++i) {
    const float x = dice.Next() * w, y = dice.Next() * 0.7f * h, bright = 0.4f + 0.6f * dice.Next();
    c.Disc(x, y, 0.6f + 1.4f * dice.Next() * dice.Next(), {255, 250, 230}, bright);
  }
  const float mx = 0.68f * w, my = 0.2f * h, mr = 0.08f * w;
  c.Glow(mx, my, 2.5f * mr, {200, 210, 255}, 0.25f);
  c.Crescent(mx, my, mr, mx + 0.4f * mr, my - 0.15f * mr, 0.92f * mr, {250, 245, 215});
  c.Below([&](float x) { return h * (0.62f + 0.08f * std::sin(x / w * 2 * kPi * 1.1f + 0.6f) + 0.03f * std::sin(x / w * 2 * kPi * 4.3f)); },
          {25, 30, 60});
  c.Below([&](float x) { return h * (0.74f + 0.05f * std::sin(x / w * 2 * kPi * 0.8f + 2.0f)); }, {12, 16, 35});
  // Pines in front, three stacked triangles each.
  for (const float at : {0.05f, 0.14f, 0.3f, 0.78f, 0.9f}) {
    const float x = at * w, base = h * (0.9f + 0.04f * std::sin(at * 9)), size = 0.09f * w * (0.8f + at * 0.4f);
    for (int tier = 0; tier < 3; ++tier) {
      const float y = base - tier * 0.55f * size;
      c.Triangle(x - size * (0.6f - 0.12f * tier), y, x + size * (0.6f - 0.12f * tier), y, x, y - 0.9f * size,
                 {5, 8, 15});
    }
  }
  c.Below([&](float) { return 0.93f * h; }, {5, 8, 15});
}

bool Save(const fs::path& path, const Canvas& canvas) {
  fs::create_directories(path.parent_path());
  const std::vector<std::uint8_t> rgb = canvas.Rgb();
  const std::string name = path.string(), extension = path.extension().string();
  int ok = 0;
  if (extension == ".jpg") ok = stbi_write_jpg(name.c_str(), canvas.Width(), canvas.Height(), 3, rgb.data(), 90);
  if (extension == ".png")
    ok = stbi_write_png(name.c_str(), canvas.Width(), canvas.Height(), 3, rgb.data(), canvas.Width() * 3);
  if (extension == ".bmp") ok = stbi_write_bmp(name.c_str(), canvas.Width(), canvas.Height(), 3, rgb.data());
  if (!ok) std::fprintf(stderr, "draw_scenes: cannot write %s\n", name.c_str());
  return ok != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw_scenes OUTDIR\n");
    return 1;
  }
  const fs::path out = argv[1];
  struct Scene {
    const char* path;
    int width, height;
    void (*draw)(Canvas&);
  } scenes[] = {
      {"preview.bmp", 350, 150, Hills},
      {"media/images/hills.jpg", 1280, 720, Hills},
      {"media/images/sea/fish.png", 1024, 768, Sea},
      {"media/images/night.bmp", 768, 1024, Night},
  };
  for (const Scene& scene : scenes) {
    Canvas canvas(scene.width, scene.height);
    scene.draw(canvas);
    if (!Save(out / scene.path, canvas)) return 1;
  }
  return 0;
}
