/*
 * Draws a scene into an offscreen framebuffer, which present() then stretches onto a window or
 * readFrame() copies into a picture. A frame is built from the back to the front: camera picture
 * or plain clear, meshes, notice, UI nodes, overlay. The 2D layers turn into quads in one shared
 * batch, flushed at the end of a layer so that the next one lands on top. Pictures are uploaded on
 * first use into a cache keyed by address, which the quads and the mesh pass share. signature()
 * walks much of the same state without drawing and boils it down to a number, so a new input to
 * render() usually needs a counterpart there.
 */
#include "engine/render/gl_renderer.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/math/transform.h"
#include "engine/render/camera.h"
#include "engine/render/gl_context.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/ui_layout.h"

namespace engine {

namespace {

// Center leaves the switch instead of returning, so a value outside the enumeration ends up
// centred too.
TextRasterizer::Align alignOf(Label::Align align) {
  switch (align) {
    case Label::Align::Left:
      return TextRasterizer::Align::Left;
    case Label::Align::Right:
      return TextRasterizer::Align::Right;
    case Label::Align::Center:
      break;
  }
  return TextRasterizer::Align::Center;
}

// Whether every pixel of the picture is opaque (a quad of it then hides what is under it).
bool allOpaque(const std::vector<std::uint8_t>& rgba) {
  // Index 3 is the first pixel's alpha byte and steps of 4 reach the following ones; an empty
  // picture counts as opaque.
  for (std::size_t i = 3; i < rgba.size(); i += 4)
    if (rgba[i] != 255) return false;
  return true;
}

// The picture of `sprite`, as large as fits in `rect` with the sprite's proportions, centred.
Rect fittedInto(const Rect& rect, float spriteWidth, float spriteHeight) {
  // Written as negations so that NaN sizes are caught along with zero and negative ones, before
  // the divisions below.
  if (!(spriteWidth > 0) || !(spriteHeight > 0)) return rect;
  // The smaller ratio wins, so neither side overflows: a 200x100 sprite in a 100x100 rectangle
  // gets min(0.5, 1) = 0.5, is drawn at 100x50 and starts 25 pixels up.
  const float scale = std::min(rect.width / spriteWidth, rect.height / spriteHeight);
  const float w = spriteWidth * scale, h = spriteHeight * scale;
  return {rect.x + (rect.width - w) / 2, rect.y + (rect.height - h) / 2, w, h};
}

// `texture` scaled down by nearest sampling so neither side exceeds `limit`.
std::vector<std::uint8_t> scaledDown(const Texture& texture, int limit, int& w, int& h) {
  // One factor for both sides keeps the proportions: 4096x1024 with a limit of 2048 gives 0.5 and
  // so 2048x512. A very thin picture could truncate to zero on its short side, hence the minimum
  // of 1 below.
  const double factor =
      std::min(1.0, static_cast<double>(limit) / std::max(texture.width(), texture.height()));
  w = std::max(1, static_cast<int>(texture.width() * factor));
  h = std::max(1, static_cast<int>(texture.height() * factor));
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
  const auto& in = texture.pixels();
  for (int y = 0; y < h; ++y) {
    // Dividing by the factor maps an output row back to its source row; the minimum keeps rounding
    // from stepping past the last one.
    const int sy = std::min(texture.height() - 1, static_cast<int>(y / factor));
    for (int x = 0; x < w; ++x) {
      const int sx = std::min(texture.width() - 1, static_cast<int>(x / factor));
      std::copy_n(&in[(static_cast<std::size_t>(sy) * texture.width() + sx) * 4], 4,
                  &out[(static_cast<std::size_t>(y) * w + x) * 4]);
    }
  }
  return out;
}

}  // namespace

GlRenderer::GlRenderer(int textureLimit) {
  // glGetString gives null without a current context, so this has to come before the other GL
  // calls.
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (!version) throw GlUnavailable("no current OpenGL context");
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  // A positive textureLimit can only lower the driver's limit, never raise it; zero or less leaves
  // the driver's value.
  maxTextureSize_ = std::max(textureLimit > 0 ? std::min<int>(limit, textureLimit) : limit, 1);
  GLint frameLimit = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &frameLimit);
  maxFrameSide_ = std::max(frameLimit, 64);
  text_ = std::make_unique<TextRasterizer>(maxTextureSize_);
  // The mesh pass gets its textures from this renderer's cache, so a picture used in both 3D and
  // UI has one GPU copy. The callback holds `this`, so the pass must not outlive the renderer.
  meshes_ = std::make_unique<GlMeshPass>(
      [this](const std::shared_ptr<Texture>& texture) { return textureFor(texture); });
  cameraPicture_ = std::make_unique<GlBackground>(maxTextureSize_);

