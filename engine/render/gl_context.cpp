/*
 * Sets up and owns a windowless desktop OpenGL context through EGL. create() finds the display,
 * initialises it, picks a configuration, creates the context and makes it current, throwing at the
 * first step that fails. The object takes over the display and then the context along the way, so
 * its destructor cleans up after a later failure.
 */
#include "engine/render/gl_context.h"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <cstring>

namespace engine {

namespace {

PFNEGLGETPLATFORMDISPLAYEXTPROC platformDisplayFunction() {
  // Without a display this asks for EGL's client extensions, and the answer is null where EGL does
  // not support that query.
  const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  // The extension is checked first because eglGetProcAddress may return an address even for a
  // function that is not supported.
  if (!extensions || !std::strstr(extensions, "EGL_MESA_platform_surfaceless")) return nullptr;
  return reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
}

// The first configuration with 8 bits a channel: surfaceless lists 10-10-10-2 ones first.
EGLConfig rgba8Config(EGLDisplay display) {
  // EGL treats the channel and depth sizes as minimums, so deeper formats can match too; the loop
  // below looks for exact 8s.
  const EGLint wanted[] = {EGL_SURFACE_TYPE,
                           EGL_PBUFFER_BIT,
                           EGL_RED_SIZE,
                           8,
                           EGL_GREEN_SIZE,
                           8,
                           EGL_BLUE_SIZE,
                           8,
                           EGL_ALPHA_SIZE,
                           8,
                           EGL_DEPTH_SIZE,
                           24,
                           EGL_RENDERABLE_TYPE,
                           EGL_OPENGL_BIT,
                           EGL_NONE};
  EGLConfig configs[64];
  EGLint count = 0;
  if (!eglChooseConfig(display, wanted, configs, 64, &count)) return nullptr;
  for (EGLint i = 0; i < count; ++i) {
    EGLint r = 0, g = 0, b = 0, a = 0;
    eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &r);
    eglGetConfigAttrib(display, configs[i], EGL_GREEN_SIZE, &g);
    eglGetConfigAttrib(display, configs[i], EGL_BLUE_SIZE, &b);
    eglGetConfigAttrib(display, configs[i], EGL_ALPHA_SIZE, &a);
    if (r == 8 && g == 8 && b == 8 && a == 8) return configs[i];
  }
  // Without an exact match the first acceptable configuration serves. Null means there was none,
  // which create() turns into an exception.
  return count > 0 ? configs[0] : nullptr;
}

}  // namespace

std::unique_ptr<GlOffscreenContext> GlOffscreenContext::create() {
  auto getDisplay = platformDisplayFunction();
  if (!getDisplay)
    throw GlUnavailable("no EGL with Mesa's surfaceless platform (install libegl-mesa0)");
  EGLDisplay display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
    throw GlUnavailable("the surfaceless EGL display does not initialise (no Mesa driver?)");
  // The constructor is private, so make_unique cannot be used here.
  std::unique_ptr<GlOffscreenContext> self(new GlOffscreenContext);
  self->display_ = display;
  // Has to come before the context is created: EGL's default API is OpenGL ES, and the binding
  // decides which kind eglCreateContext makes.
  if (!eglBindAPI(EGL_OPENGL_API)) throw GlUnavailable("EGL has no desktop OpenGL");
  EGLConfig config = rgba8Config(display);
  if (!config) throw GlUnavailable("EGL offers no RGBA configuration");
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                               3,
                               EGL_CONTEXT_MINOR_VERSION,
                               3,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                               EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) throw GlUnavailable("no OpenGL 3.3 core context through EGL");
  // Stored before it is made current, so that a failure there still destroys the context.
  self->context_ = context;
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
    throw GlUnavailable("the OpenGL context cannot be made current without a surface");
  return self;
}

void GlOffscreenContext::makeCurrent() {
  // EGL tracks the current context per thread, so this answers for the calling thread alone.
  if (eglGetCurrentContext() == static_cast<EGLContext>(context_)) return;
  if (!eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                      static_cast<EGLContext>(context_)))
    throw GlUnavailable("the offscreen OpenGL context cannot be made current again");
}

GlOffscreenContext::~GlOffscreenContext() {
  if (!display_) return;
  // Released first, because EGL puts off destroying a context for as long as it is current.
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (context_) eglDestroyContext(display_, context_);
  // The display stays initialised: terminating it unloads the driver, and a later context in
  // the same process (a test, a renderer restarted) would load it again for nothing.
  eglReleaseThread();
}

std::string GlOffscreenContext::description() const {
  // glGetString answers for the context that is current, not for this object: call makeCurrent()
  // first where several are in use. A null answer shows as a question mark.
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return std::string(version ? version : "?") + ", " + (renderer ? renderer : "?");
}

}  // namespace engine
