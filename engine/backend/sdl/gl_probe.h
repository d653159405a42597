#pragma once
// Which OpenGL the window would draw with, asked of a short-lived child process so that the
// driver it loads never enters this one: Mesa's software GL brings libLLVM (its shader JIT) with
// it, some 75 MB that stay mapped once loaded, even after the renderer is gone. A window on a
// software GL draws in memory with the software rasteriser instead (engine/backend/sdl/surface_draw.h).
#include <string>
#include <string_view>

namespace mt {

// The GL_RENDERER string of an OpenGL context on a hidden window, "" when there is none or the
// child did not answer within `timeoutSeconds`. Forks: call it before the process starts a thread.
std::string ProbeGlRenderer(double timeoutSeconds = 5);

// Whether a GL_RENDERER string names a rasteriser that runs on the CPU (Mesa's llvmpipe, softpipe,
// swrast; Microsoft's GDI/WARP fallbacks).
bool IsSoftwareGl(std::string_view renderer);

// Whether a window draws its frames in memory (HostOptions::drawInMemory) rather than through an
// SDL renderer: when its GL, `glRenderer`, is a software one and nobody named a render driver
// (SDL_RENDER_DRIVER, `askedDriver`; null or empty when not set).
bool DrawWindowInMemory(const char* askedDriver, std::string_view glRenderer);

}  // namespace mt
