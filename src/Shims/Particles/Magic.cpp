/*
 * Implements a C interface for playing particle emitters, in which integer handles stand for the
 * objects behind it. A caller opens a file from memory, picks a folder, searches it or loads an
 * emitter by name, and then drives that emitter through its handle; the emitter calls look the
 * handle up, check arguments and pass the work to EmitterInstance. One Library object owns the
 * files and emitters. An emitter shares its description with the file, so it keeps working after
 * the file is closed. Even a lookup writes to the shared cache and nothing takes a lock, so calls
 * must not overlap.
 */
#include "Shims/Particles/magic.h"
#include "Shims/Particles/EmitterInstance.h"
#include "Shims/Particles/ParticleFile.h"
#include "Shims/Particles/magic_testing.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>

using namespace Ostrel::Particles;

namespace
{
// A parsed file together with the folder that relative paths, searches and loads by name start
// from.
struct OpenFile
{
    ParticleFileData data;
    // Index into data.folders. 0 is the root, which readParticleFile adds before the other
    // folders, so it exists in a file that parsed.
    uint32_t currentFolder = 0;
};

// Every library object by handle. Handles count up and are never reused; a one-entry cache serves the
// per-particle calls of a flush.
struct Library
{
    std::unordered_map<HM_FILE, std::unique_ptr<OpenFile>> files;
    std::unordered_map<HM_EMITTER, std::unique_ptr<EmitterInstance>> emitters;
    // Both counters start at 1 because 0 is what the functions return when there is no object.
    int32_t nextFile = 1;
    int32_t nextEmitter = 1;
    // The two cache fields change together: while cachedHandle is not 0, cachedEmitter points at
    // the emitter the map holds under it. The object sits behind a unique_ptr, so a rehash of the
    // map does not move it.
    HM_EMITTER cachedHandle = 0;
    EmitterInstance* cachedEmitter = nullptr;
};

Library& library()
{
    // Built on the first call, so its construction does not depend on the order in which globals
    // are initialised.
    static Library instance;
    return instance;
}

OpenFile* findFile(HM_FILE handle)
{
    Library& lib = library();
    auto it = lib.files.find(handle);
    return it == lib.files.end() ? nullptr : it->second.get();
}

// Returns null for a handle that is unknown or already unloaded, which is how the entry points
// detect it. A miss leaves the cache as it was.
EmitterInstance* findEmitter(HM_EMITTER handle)
{
    Library& lib = library();
    // An empty cache also has handle 0, so 0 must go on to the map, where it is not found.
    if (handle != 0 && handle == lib.cachedHandle)
    {
        return lib.cachedEmitter;
    }
    auto it = lib.emitters.find(handle);
    if (it == lib.emitters.end())
    {
        return nullptr;
    }
    lib.cachedHandle = handle;
    lib.cachedEmitter = it->second.get();
    return lib.cachedEmitter;
}

HM_EMITTER addEmitter(std::unique_ptr<EmitterInstance> emitter)
{
    Library& lib = library();
    // Stops before the counter can overflow: the largest int32_t is not handed out, and from then
    // on adding fails with 0. The refused emitter is destroyed with its unique_ptr.
    if (lib.nextEmitter == std::numeric_limits<int32_t>::max())
    {
        return 0;
    }
    HM_EMITTER handle = lib.nextEmitter++;
    lib.emitters.emplace(handle, std::move(emitter));
    return handle;
}

// Needed before the per-type accessors of EmitterInstance, which index their vector without a
// bounds check. With 3 types the valid values are 0 to 2. -1 fails here, so callers that give it a
// meaning test for it first.
bool validType(const EmitterInstance* emitter, int type)
{
    return type >= 0 && type < emitter->typeCount();
}

// The entry the cursor of a search points at, from the cursor on: the next one that the mask admits.
const char* findFrom(OpenFile* file, MAGIC_FIND_DATA* data)
{
    // The search record belongs to the caller, so its folder is checked again before it serves as
    // an index.
    if (data->folder < 0 || size_t(data->folder) >= file->data.folders.size())
    {
        return nullptr;
    }
    const Folder& folder = file->data.folders[size_t(data->folder)];
    // The index stays on the entry that was found, and Magic_FindNext steps past it. With the
    // entries folder, emitter, emitter and a mask for emitters, the first call stops at 1, the
    // next at 2, and the third runs to 3 and ends the search.
    for (; data->index < folder.entries.size(); ++data->index)
    {
        const FolderEntry& entry = folder.entries[data->index];
        uint32_t kind = entry.emitter ? MAGIC_EMITTER : MAGIC_FOLDER;
        if ((data->mode & kind) == 0)
        {
            continue;
        }
        data->emitter = entry.emitter ? 1 : 0;
        // The name points into the strings of the open file, so it is good until that file is
        // closed.
        data->name = entry.emitter ? file->data.emitters[entry.index]->name.c_str()
                                   : file->data.folders[entry.index].name.c_str();
        return data->name;
    }
    // A null name marks the search as over; Magic_FindNext refuses to go on from it.
    data->name = nullptr;
    return nullptr;
}
} // namespace