  quads_ = std::make_unique<GlQuadBatch>();

  // One white texel lets untextured quads use the same program as pictures: white times the quad's
  // colour is the colour. The filters must be set, as OpenGL's default minifying filter expects
  // mipmaps and the texture would be incomplete without them.
  glGenTextures(1, &whiteTexture_);
  glBindTexture(GL_TEXTURE_2D, whiteTexture_);
  const std::uint8_t white[4] = {255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

// The context must still be current here, since both the members reset by hand and the ids deleted
// below release GL objects.
GlRenderer::~GlRenderer() {
  meshes_.reset();
  cameraPicture_.reset();
  for (auto& [key, gpu] : textures_) glDeleteTextures(1, &gpu.id);
  quads_.reset();
  glDeleteTextures(1, &whiteTexture_);
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  if (colorBuffer_) glDeleteRenderbuffers(1, &colorBuffer_);
  if (depthBuffer_) glDeleteRenderbuffers(1, &depthBuffer_);
}

void GlRenderer::ensureFramebuffer(int width, int height) {
  // The frame may thus be smaller than the engine's screen; drawing code has to use width_ and
  // height_, not the size that was asked for.
  width = std::clamp(width, 1, maxFrameSide_);
  height = std::clamp(height, 1, maxFrameSide_);
  // Returns without binding anything, so callers bind the framebuffer themselves.
  if (framebuffer_ && width == width_ && height == height_) return;
  if (!framebuffer_) {
    glGenFramebuffers(1, &framebuffer_);
    glGenRenderbuffers(1, &colorBuffer_);
    glGenRenderbuffers(1, &depthBuffer_);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                            depthBuffer_);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    throw GlUnavailable("the frame's framebuffer is incomplete");
  // Recorded last, so a size whose framebuffer turned out incomplete is not noted as the current
  // one.
  width_ = width;
  height_ = height;
}

void GlRenderer::upload(GpuTexture& gpu, const Texture& texture) {
  glBindTexture(GL_TEXTURE_2D, gpu.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (texture.width() <= maxTextureSize_ && texture.height() <= maxTextureSize_) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture.width(), texture.height(), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, texture.pixels().data());
  } else {
    int w = 0, h = 0;
    const auto pixels = scaledDown(texture, maxTextureSize_, w, h);
    Log::warning("Picture " + (texture.name().empty() ? std::string("(unnamed)") : texture.name()) +
                 " of " + std::to_string(texture.width()) + "x" + std::to_string(texture.height()) +
                 " pixels is beyond the GPU's limit of " + std::to_string(maxTextureSize_) +
                 "; drawn at " + std::to_string(w) + "x" + std::to_string(h));
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  }
  // Linear filtering without mipmaps suits the single level uploaded, and clamping keeps the
  // filter from mixing in texels of the opposite edge at a picture's border.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gpu.version = texture.version();
  // Scans the whole picture, which is why the result is kept per upload and not worked out per
  // quad. It holds for a scaled copy too, as nearest sampling only takes over existing pixels.
  gpu.opaque = allOpaque(texture.pixels());
}

unsigned GlRenderer::textureFor(const std::shared_ptr<Texture>& texture) {
  return texture ? gpuTexture(texture).id : whiteTexture_;
}

// Looks the picture up by address and uploads it when the entry is new, belongs to a picture that
// is gone, or has an older version. The picture must not be null; textureFor() and addQuad()
// handle that case. The entry holds only a weak reference, so the cache keeps no picture alive.
const GlRenderer::GpuTexture& GlRenderer::gpuTexture(const std::shared_ptr<Texture>& texture) {
  GpuTexture& gpu = textures_[texture.get()];
  // The same address may be a new picture once the old one is gone.
  const bool same = !gpu.source.expired() && gpu.source.lock() == texture;
  // An entry taken over by a new picture at the same address keeps its GL id: upload() replaces
  // the image together with its size.
  if (!gpu.id) glGenTextures(1, &gpu.id);
  if (!same || gpu.version != texture->version()) {
    gpu.source = texture;
    upload(gpu, *texture);
  }
  return gpu;
}

// Quads waiting in the batch refer to textures by id, so this may run only after a flush; render()
// calls it at the end of a frame.
void GlRenderer::collectGarbage() {
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (it->second.source.expired()) {
      glDeleteTextures(1, &it->second.id);
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
}

void GlRenderer::addQuad(const ScreenQuad& quad, const std::shared_ptr<Texture>& texture,
                         const Rect& clip) {
  // No picture means a plain coloured quad. White is passed as opaque, so the quad's own alpha and
  // fill decide whether it can hide quads below it.
  if (!texture) {
    quads_->add(quad, whiteTexture_, true, clip);
    return;
  }
  const GpuTexture& gpu = gpuTexture(texture);
  quads_->add(quad, gpu.id, gpu.opaque, clip);
}

// The camera picture's texture (refreshed for a new frame) and the part of it the screen shows;
// std::nullopt when there is none to draw.
std::optional<GlRenderer::Background> GlRenderer::background(
    const std::optional<BackgroundPicture>& picture) {
  // Only the drawing is skipped here: render() still shows the notice of a picture that has no
  // pixels.
  if (!picture || !picture->pixels) return std::nullopt;
  const unsigned texture = cameraPicture_->texture(*picture);
  if (!texture) return std::nullopt;
  return Background{texture, aspectFill(picture->width, picture->height, width_, height_)};
}

// The camera picture, opaque over the whole frame.
void GlRenderer::drawBackground(const Background& b) {
  // With blending off the quad overwrites what the framebuffer held, which is why render() can
  // skip the colour clear in this case.
  glDisable(GL_BLEND);
  quads_->add({0, 0, static_cast<float>(width_), static_cast<float>(height_), b.window.u0,
               b.window.v0, b.window.u1, b.window.v1, Color::white, 1},
              b.texture, true);
  quads_->flush();
}

// A dark band across the screen, two fifths down (clear of the scanning screens' headers and
// bottom buttons), with the notice in white at a size that reads on a phone's screen.
void GlRenderer::drawNotice(const std::string& notice) {
  if (notice.empty()) return;
  const float w = static_cast<float>(width_), h = static_cast<float>(height_);
  // The shorter side sets the size, so turning the screen keeps it: 1080x1920 gives 1080 / 22,
  // rounded to 49. Text 60 pixels high then makes a band of 60 + 2 * 49 = 158, from row 1073 to
  // row 1231 and so centred on row 1152.
  const int size = std::max(12, static_cast<int>(std::lround(std::min(w, h) / 22)));
  const int wrap = std::max(1, static_cast<int>(w * 0.9f));
  auto text = text_->render(notice, size, wrap, TextRasterizer::Align::Center, true);
  // When the text yields no picture the band is still drawn, as if it held one line.
  const float textHeight = text ? static_cast<float>(text->height()) : static_cast<float>(size);
  const float band = textHeight + 2.0f * static_cast<float>(size);
  const float bottom = std::round(h * 0.6f - band / 2);  // quads count rows from the bottom
  const Rect screen{0, 0, w, h};
  addQuad({0, bottom, w, band, 0, 1, 1, 0, Color{0, 0, 0, 0.65f}, 1}, nullptr, screen);
  if (text) {
    const float tw = static_cast<float>(text->width());
    // v runs from 1 at the bottom to 0 at the top, as pictures store their top row first while
    // quads count from the bottom. The other picture quads here do the same.
    addQuad({std::round((w - tw) / 2), std::round(bottom + static_cast<float>(size)), tw,
             textHeight, 0, 1, 1, 0, Color::white, 1},
            text, screen);
  }
  quads_->flush();
}

void GlRenderer::drawOverlay() {
  std::shared_ptr<Texture> picture = overlay_ ? overlay_() : nullptr;
  if (!picture) return;
  const float w = static_cast<float>(width_), h = static_cast<float>(height_);
  const Rect screen{0, 0, w, h};
  // The black sheet covers the finished frame, so nothing of it shows in the margins beside a
  // picture of other proportions.
  addQuad({0, 0, w, h, 0, 1, 1, 0, Color::black, 1}, nullptr, screen);
  // The whole picture, as large as fits, centred.
  const Rect r = fittedInto(screen, static_cast<float>(picture->width()),
                            static_cast<float>(picture->height()));
  addQuad({r.x, r.y, r.width, r.height, 0, 1, 1, 0, Color::white, 1}, picture, screen);
  quads_->flush();
}

void GlRenderer::drawImage(const Image& image, const Rect& rect, const Rect& clip) {
  // fillAmount counts only for the Filled type; other types are drawn whole whatever it says.
  const float fill = image.type == Image::Type::Filled ? image.fillAmount() : 1.0f;
  if (fill <= 0) return;
  const auto& sprite = image.sprite();
  // Without a sprite there are no proportions to keep, so preserveAspect has no effect and the
  // whole rectangle is filled with the colour.
  if (!sprite || !sprite->texture()) {
    addQuad({rect.x, rect.y, rect.width, rect.height, 0, 1, 1, 0, image.color(), fill}, nullptr,
            clip);
    return;
  }
  // Sprite rectangles count rows from the top of their texture, as the pixels do.
  const auto& t = *sprite->texture();
  // The bottom edge takes the larger v: a sprite at y 0 and 32 rows high in a texture of 128 rows
  // runs from 0.25 at the bottom to 0 at the top. Dividing by the picture's own size keeps this
  // right when the GPU copy was scaled down.
  const Rect s = sprite->rect();
  const Rect r = image.preserveAspect ? fittedInto(rect, s.width, s.height) : rect;
  addQuad({r.x, r.y, r.width, r.height, s.x / t.width(), (s.y + s.height) / t.height(),
           (s.x + s.width) / t.width(), s.y / t.height(), image.color(), fill},
          sprite->texture(), clip);
}

void GlRenderer::drawRawImage(const RawImage& image, const Rect& r, const Rect& clip) {
  addQuad({r.x, r.y, r.width, r.height, 0, 1, 1, 0, image.color(), 1}, image.texture(), clip);
}

void GlRenderer::drawLabel(const Label& label, const Rect& r, const Rect& clip, float scale) {
  // The text is rasterised at its final pixel size and not scaled afterwards: font size 20 at a
  // layout scale of 1.5 is rendered at 30.
  const int size = std::max(1, static_cast<int>(std::lround(label.fontSize * scale)));
  const int wrap = std::max(1, static_cast<int>(r.width));
  auto picture = text_->render(label.text(), size, wrap, alignOf(label.align), label.bold);
  if (!picture) return;
  const float w = static_cast<float>(picture->width()), h = static_cast<float>(picture->height());
  float x = r.x;
  if (label.align == Label::Align::Center) x = r.x + (r.width - w) / 2;
  if (label.align == Label::Align::Right) x = r.x + r.width - w;
  // Text taller than its rectangle sticks out equally above and below, and only the clip cuts it.
  // Rounding the corner to whole pixels lines texels up with pixels, as linear filtering would
  // otherwise blur the letters.
  const float y = r.y + (r.height - h) / 2;
  addQuad({std::round(x), std::round(y), w, h, 0, 1, 1, 0, label.color(), 1}, picture, clip);
}

void GlRenderer::render(const Engine& engine) {
  const ScreenSize screen = engine.screen();
  ensureFramebuffer(screen.width, screen.height);
  // Needed every frame: ensureFramebuffer() returns early when the size is unchanged, and
  // present() leaves the window's framebuffer bound.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, width_, height_);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  quads_->begin(width_, height_);
  // One clear before anything is drawn (where a software rasteriser's clear is cheapest): the
  // colour only without a camera picture (which covers every pixel), the depth only for a scene
  // that can draw meshes.
  const std::optional<BackgroundPicture> picture =
      background_ ? background_() : std::optional<BackgroundPicture>();
  // Has to come before the clear, because whether there is a usable camera texture decides if the
  // colour is cleared.
  const std::optional<Background> camera = background(picture);
  GLbitfield clear = 0;
  if (!camera) {
    const auto& c = kNeutralBackground;
    glClearColor(c.r, c.g, c.b, 1);
    clear |= GL_COLOR_BUFFER_BIT;
  }
  if (meshes_->mayDraw(engine)) {
    // glClear obeys the depth mask, so with writes still off the depth buffer would keep the last
    // frame's values. They go off again right after, so the background quad leaves no depth
    // behind.
    glDepthMask(GL_TRUE);
    clear |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
  }
  if (clear) glClear(clear);
  glDepthMask(GL_FALSE);
  if (camera) drawBackground(*camera);
  meshes_->draw(engine);

  glEnable(GL_BLEND);
  // Alpha has factors of its own so that the frame stays opaque, which readFrame() would show: a
  // quad of alpha 0.5 over alpha 1 gives 0.5 + 1 * 0.5 = 1, where the colour's factors would give
  // 0.25 + 0.5 = 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  if (picture) drawNotice(picture->notice);
  if (const Scene* scene = engine.scene()) {
    // Laid out for the clamped frame size, so that the rectangles match the framebuffer;
    // signature() clamps in the same way.
    const UiLayout layout(ScreenSize{width_, height_});
    for (const UiNode& node : layout.drawOrder(*scene)) {
      if (node.clip.width <= 0 || node.clip.height <= 0) continue;
      const GameObject& o = *node.object;
      // The three checks are independent: an object with several of these components gets its
      // image first, then the raw image, then the label on top.
      if (const auto* image = o.getComponent<Image>(); image && image->enabled())
        drawImage(*image, node.rect, node.clip);
      if (const auto* raw = o.getComponent<RawImage>(); raw && raw->enabled())
        drawRawImage(*raw, node.rect, node.clip);
      if (const auto* label = o.getComponent<Label>(); label && label->enabled())
        drawLabel(*label, node.rect, node.clip, layout.scale());
    }
    // One flush for the whole UI lets the batch join runs and drop hidden quads across nodes.
    quads_->flush();
  }
  drawOverlay();
  glDepthMask(GL_TRUE);  // as OpenGL starts, for whoever draws next in the context
  if (++frames_ % 120 == 0) {
    collectGarbage();
    meshes_->collectGarbage();
  }
}

namespace {

// FNV-1a over the bytes of each value added.
class Fingerprint {
 public:
  // Hashes the object's own bytes, so T must hold its value directly: a std::string would
  // contribute its internals rather than its text, and padding bytes could make equal values
  // differ.
  template <class T>
  Fingerprint& add(const T& value) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    for (std::size_t i = 0; i < sizeof(T); ++i) hash_ = (hash_ ^ bytes[i]) * 0x100000001b3ULL;
    return *this;
  }
  Fingerprint& addText(const std::string& text) {
    for (unsigned char c : text) hash_ = (hash_ ^ c) * 0x100000001b3ULL;
    // The length closes each text, so "ab" followed by "c" does not feed the same bytes as "a"
    // followed by "bc".
    return add(text.size());
  }
  Fingerprint& addTexture(const std::shared_ptr<Texture>& t) {
    add(t.get());
    // The version stands in for the pixels, which are not read; a change to them that leaves the
    // version alone goes unnoticed.
    return t ? add(t->version()) : *this;
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

}  // namespace

// Addresses go into the hash, so a value means something only within one run of the program. The
// background and overlay callbacks are called here as well as in render().
std::uint64_t GlRenderer::signature(const Engine& engine) const {
  Fingerprint f;
  const ScreenSize screen = engine.screen();
  f.add(screen.width).add(screen.height);
  if (const auto picture = background_ ? background_() : std::nullopt)
    f.add(true)
        .add(picture->number)
        .add(picture->pixels)
        .add(picture->width)
        .add(picture->height)
        .add(picture->stride)
        .add(picture->format)
        .add(std::hash<std::string>{}(picture->notice));
  else
    f.add(false);
  if (overlay_) f.addTexture(overlay_());
  const Scene* scene = engine.scene();
  if (!scene) return f.value();
  // Without a main camera no mesh is drawn, so changes to meshes are left out of the hash too.
  if (const Camera* camera = Camera::main(engine)) {
    f.add(camera).add(camera->viewMatrix().m).add(camera->fieldOfView);
    scene->forEachObject([&](GameObject& o) {
      const auto* r = o.activeInHierarchy() ? o.getComponent<MeshRenderer>() : nullptr;
      if (!r || !r->isVisible() || !r->mesh()) return;
      f.add(&o).add(r->mesh().get()).add(localToWorld(o).m);
      // A mesh without sub-meshes still counts as one part, so that its material is hashed.
      const std::size_t parts = std::max<std::size_t>(1, r->mesh()->subMeshes.size());
      for (std::size_t i = 0; i < parts; ++i)
        if (const auto& m = r->materialFor(i)) f.add(m->color()).addTexture(m->mainTexture());
    });
  }
  const UiLayout layout(ScreenSize{std::clamp(screen.width, 1, maxFrameSide_),
                                   std::clamp(screen.height, 1, maxFrameSide_)});
  for (const UiNode& node : layout.drawOrder(*scene)) {
    const GameObject& o = *node.object;
    // Nodes are added in drawing order and the hash depends on order, so swapping two overlapping
    // objects changes it even when nothing else does.
    f.add(&o).add(node.rect).add(node.clip);
    if (const auto* i = o.getComponent<Image>(); i && i->enabled()) {
      f.add(i->color()).add(i->fillAmount()).add(i->type).add(i->preserveAspect);
      f.add(i->sprite().get());
      if (i->sprite()) f.addTexture(i->sprite()->texture());
    }
    if (const auto* r = o.getComponent<RawImage>(); r && r->enabled())
      f.add(r->color()).addTexture(r->texture());
    // A disabled component adds nothing, so switching one on or off changes the value as well.
    if (const auto* l = o.getComponent<Label>(); l && l->enabled())
      f.addText(l->text()).add(l->color()).add(l->fontSize).add(l->align).add(l->bold);
  }
  return f.value();
}

void GlRenderer::present(int windowWidth, int windowHeight) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glViewport(0, 0, windowWidth, windowHeight);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // The blit stretches each axis on its own, so a window of other proportions distorts the frame.
  // It ignores the viewport but obeys the scissor test, which render() leaves off.
  glBlitFramebuffer(0, 0, width_, height_, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT,
                    GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

std::shared_ptr<Texture> GlRenderer::readFrame() {
  auto picture = Texture::create(std::max(width_, 1), std::max(height_, 1));
  // Before the first frame there is nothing to read, and the picture is returned as it was
  // created.
  if (!framebuffer_) return picture;
  // Read straight into the picture, then turned upright in place: OpenGL gives the bottom row
  // first, pictures start at the top.
  auto& pixels = picture->pixels();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  const std::size_t stride = static_cast<std::size_t>(width_) * 4;
  // Rows are swapped in pairs from both ends; with 5 rows that is 0 with 4 and 1 with 3, and the
  // middle one stays.
  for (int top = 0, bottom = height_ - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(pixels.begin() + static_cast<std::ptrdiff_t>(top * stride),
                     pixels.begin() + static_cast<std::ptrdiff_t>((top + 1) * stride),
                     pixels.begin() + static_cast<std::ptrdiff_t>(bottom * stride));
  return picture;
}

}  // namespace engine
