/*
 * Stands in for a real renderer: each render-system call is turned into one text line by record_,
 * and where later calls depend on the result, a small in-memory model of buffers and images is
 * updated too. Creation hands out increasing handles or ids, locking returns pointers into plain
 * byte vectors, and the lock flags make a second lock without an unlock fail. Most operations that
 * can fail first consult a public counter through take_, and the outcome is written into the same
 * trace line. Images keep a raw pointer back to the system for their own lines and for the live
 * count, so the system must outlive them.
 */
#include "Support/RecordingRenderSystem.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Ostrel::Tests
{
namespace
{
// Bytes per pixel of the uncompressed formats, block bytes (negative) of the compressed ones, 0 for none.
int formatBytes(PixelFormat format)
{
    // Switching on the raw number lets values without a case here fall through to 0, which
    // makeImage_ and supportTextureFormat both read as an unsupported format.
    switch (static_cast<uint32_t>(format))
    {
    case 1:  // L8
    case 3:  // A8
    case 4:  // A4L4
    case 31: // R3G3B2
        return 1;
    case 5: // A8L8
    case 6: // R5G6B5
    case 7: // B5G6R5
    case 8: // A4R4G4B4
    case 9: // A1R5G5B5
        return 2;
    case 10: // R8G8B8
    case 11: // B8G8R8
        return 3;
    case 12: // A8R8G8B8
    case 13: // A8B8G8R8
    case 14: // B8G8R8A8
    case 26: // X8R8G8B8
    case 27: // X8B8G8R8
    case 28: // R8G8B8A8
        return 4;
    // The sign tells setup which layout to use: -8 means 8 bytes for each 4 x 4 block, not for
    // each pixel.
    case 17: // DXT1
        return -8;
    case 18:
    case 19:
    case 20:
    case 21:
        return -16;
    default:
        return 0;
    }
}

// Keeps booleans in trace lines to a single character, so they compare the same way wherever they
// appear.
const char* flag(bool value)
{
    return value ? "1" : "0";
}
} // namespace

// Values are printed with %g, which keeps six significant digits, so matrices that differ only
// beyond that give the same text. The order is that of the m array, separated by commas without
// spaces, which keeps a matrix one word in a trace line.
std::string traceMatrix(const gx::mat4f& matrix)
{
    if (matrix == gx::mat4f::identity())
    {
        return "I";
    }
    std::string text;
    char value[32];
    for (int i = 0; i != 16; ++i)
    {
        // Only the first value goes without a leading comma, so the text has 15 commas and none at
        // the end.
        std::snprintf(value, sizeof(value), i == 0 ? "%g" : ",%g", static_cast<double>(matrix.m[i]));
        text += value;
    }
    return text;
}

// Must run before any other use of the image, since lock, unlock and _destroy go through m_system.
// It expects a format for which formatBytes is not 0; makeImage_ checks that beforehand. The kind
// pointer is stored, not copied, so it must outlive the image, as the string literals passed by
// the create methods do.
void RecordingImage::setup(RecordingRenderSystem* system, uint32_t id, uint32_t width, uint32_t height,
                           uint32_t channels, PixelFormat format, const char* kind)
{
    m_system = system;
    m_id = id;
    m_width = width;
    m_height = height;
    m_channels = channels;
    m_format = format;
    m_kind = kind;
    int bytes = formatBytes(format);
    if (bytes < 0)
    {
        m_blockBytes = static_cast<uint32_t>(-bytes);
        // Partial blocks count as whole ones: a width of 5 with 8-byte blocks gives (5 + 3) / 4 =
        // 2 blocks, so 16 bytes plus 16 of padding make a pitch of 32. A height of 5 likewise
        // gives 2 rows.
        m_pitch = static_cast<int>((width + 3) / 4 * m_blockBytes + RowPadding);
        m_rows = (height + 3) / 4;
    }
    else
    {
        // Zero block bytes is how lock later recognises an uncompressed image.
        m_blockBytes = 0;
        // The padding makes the pitch differ from the pixel width in bytes, so a writer that
        // ignores the pitch lands in the wrong place. Four pixels of 4 bytes give 16 + 16 = 32.
        m_pitch = static_cast<int>(width * static_cast<uint32_t>(bytes) + RowPadding);
        m_rows = height;
    }
    m_bytes.assign(static_cast<size_t>(m_pitch) * m_rows, Marker);
}

// Returns a pointer to the first pixel or block of the rectangle, with the pitch needed to step
// from row to row. The right and bottom edges are exclusive, so they may equal the image size, but
// an empty rectangle is refused. On failure the pitch is left unwritten and the lock state
// unchanged. The pointer leads straight into m_bytes, so writes take effect at once; readOnly is
// only recorded.
void* RecordingImage::lock(int* pitch, const Rect& rect, bool readOnly)
{
    // The failure counter is tested first, so a lock that would be refused anyway still uses up
    // one planned failure.
    if (RecordingRenderSystem::take_(m_system->failLockImage) || m_locked || pitch == nullptr ||
        rect.left >= rect.right || rect.top >= rect.bottom || rect.right > m_width || rect.bottom > m_height)
    {
        m_system->record_("image #%u lock %u %u %u %u %s failed", m_id, rect.left, rect.top, rect.right,
                          rect.bottom, flag(readOnly));
        return nullptr;
    }
    m_system->record_("image #%u lock %u %u %u %u %s", m_id, rect.left, rect.top, rect.right, rect.bottom,
                      flag(readOnly));
    m_locked = true;
    *pitch = m_pitch;
    size_t offset = 0;
    if (m_blockBytes != 0)
    {
        // Pixel coordinates become block coordinates by dividing by 4. With 8-byte blocks and a
        // width of 16 the pitch is 4 * 8 + 16 = 48, so left 8, top 4 gives 1 * 48 + 2 * 8 = 64. An
        // edge inside a block rounds down to that block's start.
        offset =
            static_cast<size_t>(rect.top / 4) * m_pitch + static_cast<size_t>(rect.left / 4) * m_blockBytes;
    }
    else
    {
        // For 4-byte pixels and a width of 10 the pitch is 56, so left 2, top 3 gives 3 * 56 + 2 *
        // 4 = 176.
        offset = static_cast<size_t>(rect.top) * m_pitch +
                 static_cast<size_t>(rect.left) * static_cast<size_t>(formatBytes(m_format));
    }
    return m_bytes.data() + offset;
}

// Clears the lock whether or not one was held; an unmatched unlock can be told only from the
// trace.
void RecordingImage::unlock()
{
    m_system->record_("image #%u unlock", m_id);
    m_locked = false;
}

// Balances the increment in makeImage_, so liveImages shows whether the engine has let go of its
// images. The release line lands in the trace at the moment it happens, which lets a test check
// its order against other calls.
bool RecordingImage::_destroy()
{
    m_system->record_("image #%u released", m_id);
    --m_system->m_liveImages;
    return true;
}

RecordingRenderSystem::RecordingRenderSystem() = default;
RecordingRenderSystem::~RecordingRenderSystem() = default;

std::string RecordingRenderSystem::trace() const
{
    std::string text;
    for (const std::string& line : m_calls)
    {
        text += line;
        text += '\n';
    }
    return text;
}

// Adds a test's own line among the recorded calls. The text is taken as it is, so percent signs
// have no special meaning and the length limit of record_ does not apply.
void RecordingRenderSystem::note(const std::string& line)
{
    if (m_recording)
    {
        m_calls.push_back(line);
    }
}

// Formats one line and appends it. While recording is off nothing is kept, but callers still do
// their other work, so handles, locks and failure counters advance just the same.
void RecordingRenderSystem::record_(const char* format, ...)
{
    if (!m_recording)
    {
        return;
    }
    // Room for 511 characters and the terminator; vsnprintf cuts longer lines to fit.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    m_calls.emplace_back(line);
}

// Answers whether the current operation should fail and uses up one failure. A counter of 2 fails
// two calls and then rests at 0; a negative one is not changed, so it fails until the test resets
// it.
bool RecordingRenderSystem::take_(int& counter)
{
    if (counter == 0)
    {
        return false;
    }
    if (counter > 0)
    {
        --counter;
    }
    return true;
}

// The line is written before the listener is told, so whatever the listener releases in response
// appears below it in the trace. Buffers and images here keep their contents.
void RecordingRenderSystem::loseDevice()
{
    record_("-- device lost");
    if (m_listener != nullptr)
    {
        m_listener->onRenderSystemDeviceLost();
    }
}

bool RecordingRenderSystem::restoreDevice()
{
    record_("-- device restored");
    // Without a listener the answer is false, the same as when the listener reports failure.
    return m_listener != nullptr && m_listener->onRenderSystemDeviceRestored();
}

// The pointer stays valid while other buffers are created or released, because map elements do not
// move; it ends with the release of this handle. No lock is needed to look at the memory.
std::vector<uint8_t>* RecordingRenderSystem::vertexBufferMemory(uint32_t handle)
{
    auto it = m_vertexBuffers.find(handle);
    return it == m_vertexBuffers.end() ? nullptr : &it->second.memory;
}

std::vector<uint8_t>* RecordingRenderSystem::indexBufferMemory(uint32_t handle)
{
    auto it = m_indexBuffers.find(handle);
    return it == m_indexBuffers.end() ? nullptr : &it->second.memory;
}

bool RecordingRenderSystem::anyBufferLocked() const
{
    // Looping over the addresses avoids copying the two maps. Image locks are not covered; those
    // are asked of each image through locked().
    for (const auto* buffers : {&m_vertexBuffers, &m_indexBuffers})
    {
        for (const auto& [handle, buffer] : *buffers)
        {
            if (buffer.locked)
            {
                return true;
            }
        }
    }
    return false;
}

bool RecordingRenderSystem::initialize()
{
    record_("initialize");
    return true;
}

// Only records: buffers, images and the listener all stay as they were.
void RecordingRenderSystem::finalize()
{
    record_("finalize");
}

void RecordingRenderSystem::setRenderSystemListener(RenderSystemListener* listener)
{
    record_("setRenderSystemListener %s", listener != nullptr ? "set" : "none");
    // The pointer is kept without ownership and replaces the previous one, so the listener must
    // remain alive until it is replaced or cleared with null, if the device is to be lost or
    // restored meanwhile.
    m_listener = listener;
}

bool RecordingRenderSystem::createRenderWindow(const Resolution& resolution, int bits, bool fullscreen, HWND,
                                               bool waitForVSync, int fsaaType, int fsaaQuality)
{
    // Taken before recording so the one line can carry both the arguments and the outcome. The
    // window handle is left out of the line, as its value would differ between runs.
    bool fail = take_(failCreateWindow);
    record_("createRenderWindow %ux%u %d %s %s %d %d%s", resolution.getWidth(), resolution.getHeight(), bits,
            flag(fullscreen), flag(waitForVSync), fsaaType, fsaaQuality, fail ? " failed" : "");
    return !fail;
}

// The one projection helper here that computes a real matrix; the others give the identity. The
// translation sits in elements 12 to 14, so x, y and z are each scaled and then shifted.
void RecordingRenderSystem::makeProjectionOrthogonal(gx::mat4f& out, const Viewport& viewport, float zNear,
                                                     float zFar)
{
    record_("makeProjectionOrthogonal %g %g %g %g %g %g", double(viewport.begin.x), double(viewport.begin.y),
            double(viewport.end.x), double(viewport.end.y), double(zNear), double(zFar));
    out = gx::mat4f::identity();
    float width = viewport.getWidth();
    float height = viewport.getHeight();
    // An empty viewport or depth range would divide by zero below, so the identity is kept for it.
    if (width != 0.f && height != 0.f && zFar != zNear)
    {
        // For a viewport from (0, 0) to (800, 600) with depth 0 to 1, m[0] is 0.0025 and m[12] is
        // -1, so x = 0 maps to -1 and x = 800 to 1. m[5] is negative and m[13] is 1, so y = 0 maps
        // to 1 and y = 600 to -1, turning the downward axis up. Depth maps zNear to 0 and zFar to
        // 1.
        out.m[0] = 2.f / width;
        out.m[5] = -2.f / height;
        out.m[10] = 1.f / (zFar - zNear);
        out.m[12] = -(viewport.begin.x + viewport.end.x) / width;
        out.m[13] = (viewport.begin.y + viewport.end.y) / height;
        out.m[14] = zNear / (zNear - zFar);
    }
}

void RecordingRenderSystem::makeProjectionFrustum(gx::mat4f& out, const Viewport& viewport, float zNear,
                                                  float zFar)
{
    record_("makeProjectionFrustum %g %g %g %g %g %g", double(viewport.begin.x), double(viewport.begin.y),
            double(viewport.end.x), double(viewport.end.y), double(zNear), double(zFar));
    // The arguments are found only in the trace; a matrix passed on from here shows as "I" when it
    // is set.
    out = gx::mat4f::identity();
}

void RecordingRenderSystem::makeProjectionPerspective(gx::mat4f& out, float fovY, float aspect, float zNear,
                                                      float zFar)
{
    record_("makeProjectionPerspective %g %g %g %g", double(fovY), double(aspect), double(zNear),
            double(zFar));
    out = gx::mat4f::identity();
}

void RecordingRenderSystem::makeViewMatrixFromViewport(gx::mat4f& out, const Viewport& viewport)
{
    record_("makeViewMatrixFromViewport %g %g %g %g", double(viewport.begin.x), double(viewport.begin.y),
            double(viewport.end.x), double(viewport.end.y));
    out = gx::mat4f::identity();
}

void RecordingRenderSystem::makeViewMatrixLookAt(gx::mat4f& out, const gx::vec3f& eye, const gx::vec3f& at,
                                                 const gx::vec3f& up)
{
    record_("makeViewMatrixLookAt %g %g %g %g %g %g %g %g %g", double(eye.x), double(eye.y), double(eye.z),
            double(at.x), double(at.y), double(at.z), double(up.x), double(up.y), double(up.z));
    out = gx::mat4f::identity();
}

// Records the request without writing to the image, whose bytes keep their earlier contents.
void RecordingRenderSystem::screenshot(const RenderImagePtr& image, const gx::vec4f* rect)
{
    // The downcast is unchecked, so images given to this system must be ones it created. A null
    // image is recorded as #0, which cannot be confused with a real one because ids start at 1.
    auto* recording = static_cast<RecordingImage*>(image.get());
    if (rect != nullptr)
    {
        record_("screenshot #%u %g %g %g %g", recording != nullptr ? recording->id() : 0u, double(rect->x),
                double(rect->y), double(rect->z), double(rect->w));
    }
    else
    {
        record_("screenshot #%u", recording != nullptr ? recording->id() : 0u);
    }
}

void RecordingRenderSystem::setProjectionMatrix(const gx::mat4f& matrix)
{
    record_("setProjectionMatrix %s", traceMatrix(matrix).c_str());
}

void RecordingRenderSystem::setModelViewMatrix(const gx::mat4f& matrix)
{
    record_("setModelViewMatrix %s", traceMatrix(matrix).c_str());
}

void RecordingRenderSystem::setWorldMatrix(const gx::mat4f& matrix)
{
    record_("setWorldMatrix %s", traceMatrix(matrix).c_str());
}

void RecordingRenderSystem::setTextureMatrix(uint32_t stage, const gx::mat4f* matrix)
{
    // The temporary string lives until the end of the whole statement, so its c_str() is still
    // valid while record_ formats it. A null matrix is written as "-", distinct from the "I" of an
    // identity matrix.
    record_("setTextureMatrix %u %s", stage, matrix != nullptr ? traceMatrix(*matrix).c_str() : "-");
}

// Returns 0 on failure, which is why handles start at 1. A failed creation uses up no handle, so
// the numbers of later buffers in a trace do not shift.
uint32_t RecordingRenderSystem::createVertexBuffer(uint32_t vertexCount, uint32_t vertexSize, bool dynamic)
{
    if (take_(failCreateVertexBuffer))
    {
        record_("createVertexBuffer %u %u %s failed", vertexCount, vertexSize, flag(dynamic));
        return 0;
    }
    uint32_t handle = ++m_vertexHandles;
    // Buffers start zeroed, unlike images with their marker bytes. Widening before the
    // multiplication keeps the product from being cut to 32 bits; 4 vertices of 24 bytes give 96.
    m_vertexBuffers[handle].memory.assign(static_cast<size_t>(vertexCount) * vertexSize, 0);
    record_("createVertexBuffer %u %u %s = %u", vertexCount, vertexSize, flag(dynamic), handle);
    return handle;
}

void RecordingRenderSystem::releaseVertexBuffer(uint32_t handle)
{
    record_("releaseVertexBuffer %u", handle);
    // An unknown handle, 0 included, is recorded and otherwise ignored. A known one loses its
    // memory even if locked, so pointers from an earlier lock are no longer usable.
    m_vertexBuffers.erase(handle);
}

// Shared by vertex and index buffers; the caller chooses the map, the name in the trace and the
// failure counter. Offset and size are in bytes, and the flags are recorded but change nothing.
void* RecordingRenderSystem::lockBuffer_(std::map<uint32_t, Buffer>& buffers, const char* name, int& fail,
                                         uint32_t handle, uint32_t offset, uint32_t size, uint32_t flags)
{
    auto it = buffers.find(handle);
    // The order matters: the counter is used up even for an otherwise bad request, and the
    // iterator is read only once it is known to point at a buffer. The sum is done in 64 bits
    // because an offset of 0xfffffff0 plus a size of 0x20 would wrap to 0x10 in 32 bits and pass
    // the range test.
    bool bad = take_(fail) || it == buffers.end() || it->second.locked ||
               static_cast<uint64_t>(offset) + size > it->second.memory.size();
    record_("%s %u %u %u 0x%x%s", name, handle, offset, size, flags, bad ? " failed" : "");
    if (bad)
    {
        return nullptr;
    }
    it->second.locked = true;
    return it->second.memory.data() + offset;
}

// Fails for an unknown handle, for a buffer that is not locked, or on request. The state is read
// into bad before the lock is cleared, since afterwards the two cases would look alike.
bool RecordingRenderSystem::unlockBuffer_(std::map<uint32_t, Buffer>& buffers, const char* name, int& fail,
                                          uint32_t handle)
{
    auto it = buffers.find(handle);
    bool bad = it == buffers.end() || !it->second.locked;
    if (it != buffers.end())
    {
        // Cleared even when a failure is about to be reported, so a failed unlock does not block
        // the next lock or show up in anyBufferLocked.
        it->second.locked = false;
    }
    // take_ stands on the left so that it runs every time; the other way round, an already bad
    // unlock would skip it and leave the counter for a later call.
    bad = take_(fail) || bad;
    record_("%s %u%s", name, handle, bad ? " failed" : "");
    return !bad;
}

void* RecordingRenderSystem::lockVertexBuffer(uint32_t handle, uint32_t offset, uint32_t size, uint32_t flags)
{
    return lockBuffer_(m_vertexBuffers, "lockVertexBuffer", failLockVertexBuffer, handle, offset, size,
                       flags);
}

bool RecordingRenderSystem::unlockVertexBuffer(uint32_t handle)
{
    return unlockBuffer_(m_vertexBuffers, "unlockVertexBuffer", failUnlockVertexBuffer, handle);
}

void RecordingRenderSystem::setVertexBuffer(uint32_t handle)
{
    record_("setVertexBuffer %u", handle);
}

// Index handles are counted apart from vertex handles, so the same number can name one buffer of
// each kind.
uint32_t RecordingRenderSystem::createIndexBuffer(uint32_t indexCount, bool dynamic)
{
    if (take_(failCreateIndexBuffer))
    {
        record_("createIndexBuffer %u %s failed", indexCount, flag(dynamic));
        return 0;
    }
    uint32_t handle = ++m_indexHandles;
    // Indices are 16 bits wide: 6 of them take 12 bytes, and lock offsets and sizes must be given
    // in bytes accordingly.
    m_indexBuffers[handle].memory.assign(static_cast<size_t>(indexCount) * 2, 0);
    record_("createIndexBuffer %u %s = %u", indexCount, flag(dynamic), handle);
    return handle;
}

void RecordingRenderSystem::releaseIndexBuffer(uint32_t handle)
{
    record_("releaseIndexBuffer %u", handle);
    m_indexBuffers.erase(handle);
}

void* RecordingRenderSystem::lockIndexBuffer(uint32_t handle, uint32_t offset, uint32_t size, uint32_t flags)
{
    return lockBuffer_(m_indexBuffers, "lockIndexBuffer", failLockIndexBuffer, handle, offset, size, flags);
}

bool RecordingRenderSystem::unlockIndexBuffer(uint32_t handle)
{
    return unlockBuffer_(m_indexBuffers, "unlockIndexBuffer", failUnlockIndexBuffer, handle);
}

void RecordingRenderSystem::setIndexBuffer(uint32_t handle)
{
    record_("setIndexBuffer %u", handle);
}

void RecordingRenderSystem::setVertexDeclaration(uint32_t vertexSize, uint32_t declaration)
{
    record_("setVertexDeclaration %u 0x%x", vertexSize, declaration);
}

// Always answers null, so callers take their path for a missing shader. The code itself is not
// looked at; only its size is recorded.
RenderFragmentShaderInterface* RecordingRenderSystem::createFragmentShader(const void*, size_t size)
{
    record_("createFragmentShader %zu", size);
    return nullptr;
}

void RecordingRenderSystem::setFragmentShader(RenderFragmentShaderInterface* shader)
{
    record_("setFragmentShader %s", shader != nullptr ? "set" : "none");
}

// The ranges are written down as given, without comparing them with the buffers, so a wrong count
// shows up only when the trace is compared. The primitive type appears as its number.
void RecordingRenderSystem::drawIndexedPrimitive(EPrimitiveType type, int32_t baseVertexIndex,
                                                 uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                                                 uint32_t indexCount)
{
    record_("drawIndexedPrimitive %u %d %u %u %u %u", static_cast<uint32_t>(type), baseVertexIndex, minIndex,
            vertexCount, startIndex, indexCount);
}

void RecordingRenderSystem::setTexture(uint32_t stage, const RenderImagePtr& image)
{
    auto* recording = static_cast<RecordingImage*>(image.get());
    if (recording != nullptr)
    {
        record_("setTexture %u #%u", stage, recording->id());
    }
    else
    {
        // Unbinding a stage is written as "-", so it stands apart from any image id.
        record_("setTexture %u -", stage);
    }
}

void RecordingRenderSystem::setTextureAddressing(uint32_t stage, ETextureAddressMode modeU,
                                                 ETextureAddressMode modeV)
{
    record_("setTextureAddressing %u %u %u", stage, static_cast<uint32_t>(modeU),
            static_cast<uint32_t>(modeV));
}

void RecordingRenderSystem::setTextureFactor(uint32_t colour)
{
    // Padding to eight digits keeps the leading zeros, so 0x00ff0000 remains readable byte by
    // byte.
    record_("setTextureFactor 0x%08x", colour);
}

void RecordingRenderSystem::setSrcBlendFactor(EBlendFactor factor)
{
    record_("setSrcBlendFactor %u", static_cast<uint32_t>(factor));
}

void RecordingRenderSystem::setDstBlendFactor(EBlendFactor factor)
{
    record_("setDstBlendFactor %u", static_cast<uint32_t>(factor));
}

void RecordingRenderSystem::setCullMode(ECullMode mode)
{
    record_("setCullMode %u", static_cast<uint32_t>(mode));
}

void RecordingRenderSystem::setDepthBufferTestEnable(bool enable)
{
    record_("setDepthBufferTestEnable %s", flag(enable));
}

void RecordingRenderSystem::setDepthBufferWriteEnable(bool enable)
{
    record_("setDepthBufferWriteEnable %s", flag(enable));
}

void RecordingRenderSystem::setDepthBufferCmpFunc(ECompareFunction function)
{
    record_("setDepthBufferCmpFunc %u", static_cast<uint32_t>(function));
}

void RecordingRenderSystem::setFillMode(EFillMode mode)
{
    record_("setFillMode %u", static_cast<uint32_t>(mode));
}

void RecordingRenderSystem::setColorBufferWriteEnable(bool r, bool g, bool b, bool a)
{
    record_("setColorBufferWriteEnable %s %s %s %s", flag(r), flag(g), flag(b), flag(a));
}

void RecordingRenderSystem::setShadeType(EShadeType type)
{
    record_("setShadeType %u", static_cast<uint32_t>(type));
}

void RecordingRenderSystem::setAlphaTestEnable(bool enable)
{
    record_("setAlphaTestEnable %s", flag(enable));
}

void RecordingRenderSystem::setAlphaBlendEnable(bool enable)
{
    record_("setAlphaBlendEnable %s", flag(enable));
}

void RecordingRenderSystem::setAlphaCmpFunc(ECompareFunction function, uint8_t reference)
{
    record_("setAlphaCmpFunc %u %u", static_cast<uint32_t>(function), static_cast<uint32_t>(reference));
}

void RecordingRenderSystem::setLightingEnable(bool enable)
{
    record_("setLightingEnable %s", flag(enable));
}

void RecordingRenderSystem::setTextureStageColorOp(uint32_t stage, ETextureOp operation,
                                                   ETextureArgument argument1, ETextureArgument argument2)
{
    record_("setTextureStageColorOp %u %u %u %u", stage, static_cast<uint32_t>(operation),
            static_cast<uint32_t>(argument1), static_cast<uint32_t>(argument2));
}

void RecordingRenderSystem::setTextureStageAlphaOp(uint32_t stage, ETextureOp operation,
                                                   ETextureArgument argument1, ETextureArgument argument2)
{
    record_("setTextureStageAlphaOp %u %u %u %u", stage, static_cast<uint32_t>(operation),
            static_cast<uint32_t>(argument1), static_cast<uint32_t>(argument2));
}

void RecordingRenderSystem::setTextureStageTexCoordIndex(uint32_t stage, uint32_t index)
{
    record_("setTextureStageTexCoordIndex %u %u", stage, index);
}

void RecordingRenderSystem::setTextureStageFilter(uint32_t stage, ETextureFilterType filterType,
                                                  ETextureFilter filter)
{
    record_("setTextureStageFilter %u %u %u", stage, static_cast<uint32_t>(filterType),
            static_cast<uint32_t>(filter));
}

// Common path of the three create methods, which differ only in kind: it names the call in the
// trace and can be read back from the image. Returns null on failure, without using up an id or
// touching the live count.
RenderImagePtr RecordingRenderSystem::makeImage_(const char* kind, uint32_t width, uint32_t height,
                                                 uint32_t channels, PixelFormat format)
{
    PixelFormat chosen = format;
    uint32_t hwChannels = channels;
    // Only the default format is resolved from the channel count; an explicit format is used as
    // given, with the channels as passed. With 3 channels and support24Bit off, the image gets
    // PF_X8R8G8B8 and reports 4 channels.
    if (format == PF_DEFAULT)
    {
        switch (channels)
        {
        case 1:
            chosen = PF_A8;
            break;
        case 3:
            chosen = support24Bit ? PF_R8G8B8 : PF_X8R8G8B8;
            hwChannels = support24Bit ? 3 : 4;
            break;
        case 4:
            chosen = PF_A8R8G8B8;
            break;
        default:
            chosen = PF_UNKNOWN;
            break;
        }
    }
    // The size and format tests protect setup, which relies on a usable byte count. As with locks,
    // the failure counter is consulted first.
    if (take_(failCreateImage) || width == 0 || height == 0 || width > MaxImageSize ||
        height > MaxImageSize || formatBytes(chosen) == 0)
    {
        // Both outcomes record the requested channels and format rather than the chosen ones, so
        // the trace does not change with support24Bit.
        record_("%s %ux%u %u %u failed", kind, width, height, channels, static_cast<uint32_t>(format));
        return nullptr;
    }
    auto* image = static_cast<RecordingImage*>(m_imageFactory.createObject());
    // setup comes before the success line because that line reads the id from the image.
    image->setup(this, ++m_imageIds, width, height, hwChannels, chosen, kind);
    ++m_liveImages;
    record_("%s %ux%u %u %u = #%u", kind, width, height, channels, static_cast<uint32_t>(format),
            image->id());
    return RenderImagePtr(image);
}

RenderImagePtr RecordingRenderSystem::createImage(uint32_t width, uint32_t height, uint32_t channels,
                                                  PixelFormat format)
{
    return makeImage_("createImage", width, height, channels, format);
}

RenderImagePtr RecordingRenderSystem::createDynamicImage(uint32_t width, uint32_t height, uint32_t channels,
                                                         PixelFormat format)
{
    return makeImage_("createDynamicImage", width, height, channels, format);
}

RenderImagePtr RecordingRenderSystem::createRenderTargetImage(uint32_t width, uint32_t height,
                                                              uint32_t channels, PixelFormat format)
{
    return makeImage_("createRenderTargetImage", width, height, channels, format);
}

bool RecordingRenderSystem::beginScene()
{
    // The answer stays in force until the test changes it, unlike the failure counters, which run
    // down.
    record_("beginScene%s", beginSceneAnswer ? "" : " failed");
    return beginSceneAnswer;
}

void RecordingRenderSystem::endScene()
{
    // Pairing with beginScene is not checked here; a stray call is seen only in the trace.
    record_("endScene");
}

void RecordingRenderSystem::swapBuffers()
{
    record_("swapBuffers");
}

void RecordingRenderSystem::clearFrameBuffer(uint32_t types, uint32_t colour, float depth, uint32_t stencil)
{
    record_("clearFrameBuffer %u 0x%08x %g %u", types, colour, double(depth), stencil);
}

void RecordingRenderSystem::setViewport(const Viewport& viewport)
{
    record_("setViewport %g %g %g %g", double(viewport.begin.x), double(viewport.begin.y),
            double(viewport.end.x), double(viewport.end.y));
}

void RecordingRenderSystem::changeWindowMode(const Resolution& resolution, bool fullscreen)
{
    record_("changeWindowMode %ux%u %s", resolution.getWidth(), resolution.getHeight(), flag(fullscreen));
}

// Always succeeds and has no failure switch. The target is not remembered, so the trace is the
// only record of which one is current.
bool RecordingRenderSystem::setRenderTarget(const RenderImagePtr& target, bool clear)
{
    auto* recording = static_cast<RecordingImage*>(target.get());
    if (recording != nullptr)
    {
        record_("setRenderTarget #%u %s", recording->id(), flag(clear));
    }
    else
    {
        record_("setRenderTarget - %s", flag(clear));
    }
    return true;
}

void RecordingRenderSystem::onWindowMovedOrResized()
{
    record_("onWindowMovedOrResized");
}

void RecordingRenderSystem::onWindowClose()
{
    record_("onWindowClose");
}

void RecordingRenderSystem::setVSync(bool vsync)
{
    record_("setVSync %s", flag(vsync));
}

void RecordingRenderSystem::clear(uint32_t colour)
{
    record_("clear 0x%08x", colour);
}

bool RecordingRenderSystem::supportTextureFormat(PixelFormat format)
{
    record_("supportTextureFormat %u", static_cast<uint32_t>(format));
    // Uses the same table as makeImage_, so a format accepted here is not refused there for its
    // format. support24Bit has no part in it, as it steers only the default choice.
    return formatBytes(format) != 0;
}

void RecordingRenderSystem::onWindowChangeFullscreenPrepare()
{
    record_("onWindowChangeFullscreenPrepare");
}
} // namespace Ostrel::Tests
