#pragma once

// The window of the windowing layer a benchmark's render system draws into.

#include "System/DX9RenderSystem/DX9RenderSystem.h"

namespace BenchRender
{
inline LRESULT CALLBACK defaultProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// A popup window of the given size, of a window class of its own; null when it could not be made.
inline HWND createLayerWindow(const wchar_t* className, int width, int height)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &defaultProcedure;
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, className, L"bench", WS_POPUP, 0, 0, width, height, nullptr, nullptr, nullptr,
                           nullptr);
}

} // namespace BenchRender
