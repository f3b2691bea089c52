// Cursors: the standard ones, cursor files (.cur, .ico, and the first frame of .ani), the current cursor
// and its show count, the cursor position, confinement and leave tracking.

#include "Shims/Win32/UserInternal.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

// The object behind a cursor handle. Standard cursors come from LoadCursorW, are shared and have
// no image; cursors from a file own both their SDL cursor and their surface until DestroyCursor
// frees them.
struct HICON__
{
    // Stays null when video can't be started or SDL can't create the cursor; the handle is still
    // valid and can be made current.
    SDL_Cursor* sdl = nullptr;
    // Kept after the SDL cursor is made from it, because cursorImage reads its pixels later.
    SDL_Surface* image = nullptr;
    int hotX = 0;
    int hotY = 0;
    // Set for cursors that the standard list hands out again and again; DestroyCursor reports
    // success for them but frees nothing.
    bool shared = false;
    int standardId = 0;
};

namespace
{
struct CursorState
{
    // Holds the live handles. Membership is what makes a handle valid, so a cursor must be added
    // on creation and erased before it is deleted.
    std::set<HCURSOR> cursors;
    std::vector<std::pair<int, HCURSOR>> standard;
    HCURSOR current = nullptr;
    // The cursor shows while this is zero or more. After two hiding calls it is -2, and two
    // showing calls are needed to bring the cursor back.
    int showCount = 0;
    bool clipped = false;
    // In screen coordinates with right and bottom exclusive; it has meaning only while clipped is
    // true.
    RECT clip = {0, 0, 0, 0};
};

CursorState& cursors()
{
    // Allocated once and not deleted, so no destructor runs at exit and late callers still find
    // the state intact.
    static CursorState* instance = new CursorState();
    return *instance;
}

// Looks the pointer up without dereferencing it, so a handle that was already destroyed can be
// tested too.
bool validCursor(HCURSOR cursor)
{
    return cursor != nullptr && cursors().cursors.count(cursor) != 0;
}

SDL_SystemCursor systemCursorFor(int id)
{
    switch (id)
    {
    case 32513:
        return SDL_SYSTEM_CURSOR_IBEAM;
    case 32514:
        return SDL_SYSTEM_CURSOR_WAIT;
    case 32515:
        return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case 32642:
        return SDL_SYSTEM_CURSOR_SIZENWSE;
    case 32643:
        return SDL_SYSTEM_CURSOR_SIZENESW;
    case 32644:
        return SDL_SYSTEM_CURSOR_SIZEWE;
    case 32645:
        return SDL_SYSTEM_CURSOR_SIZENS;
    case 32646:
        return SDL_SYSTEM_CURSOR_SIZEALL;
    case 32648:
        return SDL_SYSTEM_CURSOR_NO;
    case 32649:
        return SDL_SYSTEM_CURSOR_HAND;
    case 32650:
        return SDL_SYSTEM_CURSOR_WAITARROW;
    // Accepted ids without a case of their own, such as 32512, 32516 and 32651, get the arrow.
    default:
        return SDL_SYSTEM_CURSOR_ARROW;
    }
}

// Two id ranges with one gap: 32640 to 32651 is accepted except for 32647. Id 0, which LoadCursorW
// uses for string names, falls outside both.
bool standardCursorId(int id)
{
    return (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651 && id != 32647);
}

// Little-endian: the bytes 34 12 give 0x1234. Each char goes through uint8_t first, since a signed
// char of 0xFF would otherwise fill the upper bits. The caller must have checked that both bytes
// exist.
uint16_t read16(const std::string& data, size_t offset)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(data[offset]) |
                                 (static_cast<uint8_t>(data[offset + 1]) << 8));
}

uint32_t read32(const std::string& data, size_t offset)
{
    return static_cast<uint32_t>(read16(data, offset)) |
           (static_cast<uint32_t>(read16(data, offset + 2)) << 16);
}

