#pragma once

// The particle library: particle files opened from memory, folders of named emitters, static texture
// atlases, fixed-step emitter simulation and per-frame lists of particle quads. The file format is
// described in FORMAT.md beside this header. Everything here is for the main thread only.

#include <cstddef>
#include <cstdint>

extern "C"
{

    // Handles of open files and loaded emitters: positive, never reused; 0 means none.
    typedef int32_t HM_FILE;
    typedef int32_t HM_EMITTER;

    // Result codes of the operations that answer an int.
    enum
    {
        MAGIC_SUCCESS = -1,
        MAGIC_ERROR = -2
    };

    // Search masks of Magic_FindFirst.
    enum
    {
        MAGIC_FOLDER = 1,
        MAGIC_EMITTER = 2
    };

    // Loop modes.
    enum
    {
        MAGIC_NOLOOP = 0,
        MAGIC_LOOP = 1
    };

    // The two diagrams an emitter offers: the factor of diagram 1 scales a particle type's emission rate;
    // the addition of diagram 9 turns a particle type's emission direction (or, for the emitter itself,
    // the emission shape) by that many degrees.
    enum
    {
        MAGIC_DIAGRAM_EMISSION = 1,
        MAGIC_DIAGRAM_DIRECTION = 9
    };

    // The most particle types one emitter of a file may have.
    enum
    {
        MAGIC_MAX_PARTICLE_TYPES = 32
    };

    // A search of the current folder. The third word tells an emitter (1) from a folder (0).
    struct MAGIC_FIND_DATA
    {
        uint32_t mode;    // the mask the search was started with
        uint32_t index;   // position of the entry in its folder
        uint32_t emitter; // 1 for an emitter, 0 for a folder
        const char* name; // the entry's name, valid while the file is open
        HM_FILE file;     // the file and folder being searched (the library's own cursor)
        int32_t folder;
    };

    struct MAGIC_STATIC_ATLAS
    {
        const char* file; // texture file name, valid while the file is open
        int32_t width;
        int32_t height;
        int32_t frames;
    };

    struct MAGIC_POSITION
    {
        float x;
        float y;
    };

    struct MAGIC_RECT
    {
        int32_t left;
        int32_t top;
        int32_t right;
        int32_t bottom;
    };

    struct MAGIC_BBOX
    {
        float x1;
        float y1;
        float x2;
        float y2;
    };

    // One rendered list: the live particles of one atlas texture and blending kind.
    struct MAGIC_RENDERING
    {
        int32_t count; // particles in the list; 0 after the last list
        int32_t texture_id;
        bool intense;
    };

    struct MAGIC_VERTEX
    {
        float x;
        float y;
        float u;
        float v;
    };

    // One particle quad: four corners (top-left, top-right, bottom-right, bottom-left of the particle
    // before its rotation) and its colour as 0xAARRGGBB.
    struct MAGIC_PARTICLE_VERTEXES
    {
        MAGIC_VERTEX vertex[4];
        uint32_t color;
    };

    // Files. The memory must stay valid until Magic_CloseFile; `size` is the number of bytes it holds.
    HM_FILE Magic_OpenFileInMemory(const char* buffer, size_t size);
    int Magic_CloseFile(HM_FILE file);
    int Magic_SetCurrentFolder(HM_FILE file, const char* path);
    const char* Magic_FindFirst(HM_FILE file, MAGIC_FIND_DATA* data, int mode);
    const char* Magic_FindNext(HM_FILE file, MAGIC_FIND_DATA* data);
    int Magic_GetStaticAtlasCount(HM_FILE file);
    int Magic_GetStaticAtlas(HM_FILE file, int index, MAGIC_STATIC_ATLAS* atlas);

    // Emitters.
    HM_EMITTER Magic_LoadEmitter(HM_FILE file, const char* name);
    HM_EMITTER Magic_DuplicateEmitter(HM_EMITTER emitter);
    int Magic_UnloadEmitter(HM_EMITTER emitter);
    int Magic_GetEmitterPosition(HM_EMITTER emitter, MAGIC_POSITION* position);
    int Magic_SetEmitterPosition(HM_EMITTER emitter, const MAGIC_POSITION* position);
    int Magic_SetEmitterPositionMode(HM_EMITTER emitter, bool move_particles);
    double Magic_GetBackgroundRect(HM_EMITTER emitter, MAGIC_RECT* rect);
    int Magic_GetParticlesTypeCount(HM_EMITTER emitter);
    float Magic_GetDiagramFactor(HM_EMITTER emitter, int type, int diagram);
    int Magic_SetDiagramFactor(HM_EMITTER emitter, int type, int diagram, float factor);
    int Magic_SetDiagramAddition(HM_EMITTER emitter, int diagram, int type, float addition);
    int Magic_GetInterval1(HM_EMITTER emitter);
    int Magic_GetInterval2(HM_EMITTER emitter);
    int Magic_SetInterval1(HM_EMITTER emitter, int position);
    bool Magic_IsInterval1(HM_EMITTER emitter);
    int Magic_EmitterToInterval1(HM_EMITTER emitter, float speed_factor, const char* file);
    bool Magic_InInterval(HM_EMITTER emitter);
    double Magic_GetUpdateTime(HM_EMITTER emitter);
    bool Magic_Update(HM_EMITTER emitter, double time);
    int Magic_Restart(HM_EMITTER emitter);
    int Magic_Stop(HM_EMITTER emitter);
    int Magic_SetLoopMode(HM_EMITTER emitter, int mode);
    int Magic_GetLoopMode(HM_EMITTER emitter);
    bool Magic_IsInterrupt(HM_EMITTER emitter);
    int Magic_SetInterrupt(HM_EMITTER emitter, bool interrupt);
    int Magic_SetRandomMode(HM_EMITTER emitter, bool random);
    bool Magic_IsRandomMode(HM_EMITTER emitter);
    int Magic_SetInterpolationMode(HM_EMITTER emitter, bool interpolation);
    int Magic_SetScale(HM_EMITTER emitter, float scale);
    int Magic_ChangeImage(HM_EMITTER emitter, int type, int width, int height, const unsigned char* data,
                          int bytes_per_pixel);
    int Magic_ChangeModel(HM_EMITTER emitter, int type, int count, const MAGIC_POSITION* points);
    bool Magic_IsFolder(HM_EMITTER emitter);
    int Magic_GetEmitterCount(HM_EMITTER emitter);
    HM_EMITTER Magic_GetEmitter(HM_EMITTER emitter, int index);
    int Magic_SetPosition(HM_EMITTER emitter, double position);
    int Magic_RecalcBBox(HM_EMITTER emitter);
    int Magic_GetBBox(HM_EMITTER emitter, MAGIC_BBOX* box);

    // Rendering: the lists of an emitter one after the other, then the quads of the current list.
    int Magic_CreateFirstRenderedParticlesList(HM_EMITTER emitter, MAGIC_RENDERING* rendering);
    int Magic_CreateNextRenderedParticlesList(HM_EMITTER emitter, MAGIC_RENDERING* rendering);
    int Magic_GetNextParticleVertexes(HM_EMITTER emitter, MAGIC_PARTICLE_VERTEXES* vertexes);

    // Library-wide.
    bool Magic_IsIntensive();
    void Magic_DestroyAll();
}
