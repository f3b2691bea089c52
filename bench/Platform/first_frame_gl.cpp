// The baseline of the start-up benchmark: a program that only makes an SDL window with an OpenGL
// (compatibility profile) context, clears it and presents that one frame. When the frame is presented and
// finished it writes one byte to descriptor 3 (the benchmark's pipe), then ends.

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <unistd.h>

int main(int, char**)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
    {
        return 1;
    }
    // The size of the test game's window.
    SDL_Window* window = SDL_CreateWindow("first frame", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 800,
                                          600, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (window == nullptr)
    {
        return 1;
    }
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr)
    {
        return 1;
    }
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    glFinish();
    const char presented = 'f';
    bool told = ::write(3, &presented, 1) == 1;
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return told ? 0 : 1;
}