// Decodes the device-independent bitmap of a cursor or icon image (colour bits followed by the AND mask)
// into a 32-bit ARGB surface. Null for a malformed or unsupported image.
SDL_Surface* decodeIconImage(const std::string& data, size_t offset, size_t size)
{
    // Comparing against data.size() - offset avoids a sum that could wrap. The 40 bytes cover
    // every header field read below.
    if (offset > data.size() || size > data.size() - offset || size < 40)
    {
        return nullptr;
    }
    uint32_t headerSize = read32(data, offset);
    int32_t width = static_cast<int32_t>(read32(data, offset + 4));
    int32_t doubledHeight = static_cast<int32_t>(read32(data, offset + 8));
    uint16_t bits = read16(data, offset + 14);
    uint32_t compression = read32(data, offset + 16);
    uint32_t paletteCount = read32(data, offset + 32);
    // Size limits keep the later arithmetic small, and only uncompressed images pass. A larger
    // header is accepted because the palette is located by headerSize, not by a fixed 40.
    if (headerSize < 40 || headerSize > size || width <= 0 || width > 256 || doubledHeight <= 0 ||
        doubledHeight > 512 || compression != 0 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
    {
        return nullptr;
    }
    // The stored height counts the colour rows and the mask rows together, so 64 means an image 32
    // rows high.
    int height = doubledHeight / 2;
    // Zero stands for a full palette, and a count too large for the depth is treated the same way:
    // 4 bits give 16 entries.
    if (bits <= 8 && (paletteCount == 0 || paletteCount > (1u << bits)))
    {
        paletteCount = 1u << bits;
    }
    if (bits > 8)
    {
        paletteCount = 0;
    }
    uint64_t paletteBytes = static_cast<uint64_t>(paletteCount) * 4;
    // Rows are padded to whole 4-byte units. A row of 32 pixels at 4 bits is 128 bits, so 16
    // bytes; a mask row 33 pixels wide needs two units, so 8 bytes.
    uint64_t colourStride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
    uint64_t maskStride = ((static_cast<uint64_t>(width) + 31) / 32) * 4;
    // Palette, colour rows and mask rows must all fit before any pixel is read; the loops below
    // rely on this and check no bounds. A 32 by 32 image at 4 bits with a 40-byte header needs 40
    // + 64 + 512 + 128 = 744 bytes.
    uint64_t needed = headerSize + paletteBytes + colourStride * height + maskStride * height;
    if (needed > size)
    {
        return nullptr;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr)
    {
        return nullptr;
    }
    size_t palette = offset + headerSize;
    size_t colour = palette + static_cast<size_t>(paletteBytes);
    size_t mask = colour + static_cast<size_t>(colourStride) * height;
    bool anyAlpha = false;
    for (int row = 0; row != height; ++row)
    {
        // Bitmaps run bottom-up.
        size_t colourRow = colour + static_cast<size_t>(colourStride) * (height - 1 - row);
        size_t maskRow = mask + static_cast<size_t>(maskStride) * (height - 1 - row);
        auto* out =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + row * surface->pitch);
        for (int x = 0; x != width; ++x)
        {
            uint32_t argb = 0;
            if (bits == 32)
            {
                // The bytes lie as blue, green, red, alpha, so a little-endian read already gives
                // ARGB. Whether any alpha is set is known only after the last row, which is why
                // the mask is left for a second pass.
                argb = read32(data, colourRow + x * 4);
                anyAlpha = anyAlpha || (argb >> 24) != 0;
            }
            else if (bits == 24)
            {
                size_t p = colourRow + x * 3;
                argb = 0xFF000000u | static_cast<uint32_t>(static_cast<uint8_t>(data[p])) |
                       (static_cast<uint32_t>(static_cast<uint8_t>(data[p + 1])) << 8) |
                       (static_cast<uint32_t>(static_cast<uint8_t>(data[p + 2])) << 16);
            }
            else
            {
                size_t bitOffset = static_cast<size_t>(x) * bits;
                uint8_t byte = static_cast<uint8_t>(data[colourRow + bitOffset / 8]);
                // The leftmost pixel sits in the highest bits. At 4 bits, pixel 2 starts at bit 8
                // and takes the upper half of byte 1 with a shift of 4; pixel 3 takes the lower
                // half with a shift of 0.
                unsigned index = (byte >> (8 - bits - bitOffset % 8)) & ((1u << bits) - 1);
                // A short palette may not cover every index the depth can express; those pixels
                // use entry 0 instead of reading past the palette.
                index = index < paletteCount ? index : 0;
                // The fourth byte of a palette entry is dropped and the pixel made opaque; the
                // mask decides transparency afterwards.
                argb = 0xFF000000u | (read32(data, palette + index * 4) & 0x00FFFFFFu);
            }
            uint8_t maskByte = static_cast<uint8_t>(data[maskRow + x / 8]);
            bool transparent = ((maskByte >> (7 - x % 8)) & 1) != 0;
            if (bits != 32 && transparent)
            {
                argb = 0;
            }
            out[x] = argb;
        }
    }
    if (bits == 32 && !anyAlpha)
    {
        // A 32-bit image without alpha takes its transparency from the mask.
        for (int row = 0; row != height; ++row)
        {
            size_t maskRow = mask + static_cast<size_t>(maskStride) * (height - 1 - row);
            auto* out =
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + row * surface->pitch);
            for (int x = 0; x != width; ++x)
            {
                bool transparent = ((static_cast<uint8_t>(data[maskRow + x / 8]) >> (7 - x % 8)) & 1) != 0;
                out[x] = transparent ? 0 : (out[x] | 0xFF000000u);
            }
        }
    }
    return surface;
}

