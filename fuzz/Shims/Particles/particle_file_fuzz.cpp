// Feeds arbitrary bytes to the particle file reader, then walks whatever opened: every folder, every
// emitter loaded, a few steps simulated and rendered.

#include "Shims/Particles/magic.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
// Visits the entries of the file's current folder and calls itself for subfolders. The current
// folder is state of the file handle, so each descent has to be undone before the search goes on.
void walk(HM_FILE file, int depth)
{
    MAGIC_FIND_DATA find;
    for (const char* name = Magic_FindFirst(file, &find, MAGIC_FOLDER | MAGIC_EMITTER); name != nullptr;
         name = Magic_FindNext(file, &find))
    {
        std::string entry(name);
        if (find.emitter == 1)
        {
            HM_EMITTER emitter = Magic_LoadEmitter(file, entry.c_str());
            if (emitter == 0)
            {
                // Goes on to Magic_FindNext, so an emitter that does not load does not end the
                // walk of its folder.
                continue;
            }
            for (int step = 0; step != 4; ++step)
            {
                Magic_Update(emitter, Magic_GetUpdateTime(emitter));
            }
            MAGIC_RENDERING rendering;
            if (Magic_CreateFirstRenderedParticlesList(emitter, &rendering) == MAGIC_SUCCESS)
            {
                // A count of 0 marks the end of the particle lists. The quads of one list are
                // drained before the next list is asked for.
                while (rendering.count != 0)
                {
                    MAGIC_PARTICLE_VERTEXES quad;
                    while (Magic_GetNextParticleVertexes(emitter, &quad) == MAGIC_SUCCESS)
                    {
                    }
                    Magic_CreateNextRenderedParticlesList(emitter, &rendering);
                }
            }
            Magic_RecalcBBox(emitter);
            Magic_UnloadEmitter(emitter);
        }
        else if (depth < 32 && Magic_SetCurrentFolder(file, entry.c_str()) == MAGIC_SUCCESS)
        {
            walk(file, depth + 1);
            Magic_SetCurrentFolder(file, "..");
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HM_FILE file = Magic_OpenFileInMemory(reinterpret_cast<const char*>(data), size);
    if (file != 0)
    {
        walk(file, 0);
        MAGIC_STATIC_ATLAS atlas;
        for (int index = 0; index != Magic_GetStaticAtlasCount(file); ++index)
        {
            Magic_GetStaticAtlas(file, index, &atlas);
        }
        Magic_CloseFile(file);
    }
    // Runs even when the open failed, because the fuzzer calls this function again and again in
    // one process.
    Magic_DestroyAll();
    return 0;
}
