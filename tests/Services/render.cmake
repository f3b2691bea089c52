# Render service, textures and materials: traces on the recording render system, real frames on the
# Direct3D 9 render system.
eh_test(render_service_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/render/material_manager_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/render/render_engine_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/render/texture_manager_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/render/texture_load_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/render/RenderServiceFixture.cpp
    DEPS eh_services eh_codecs eh_kernel eh_win32_file_system eh_win32_unicode_system eh_platform eh_test_support)
if(TARGET render_service_tests)
    target_compile_definitions(render_service_tests PRIVATE
        RENDER_TRACE_DIR="${CMAKE_CURRENT_LIST_DIR}/render/traces")
endif()
# The same service drawing real frames on the Direct3D 9 render system.
eh_test(render_pixel_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/render/render_pixels_test.cpp
    DEPS eh_services eh_codecs eh_dx9_render_system eh_kernel eh_win32_file_system eh_win32_unicode_system eh_platform
         eh_test_support)
# Counts every operator new of its process: an executable of its own.
eh_test(render_alloc_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/render/render_alloc_test.cpp
    DEPS eh_services eh_test_support)