// A cursor or icon directory (.cur or .ico) at `base`: the first image with its hot spot.
SDL_Surface* decodeIconDirectory(const std::string& data, size_t base, size_t end, int& hotX, int& hotY)
{
    // Room for the 6-byte header and one 16-byte entry is needed before any field is read.
    if (end < base || end - base < 6 + 16 || read16(data, base) != 0)
    {
        return nullptr;
    }
    uint16_t type = read16(data, base + 2);
    uint16_t count = read16(data, base + 4);
    // The whole table must fit, although only its first entry is used.
    if ((type != 1 && type != 2) || count == 0 || 6u + 16u * count > end - base)
    {
        return nullptr;
    }
    size_t entry = base + 6;
    // Only type 2 entries store a hot spot in these two fields. Type 1 entries use them for other
    // data, so their hot spot is the top left corner.
    hotX = type == 2 ? read16(data, entry + 4) : 0;
    hotY = type == 2 ? read16(data, entry + 6) : 0;
    uint32_t size = read32(data, entry + 8);
    uint32_t offset = read32(data, entry + 12);
    // Image offsets count from the start of the directory, not of the file, which matters for a
    // directory inside an animated cursor. The offset is tested first so that the subtraction for
    // the size can't wrap.
    if (offset > end - base || size > end - base - offset)
    {
        return nullptr;
    }
    return decodeIconImage(data, base + offset, size);
}

// The first frame ("icon" chunk) of an animated cursor (RIFF "ACON").
SDL_Surface* decodeAnimatedCursor(const std::string& data, int& hotX, int& hotY)
{
    // Skips "RIFF", the size and "ACON"; the caller has checked that these 12 bytes are there.
    size_t position = 12;
    // Ranges still to be scanned, as start and end offsets. Nested lists are put here instead of
    // recursing, so deep nesting in a file uses no call stack.
    std::vector<std::pair<size_t, size_t>> lists{{position, data.size()}};
    while (!lists.empty())
    {
        auto [at, end] = lists.back();
        lists.pop_back();
        while (at + 8 <= end)
        {
            std::string id = data.substr(at, 4);
            uint32_t size = read32(data, at + 4);
            size_t body = at + 8;
            // The loop condition guarantees body <= end, so the subtraction can't wrap. A chunk
            // that runs past its list rejects the whole file.
            if (size > end - body)
            {
                return nullptr;
            }
            if (id == "LIST" && size >= 4)
            {
                // The first 4 bytes of a list name its kind, so its chunks start after them. The
                // list is scanned once the current range is finished.
                lists.emplace_back(body + 4, body + size);
            }
            else if (id == "icon")
            {
                return decodeIconDirectory(data, body, body + size, hotX, hotY);
            }
            // Chunks start at even offsets: one of 5 bytes is followed by a padding byte, so the
            // step is 6 after its header.
            at = body + size + (size & 1);
        }
    }
    return nullptr;
}
} // namespace

namespace Win32UserDetail
{
// Brings SDL in line with the current cursor and the show count; callers change the state first
// and then call this. Before video is started it does nothing, but the state is kept for a later
// call.
void applyCursor()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
    {
        return;
    }
    CursorState& c = cursors();
    bool visible = c.current != nullptr && c.showCount >= 0;
    // Without an SDL cursor of its own, a visible cursor keeps whatever shape SDL already has.
    if (visible && c.current->sdl != nullptr)
    {
        SDL_SetCursor(c.current->sdl);
    }
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

// Copies the pixels and hot spot of a cursor loaded from a file. Standard cursors have no surface,
// so they give false and leave the output untouched.
bool cursorImage(HCURSOR cursor, CursorImage& out)
{
    if (!validCursor(cursor) || cursor->image == nullptr)
    {
        return false;
    }
    const SDL_Surface* image = cursor->image;
    out.width = image->w;
    out.height = image->h;
    out.hotX = cursor->hotX;
    out.hotY = cursor->hotY;
    out.pixels.resize(static_cast<size_t>(image->w) * static_cast<size_t>(image->h));
    for (int row = 0; row != image->h; ++row)
    {
        // Copied row by row because the surface's pitch may be wider than its pixels, while the
        // output has no gaps between rows.
        std::memcpy(out.pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(image->w),
                    static_cast<const uint8_t*>(image->pixels) + static_cast<size_t>(row) * image->pitch,
                    static_cast<size_t>(image->w) * 4);
    }
    return true;
}

// Ends leave tracking and lifts the confinement SDL holds for this window. The clip rectangle
// itself stays set.
void forgetWindowCursorState(HWND window)
{
    if (Window* w = findWindow(window, false))
    {
        w->trackLeave = false;
        w->mouseInside = false;
        if (w->sdl != nullptr)
        {
            SDL_SetWindowMouseRect(w->sdl, nullptr);
        }
    }
}
} // namespace Win32UserDetail