extern "C"
{

    // Parses the whole buffer at once. The parser copies what it keeps, so the caller may free the
    // buffer afterwards. A file that does not parse uses up no handle, and the text in `error` is
    // dropped: the caller sees just 0.
    HM_FILE Magic_OpenFileInMemory(const char* buffer, size_t size)
    {
        if (buffer == nullptr)
        {
            return 0;
        }
        Library& lib = library();
        if (lib.nextFile == std::numeric_limits<int32_t>::max())
        {
            return 0;
        }
        auto file = std::make_unique<OpenFile>();
        std::string error;
        if (!readParticleFile(reinterpret_cast<const uint8_t*>(buffer), size, file->data, error))
        {
            return 0;
        }
        HM_FILE handle = lib.nextFile++;
        lib.files.emplace(handle, std::move(file));
        return handle;
    }

    // Names handed out from this file, of entries as well as of atlases, dangle afterwards.
    // Emitters loaded from it hold their own share of the description and live on.
    int Magic_CloseFile(HM_FILE file)
    {
        return library().files.erase(file) != 0 ? MAGIC_SUCCESS : MAGIC_ERROR;
    }

    // Walks the path part by part on a local index and stores it at the very end, so a path that
    // fails halfway leaves the current folder unchanged. For "//a/b/" the walk starts at the root,
    // enters a, then b, and stops, since nothing follows the last slash.
    int Magic_SetCurrentFolder(HM_FILE handle, const char* path)
    {
        OpenFile* file = findFile(handle);
        if (file == nullptr || path == nullptr)
        {
            return MAGIC_ERROR;
        }
        std::string text(path);
        uint32_t folder = file->currentFolder;
        size_t at = 0;
        // Two leading slashes mean the root; other paths start from the current folder. A single
        // leading slash gives an empty part, which is skipped, so "/a" is the same as "a".
        if (text.compare(0, 2, "//") == 0)
        {
            folder = 0;
            at = 2;
        }
        while (at < text.size())
        {
            size_t end = text.find('/', at);
            if (end == std::string::npos)
            {
                end = text.size();
            }
            std::string part = text.substr(at, end - at);
            // Steps over the slash. After a last part without one this is size + 1, which ends the
            // loop as well.
            at = end + 1;
            if (part.empty() || part == ".")
            {
                continue;
            }
            const Folder& current = file->data.folders[folder];
            if (part == "..")
            {
                // The root has no parent, so going up from it is an error and does not silently
                // stay there.
                if (current.parent < 0)
                {
                    return MAGIC_ERROR;
                }
                folder = uint32_t(current.parent);
                continue;
            }
            bool found = false;
            for (const FolderEntry& entry : current.entries)
            {
                if (!entry.emitter && file->data.folders[entry.index].name == part)
                {
                    folder = entry.index;
                    found = true;
                    break;
                }
            }
            if (!found)
            {
                return MAGIC_ERROR;
            }
        }
        file->currentFolder = folder;
        return MAGIC_SUCCESS;
    }

    // Starts a search by filling in the caller's record. The folder is noted there, so changing
    // the current folder later does not disturb a search that is under way.
    const char* Magic_FindFirst(HM_FILE handle, MAGIC_FIND_DATA* data, int mode)
    {
        OpenFile* file = findFile(handle);
        if (file == nullptr || data == nullptr)
        {
            return nullptr;
        }
        // Other bits are dropped. If neither kind is asked for, the search finds nothing.
        data->mode = uint32_t(mode) & (MAGIC_FOLDER | MAGIC_EMITTER);
        data->index = 0;
        data->emitter = 0;
        data->name = nullptr;
        data->file = handle;
        data->folder = int32_t(file->currentFolder);
        return findFrom(file, data);
    }

    const char* Magic_FindNext(HM_FILE handle, MAGIC_FIND_DATA* data)
    {
        OpenFile* file = findFile(handle);
        // Refuses a record that was started on another file, or one whose search has ended, so
        // further calls after the end keep returning null without moving the index.
        if (file == nullptr || data == nullptr || data->file != handle || data->name == nullptr)
        {
            return nullptr;
        }
        ++data->index;
        return findFrom(file, data);
    }

    int Magic_GetStaticAtlasCount(HM_FILE handle)
    {
        OpenFile* file = findFile(handle);
        return file == nullptr ? 0 : int(file->data.atlases.size());
    }

    int Magic_GetStaticAtlas(HM_FILE handle, int index, MAGIC_STATIC_ATLAS* atlas)
    {
        OpenFile* file = findFile(handle);
        if (file == nullptr || atlas == nullptr || index < 0 || size_t(index) >= file->data.atlases.size())
        {
            return MAGIC_ERROR;
        }
        const Atlas& source = file->data.atlases[size_t(index)];
        // Borrowed from the open file, like the names of a search; copy it if it must outlast the
        // file.
        atlas->file = source.file.c_str();
        atlas->width = int32_t(source.width);
        atlas->height = int32_t(source.height);
        atlas->frames = int32_t(source.frames.size());
        return MAGIC_SUCCESS;
    }

    // Compares exact names in the current folder and does not enter subfolders. The first emitter
    // with the name decides: if its values failed the checks at load time the result is 0, even
    // though a search still lists it.
    HM_EMITTER Magic_LoadEmitter(HM_FILE handle, const char* name)
    {
        OpenFile* file = findFile(handle);
        if (file == nullptr || name == nullptr)
        {
            return 0;
        }
        for (const FolderEntry& entry : file->data.folders[file->currentFolder].entries)
        {
            if (!entry.emitter)
            {
                continue;
            }
            const std::shared_ptr<const EmitterDesc>& desc = file->data.emitters[entry.index];
            if (desc->name == name)
            {
                if (!desc->valid)
                {
                    return 0;
                }
                return addEmitter(std::make_unique<EmitterInstance>(desc));
            }
        }
        return 0;
    }

    // The copy gets a handle of its own and must be unloaded separately. Its changing state is
    // separate from the source, while the constant description is shared by both.
    HM_EMITTER Magic_DuplicateEmitter(HM_EMITTER handle)
    {
        EmitterInstance* emitter = findEmitter(handle);
        if (emitter == nullptr)
        {
            return 0;
        }
        return addEmitter(std::make_unique<EmitterInstance>(*emitter));
    }

    int Magic_UnloadEmitter(HM_EMITTER handle)
    {
        Library& lib = library();
        // The cache must be emptied along with the map entry: findEmitter answers from it without
        // asking the map, so a leftover entry would hand out a destroyed emitter.
        if (lib.cachedHandle == handle)
        {
            lib.cachedHandle = 0;
            lib.cachedEmitter = nullptr;
        }
        return lib.emitters.erase(handle) != 0 ? MAGIC_SUCCESS : MAGIC_ERROR;
    }

    int Magic_GetEmitterPosition(HM_EMITTER handle, MAGIC_POSITION* position)
    {
        EmitterInstance* emitter = findEmitter(handle);
        if (emitter == nullptr || position == nullptr)
        {
            return MAGIC_ERROR;
        }
        *position = emitter->getPosition();
        return MAGIC_SUCCESS;
    }

    int Magic_SetEmitterPosition(HM_EMITTER handle, const MAGIC_POSITION* position)
    {
        EmitterInstance* emitter = findEmitter(handle);
        // NaN and infinity are turned away here, before they can become the emitter's position.
        if (emitter == nullptr || position == nullptr || !std::isfinite(position->x) ||
            !std::isfinite(position->y))
        {
            return MAGIC_ERROR;
        }
        emitter->setPosition(position->x, position->y);
        return MAGIC_SUCCESS;
    }

    int Magic_SetEmitterPositionMode(HM_EMITTER handle, bool move_particles)
    {
        EmitterInstance* emitter = findEmitter(handle);
        if (emitter == nullptr)
        {
            return MAGIC_ERROR;
        }
        emitter->setPositionMode(move_particles);
        return MAGIC_SUCCESS;
    }

    // Hands out the authored background rectangle and returns its scale. Both come from the
    // constant description, so later calls such as Magic_SetScale do not show in them.
    double Magic_GetBackgroundRect(HM_EMITTER handle, MAGIC_RECT* rect)
    {
        EmitterInstance* emitter = findEmitter(handle);
        if (emitter == nullptr || rect == nullptr)
        {
            return MAGIC_ERROR;
        }
        *rect = emitter->desc().background;
        return emitter->desc().backgroundScale;
    }

    int Magic_GetParticlesTypeCount(HM_EMITTER handle)
    {
        EmitterInstance* emitter = findEmitter(handle);
        return emitter == nullptr ? 0 : emitter->typeCount();
    }

    // A factor exists for the emission diagram alone. 0 is returned for a bad request, but it is
    // also a factor that can be set, so by itself it does not prove an error.
    float Magic_GetDiagramFactor(HM_EMITTER handle, int type, int diagram)
    {
        EmitterInstance* emitter = findEmitter(handle);
        if (emitter == nullptr || diagram != MAGIC_DIAGRAM_EMISSION || !validType(emitter, type))
        {
            return 0.f;
        }
        return emitter->getFactor(type);
    }

    int Magic_SetDiagramFactor(HM_EMITTER handle, int type, int diagram, float factor)
    {
        EmitterInstance* emitter = findEmitter(handle);
        if (emitter == nullptr || diagram != MAGIC_DIAGRAM_EMISSION || !validType(emitter, type) ||
            !std::isfinite(factor))
        {
            return MAGIC_ERROR;
        }
        emitter->setFactor(type, factor);
        return MAGIC_SUCCESS;
    }

    // Takes the diagram before the type, the reverse of the two factor functions. Both are int, so
    // swapped arguments still compile. Type -1 is let through because setAddition gives it a
    // meaning of its own.
    int Magic_SetDiagramAddition(HM_EMITTER handle, int diagram, int type, float addition)
    {
        EmitterInstance* emitter = findEmitter(handle);
        if (emitter == nullptr || diagram != MAGIC_DIAGRAM_DIRECTION ||
            (type != -1 && !validType(emitter, type)) || !std::isfinite(addition))
        {
            return MAGIC_ERROR;
        }
        emitter->setAddition(type, addition);
        return MAGIC_SUCCESS;
    }

    int Magic_GetInterval1(HM_EMITTER handle)
    {
        EmitterInstance* emitter = findEmitter(handle);
        return emitter == nullptr ? 0 : emitter->getInterval1();
    }

    int Magic_GetInterval2(HM_EMITTER handle)
    {
        EmitterInstance* emitter = findEmitter(handle);
        return emitter == nullptr ? 0 : emitter->getInterval2();
    }

    // An unknown handle and a position that setInterval1 refuses give the same error.
    int Magic_SetInterval1(HM_EMITTER handle, int position)
    {
        EmitterInstance* emitter = findEmitter(handle);
        return emitter != nullptr && emitter->setInterval1(position) ? MAGIC_SUCCESS : MAGIC_ERROR;
    }

    bool Magic_IsInterval1(HM_EMITTER handle)
    {
        EmitterInstance* emitter = findEmitter(handle);
        return emitter != nullptr && emitter->isInterval1();
    }

    // The two unnamed parameters are accepted and ignored.
    int Magic_EmitterToInterval1(HM_EMITTER handle, float, const char*)
    {
        EmitterInstance* emitter = findEmitter(handle);
        if (emitter == nullptr)
        {
            return MAGIC_ERROR;
        }
        emitter->toInterval1();
        return MAGIC_SUCCESS;
    }

    bool Magic_InInterval(HM_EMITTER handle)
    {
        EmitterInstance* emitter = findEmitter(handle);
        return emitter != nullptr && emitter->inInterval();
    }

    double Magic_GetUpdateTime(HM_EMITTER handle)
    {
        EmitterInstance* emitter = findEmitter(handle);
        return emitter == nullptr ? 0.0 : emitter->getUpdateTime();
    }

    // False for an unknown handle as well as for an emitter that has ended, so a loop that runs
    // while this is true stops in both cases.
    bool Magic_Update(HM_EMITTER handle, double time)
    {
        EmitterInstance* emitter = findEmitter(handle);
        return emitter != nullptr && emitter->update(time);
    }

    int Magic_Restart(HM_EMITTER handle)
    {
        EmitterInstance* emitter = findEmitter(handle);
        if (emitter == nullptr)
        {
            return MAGIC_ERROR;
        }
        emitter->restart();
        return MAGIC_SUCCESS;
    }

    int Magic_Stop(HM_EMITTER handle)
    {
        EmitterInstance* emitter = findEmitter(handle);
        if (emitter == nullptr)
        {
            return MAGIC_ERROR;
        }
        emitter->stop();
        return MAGIC_SUCCESS;
    }

    int Magic_SetLoopMode(HM_EMITTER handle, int mode)
    {
        EmitterInstance* emitter = findEmitter(handle);
        if (emitter == nullptr || (mode != MAGIC_NOLOOP && mode != MAGIC_LOOP))
        {
            return MAGIC_ERROR;
        }
        emitter->setLoopMode(mode);
        return MAGIC_SUCCESS;
    }

    int Magic_GetLoopMode(HM_EMITTER handle)
    {
        EmitterInstance* emitter = findEmitter(handle);
        return emitter == nullptr ? MAGIC_ERROR : emitter->getLoopMode();
    }

    bool Magic_IsInterrupt(HM_EMITTER handle)
    {
        EmitterInstance* emitter = findEmitter(handle);
        return emitter != nullptr && emitter->isInterrupt();
    }

    int Magic_SetInterrupt(HM_EMITTER handle, bool interrupt)
    {
        EmitterInstance* emitter = findEmitter(handle);
        if (emitter == nullptr)
        {
            return MAGIC_ERROR;
        }
        emitter->setInterrupt(interrupt);
        return MAGIC_SUCCESS;
    }

    int Magic_SetRandomMode(HM_EMITTER handle, bool random)
    {
        EmitterInstance* emitter = findEmitter(handle);
        if (emitter == nullptr)
        {
            return MAGIC_ERROR;
        }
        emitter->setRandomMode(random);
        return MAGIC_SUCCESS;
    }

    bool Magic_IsRandomMode(HM_EMITTER handle)
    {
        EmitterInstance* emitter = findEmitter(handle);
        return emitter != nullptr && emitter->isRandomMode();
    }

    int Magic_SetInterpolationMode(HM_EMITTER handle, bool interpolation)
    {
        EmitterInstance* emitter = findEmitter(handle);
        if (emitter == nullptr)
        {
            return MAGIC_ERROR;
        }
        emitter->setInterpolationMode(interpolation);
        return MAGIC_SUCCESS;
    }

    int Magic_SetScale(HM_EMITTER handle, float scale)
    {
        EmitterInstance* emitter = findEmitter(handle);
        // Zero is accepted here, whereas the scale authored in a file must be above zero for the
        // emitter to load.
        if (emitter == nullptr || !std::isfinite(scale) || scale < 0.f)
        {
            return MAGIC_ERROR;
        }
        emitter->setScale(scale);
        return MAGIC_SUCCESS;
    }

    // Checks the handle and the type, with -1 passed on for all types. The size, the pixels and
    // the bytes per pixel are left to changeImage, whose refusal comes back as MAGIC_ERROR.
    int Magic_ChangeImage(HM_EMITTER handle, int type, int width, int height, const unsigned char* data,
                          int bytes_per_pixel)
    {
        EmitterInstance* emitter = findEmitter(handle);
        if (emitter == nullptr || (type != -1 && !validType(emitter, type)))
        {
            return MAGIC_ERROR;
        }
        return emitter->changeImage(type, width, height, data, bytes_per_pixel) ? MAGIC_SUCCESS : MAGIC_ERROR;
    }

    int Magic_ChangeModel(HM_EMITTER handle, int type, int count, const MAGIC_POSITION* points)
    {
        EmitterInstance* emitter = findEmitter(handle);
        if (emitter == nullptr || (type != -1 && !validType(emitter, type)))
        {
            return MAGIC_ERROR;
        }
        return emitter->changeModel(type, count, points) ? MAGIC_SUCCESS : MAGIC_ERROR;
    }

    // Emitters of this library are never folders of sub-emitters.
    bool Magic_IsFolder(HM_EMITTER)
    {
        return false;
    }

    // Agrees with Magic_IsFolder: without sub-emitters the count is 0, and Magic_GetEmitter has no
    // handle to return.
    int Magic_GetEmitterCount(HM_EMITTER)
    {
        return 0;
    }

    HM_EMITTER Magic_GetEmitter(HM_EMITTER, int)
    {
        return 0;
    }

    // Sets the place in the animation, not in space; the latter is Magic_SetEmitterPosition.
    int Magic_SetPosition(HM_EMITTER handle, double position)
    {
        EmitterInstance* emitter = findEmitter(handle);
        if (emitter == nullptr || !std::isfinite(position))
        {
            return MAGIC_ERROR;
        }
        emitter->setAnimationPosition(position);
        return MAGIC_SUCCESS;
    }

    // Magic_GetBBox hands out a stored box and computes nothing, so a caller that wants the
    // present extent calls this first.
    int Magic_RecalcBBox(HM_EMITTER handle)
    {
        EmitterInstance* emitter = findEmitter(handle);
        if (emitter == nullptr)
        {
            return MAGIC_ERROR;
        }
        emitter->recalcBBox();
        return MAGIC_SUCCESS;
    }

    int Magic_GetBBox(HM_EMITTER handle, MAGIC_BBOX* box)
    {
        EmitterInstance* emitter = findEmitter(handle);
        if (emitter == nullptr || box == nullptr)
        {
            return MAGIC_ERROR;
        }
        *box = emitter->getBBox();
        return MAGIC_SUCCESS;
    }

    // Begins a walk over the particle lists; Magic_GetNextParticleVertexes then fetches quads and
    // Magic_CreateNextRenderedParticlesList moves to the following list. The cursor is kept in the
    // emitter itself, so one handle supports one walk at a time.
    int Magic_CreateFirstRenderedParticlesList(HM_EMITTER handle, MAGIC_RENDERING* rendering)
    {
        EmitterInstance* emitter = findEmitter(handle);
        if (emitter == nullptr || rendering == nullptr)
        {
            return MAGIC_ERROR;
        }
        return emitter->firstList(*rendering) ? MAGIC_SUCCESS : MAGIC_ERROR;
    }

    int Magic_CreateNextRenderedParticlesList(HM_EMITTER handle, MAGIC_RENDERING* rendering)
    {
        EmitterInstance* emitter = findEmitter(handle);
        if (emitter == nullptr || rendering == nullptr)
        {
            return MAGIC_ERROR;
        }
        return emitter->nextList(*rendering) ? MAGIC_SUCCESS : MAGIC_ERROR;
    }

    int Magic_GetNextParticleVertexes(HM_EMITTER handle, MAGIC_PARTICLE_VERTEXES* vertexes)
    {
        EmitterInstance* emitter = findEmitter(handle);
        if (emitter == nullptr || vertexes == nullptr)
        {
            return MAGIC_ERROR;
        }
        return emitter->nextQuad(*vertexes) ? MAGIC_SUCCESS : MAGIC_ERROR;
    }

    // Asks the loaded emitters in turn and stops at the first that has an intense type. With
    // nothing loaded the answer is false.
    bool Magic_IsIntensive()
    {
        for (const auto& [handle, emitter] : library().emitters)
        {
            if (emitter->hasIntenseType())
            {
                return true;
            }
        }
        return false;
    }

    // Invalidates the handles of files and emitters alike. The counters are not reset, so an old
    // handle does not come to name a new object and simply fails.
    void Magic_DestroyAll()
    {
        Library& lib = library();
        lib.cachedHandle = 0;
        lib.cachedEmitter = nullptr;
        lib.emitters.clear();
        lib.files.clear();
    }

    int MagicTesting_GetOpenFileCount()
    {
        return int(library().files.size());
    }

    // Duplicates count too, since each copy has an entry of its own.
    int MagicTesting_GetLoadedEmitterCount()
    {
        return int(library().emitters.size());
    }
}
