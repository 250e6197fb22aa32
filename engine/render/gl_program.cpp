/*
 * Turns two GLSL sources into one linked program: each stage is compiled on its own, then both are
 * attached and linked, and a failure at either step deletes the GL objects made so far before it
 * throws with the driver's log.
 */
#include "engine/render/gl_program.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

#include "engine/render/gl_context.h"

namespace engine {

namespace {

unsigned compile(GLenum kind, const char* source) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    glDeleteShader(shader);
    throw GlUnavailable(std::string("a ") + (kind == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                        " shader does not build: " + log);
  }
  return shader;
}

}  // namespace

unsigned buildGlProgram(const char* vertexSource, const char* fragmentSource) {
  const GLuint v = compile(GL_VERTEX_SHADER, vertexSource);
  GLuint f = 0;
  try {
    f = compile(GL_FRAGMENT_SHADER, fragmentSource);
  } catch (...) {
    // The caller never learns this id, so the vertex shader has to go here before the fragment
    // stage's error travels on.
    glDeleteShader(v);
    throw;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, v);
  glAttachShader(program, f);
  glLinkProgram(program);
  // An attached shader is only flagged by this and lives on with the program, so the returned id
  // is the one thing left to delete.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    glDeleteProgram(program);
    throw GlUnavailable(std::string("the shaders do not link: ") + log);
  }
  return program;
}

}  // namespace engine
