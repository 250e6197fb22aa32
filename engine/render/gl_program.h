#pragma once
// A shader program built from the sources of its vertex and fragment stages, in the current
// OpenGL context. One builder for every pass, so a failure reads the same everywhere.
namespace engine {

// Compiles both stages and links them; throws GlUnavailable naming the stage and the driver's log
// when one does not build or the program does not link.
unsigned buildGlProgram(const char* vertexSource, const char* fragmentSource);

}  // namespace engine