using namespace Win32UserDetail;

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name)
{
    // A name is either a small integer id or a string pointer. A string becomes id 0, which is not
    // a standard id, so named resources fail below.
    int id = IS_INTRESOURCE(name) ? static_cast<int>(reinterpret_cast<ULONG_PTR>(name)) : 0;
    if (instance != nullptr || !standardCursorId(id))
    {
        // Executables carry no cursor resources here.
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    CursorState& c = cursors();
    // Repeated requests for an id return the same handle, so handles can be compared and no second
    // cursor is made.
    for (auto& entry : c.standard)
    {
        if (entry.first == id)
        {
            return entry.second;
        }
    }
    auto* cursor = new HICON__();
    cursor->shared = true;
    cursor->standardId = id;
    if (ensureVideo())
    {
        // Video drivers without system cursors (offscreen) still give a usable handle.
        cursor->sdl = SDL_CreateSystemCursor(systemCursorFor(id));
    }
    c.standard.emplace_back(id, cursor);
    c.cursors.insert(cursor);
    return cursor;
}

HCURSOR LoadCursorFromFileW(LPCWSTR fileName)
{
    if (fileName == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string path = toUtf8(fileName);
    // Windows separators become slashes so that the path also works on other systems.
    std::replace(path.begin(), path.end(), '\\', '/');
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    int hotX = 0;
    int hotY = 0;
    SDL_Surface* image = nullptr;
    // The size test comes first because the animated decoder starts at byte 12. Files without both
    // marks are read as a plain directory.
    if (data.size() >= 12 && data.compare(0, 4, "RIFF") == 0 && data.compare(8, 4, "ACON") == 0)
    {
        image = decodeAnimatedCursor(data, hotX, hotY);
    }
    else
    {
        image = decodeIconDirectory(data, 0, data.size(), hotX, hotY);
    }
    if (image == nullptr)
    {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    auto* cursor = new HICON__();
    cursor->image = image;
    // The hot spot comes from the file and may lie outside the image, which SDL refuses. In an
    // image 32 pixels wide, 40 becomes 31.
    cursor->hotX = std::min(hotX, image->w - 1);
    cursor->hotY = std::min(hotY, image->h - 1);
    if (ensureVideo())
    {
        cursor->sdl = SDL_CreateColorCursor(image, cursor->hotX, cursor->hotY);
    }
    cursors().cursors.insert(cursor);
    return cursor;
}

BOOL DestroyCursor(HCURSOR cursor)
{
    if (!validCursor(cursor))
    {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return FALSE;
    }
    if (cursor->shared)
    {
        return TRUE;
    }
    CursorState& c = cursors();
    // The current cursor is dropped and hidden before it is freed, so neither SDL nor a later
    // applyCursor uses a deleted object.
    if (c.current == cursor)
    {
        c.current = nullptr;
        applyCursor();
    }
    // From here on the handle is invalid for every function that calls validCursor.
    c.cursors.erase(cursor);
    if (cursor->sdl != nullptr)
    {
        SDL_FreeCursor(cursor->sdl);
    }
    SDL_FreeSurface(cursor->image);
    delete cursor;
    return TRUE;
}

// Null is a valid argument and hides the cursor. A null result can mean no previous cursor or a
// bad handle; only the bad handle sets the last error here.
HCURSOR SetCursor(HCURSOR cursor)
{
    CursorState& c = cursors();
    if (cursor != nullptr && !validCursor(cursor))
    {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return nullptr;
    }
    HCURSOR previous = c.current;
    c.current = cursor;
    applyCursor();
    return previous;
}

HCURSOR GetCursor()
{
    return cursors().current;
}

// The new count is returned, not the visibility; with no current cursor nothing shows even at zero
// or above.
int ShowCursor(BOOL show)
{
    CursorState& c = cursors();
    c.showCount += show != FALSE ? 1 : -1;
    applyCursor();
    return c.showCount;
}

BOOL SetCursorPos(int x, int y)
{
    CursorState& c = cursors();
    if (c.clipped)
    {
        // Right and bottom are exclusive: with a clip from 100 to 200, 250 becomes 199. The inner
        // max keeps the upper bound from falling below the lower one for an empty rectangle, which
        // std::clamp doesn't allow.
        x = std::clamp<int>(x, c.clip.left, std::max<int>(c.clip.left, c.clip.right - 1));
        y = std::clamp<int>(y, c.clip.top, std::max<int>(c.clip.top, c.clip.bottom - 1));
    }
    // Recorded even without video, so GetCursorPos returns the position that was set.
    state().cursor = POINT{x, y};
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
    {
        SDL_WarpMouseGlobal(x, y);
    }
    return TRUE;
}

BOOL GetCursorPos(POINT* point)
{
    if (point == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *point = state().cursor;
    return TRUE;
}

BOOL ClipCursor(const RECT* rect)
{
    CursorState& c = cursors();
    UserState& s = state();
    if (rect == nullptr)
    {
        c.clipped = false;
        // Confinement may have been given to any window that was active at the time, so it is
        // lifted from all of them.
        for (auto& entry : s.windows)
        {
            if (entry.second->sdl != nullptr)
            {
                SDL_SetWindowMouseRect(entry.second->sdl, nullptr);
            }
        }
        return TRUE;
    }
    c.clip = *rect;
    c.clipped = true;
    // The recorded position is pulled inside at once, so GetCursorPos doesn't report a point
    // outside the new clip.
    s.cursor.x = std::clamp<int>(s.cursor.x, rect->left, std::max<int>(rect->left, rect->right - 1));
    s.cursor.y = std::clamp<int>(s.cursor.y, rect->top, std::max<int>(rect->top, rect->bottom - 1));
    if (Window* window = findWindow(s.active, false); window != nullptr && window->sdl != nullptr)
    {
        POINT origin = clientOrigin(*window);
        // SDL wants the area relative to the window: a left edge at 300 on screen with the client
        // area starting at 250 becomes 50. Reversed rectangles get size 0 instead of a negative
        // one.
        SDL_Rect area{rect->left - origin.x, rect->top - origin.y,
                      std::max(0, static_cast<int>(rect->right - rect->left)),
                      std::max(0, static_cast<int>(rect->bottom - rect->top))};
        SDL_SetWindowMouseRect(window->sdl, &area);
    }
    return TRUE;
}

BOOL GetClipCursor(RECT* rect)
{
    if (rect == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Without a clip the whole screen is reported, so the caller gets a usable rectangle in both
    // cases.
    CursorState& c = cursors();
    *rect = c.clipped ? c.clip : RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return TRUE;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track)
{
    if (track == nullptr || track->cbSize != sizeof(TRACKMOUSEEVENT))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Window* window = findWindow(track->hwndTrack);
    if (window == nullptr)
    {
        return FALSE;
    }
    // Cancelling disarms the leave report only when TME_LEAVE is given as well; otherwise it
    // succeeds and changes nothing.
    if ((track->dwFlags & TME_CANCEL) != 0)
    {
        if ((track->dwFlags & TME_LEAVE) != 0)
        {
            window->trackLeave = false;
        }
        return TRUE;
    }
    if ((track->dwFlags & TME_LEAVE) != 0)
    {
        POINT cursor = state().cursor;
        POINT origin = clientOrigin(*window);
        // Tests the recorded position against the client area in screen coordinates, right and
        // bottom exclusive.
        bool over = cursor.x >= origin.x && cursor.y >= origin.y &&
                    cursor.x < origin.x + window->clientWidth && cursor.y < origin.y + window->clientHeight;
        if (!over && !window->mouseInside)
        {
            // The mouse is not over the window: the leave is reported at once.
            postMessage(track->hwndTrack, WM_MOUSELEAVE, 0, 0);
        }
        else
        {
            // Armed if either the position or the window's own mouseInside flag says the mouse is
            // there, so a window the mouse has not yet left gets no early leave.
            window->trackLeave = true;
        }
    }
    return TRUE;
}

BOOL _TrackMouseEvent(LPTRACKMOUSEEVENT track)
{
    return TrackMouseEvent(track);
}
