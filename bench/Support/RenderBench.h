#pragma once

// Set-up shared by the render benchmarks: a scene started once per program, texels copied into locked
// image memory, and the direct OpenGL program drawn against the render system as the baseline.

#include "Support/LayerWindow.h"

#include <SDL2/SDL.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace BenchRender
{
// The scene of type Scene, set up at the first call; a scene that cannot start ends the program with the
// given line, since no figure of it would mean anything.
template <class Scene> Scene* startedOnce(const char* failure)
{
    static std::unique_ptr<Scene> scene;
    if (scene == nullptr)
    {
        scene = std::make_unique<Scene>();
        if (!scene->setUp())
        {
            std::fprintf(stderr, "%s\n", failure);
            std::abort();
        }
    }
    return scene.get();
}

// Copies square texels, row by row, into locked image memory of the given pitch.
inline void copyTexels(uint8_t* bits, int pitch, const std::vector<uint32_t>& texels, int size)
{
    for (int y = 0; y != size; ++y)
    {
        std::memcpy(bits + y * pitch, texels.data() + y * size, size * 4);
    }
}

// The baseline program: a hidden SDL window with an OpenGL compatibility context, drawing textured,
// coloured vertices (three floats of position, four bytes of BGRA colour at 12, two floats of texture
// coordinates at 16) from a vertex array refilled every frame and a static index array.
struct DirectProgram
{
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint vbo = 0;
    GLuint ibo = 0;

    // Opens the window and the context and fills the index array.
    bool open(int width, int height, const std::vector<uint16_t>& indices)
    {
        window = SDL_CreateWindow("direct", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window == nullptr)
        {
            return false;
        }
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        context = SDL_GL_CreateContext(window);
        if (context == nullptr)
        {
            return false;
        }
        SDL_GL_SetSwapInterval(0);
        glGenBuffers(1, &vbo);
        glGenBuffers(1, &ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(),
                     GL_STATIC_DRAW);
        return true;
    }

    // Fills the texture with square BGRA texels, filtered linearly.
    static void fillTexture(GLuint texture, const std::vector<uint32_t>& texels, int size)
    {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     texels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }

    // Window pixels as coordinates, textures modulated by the vertex colour, alpha blending.
    static void setSpriteState(int width, int height)
    {
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, width, height, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }

    // Starts a frame: clears the window and refills the vertex array with the frame's vertices.
    void beginFrame(const void* vertices, size_t bytes, GLsizei stride)
    {
        SDL_GL_MakeCurrent(window, context);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        auto size = static_cast<GLsizeiptr>(bytes);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, size, nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, size, vertices);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(3, GL_FLOAT, stride, reinterpret_cast<const void*>(0));
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, reinterpret_cast<const void*>(12));
        glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const void*>(16));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    }

    // Presents the frame and waits until the GPU has finished it.
    void endFrame()
    {
        SDL_GL_SwapWindow(window);
        glFinish();
    }
};
} // namespace BenchRender
