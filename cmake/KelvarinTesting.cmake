# kelvarin_add_test(<name> COMMAND <cmd...> [DISPLAY] [ENVIRONMENT <VAR=value...>])
# Registers a test with the web engine settings every headless run needs. Tests run
# on the offscreen platform unless DISPLAY asks for the real (Xvfb) display.
function(kelvarin_add_test name)
    cmake_parse_arguments(T "DISPLAY" "" "COMMAND;ENVIRONMENT;LABELS" ${ARGN})
    add_test(NAME ${name} COMMAND ${T_COMMAND})
    set(env
        QTWEBENGINE_DISABLE_SANDBOX=1
        "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --disable-background-networking --no-first-run"
        LANG=C.UTF-8
        ${T_ENVIRONMENT})
    if(NOT T_DISPLAY)
        list(APPEND env QT_QPA_PLATFORM=offscreen)
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
    if(T_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
endfunction()

# Adds every sub-folder of the current folder that has a CMakeLists.txt, in name order,
# except those named in KELVARIN_SKIP_AREAS.
set(KELVARIN_SKIP_AREAS "" CACHE STRING "Test and bench folders to leave out of this build")
function(kelvarin_add_area_folders)
    file(GLOB areas LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
         ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT areas)
    foreach(area ${areas})
        if(NOT area IN_LIST KELVARIN_SKIP_AREAS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/CMakeLists.txt)
            add_subdirectory(${area})
        endif()
    endforeach()
endfunction()

# kelvarin_test(<unit> LIBS <libraries...> [SOURCES <more files...>] [DISPLAY])
# One naming scheme for every test program: tests/<area>/test_<unit>.cpp builds the program
# test_<area>_<unit>, registered as the test <area>_<unit>; <area> is the folder's name.
function(kelvarin_test unit)
    cmake_parse_arguments(T "DISPLAY" "" "LIBS;SOURCES" ${ARGN})
    get_filename_component(area ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(program test_${area}_${unit})
    add_executable(${program} test_${unit}.cpp ${T_SOURCES})
    target_link_libraries(${program} PRIVATE ${T_LIBS})
    if(T_DISPLAY)
        kelvarin_add_test(${area}_${unit} COMMAND ${program} DISPLAY)
    else()
        kelvarin_add_test(${area}_${unit} COMMAND ${program})
    endif()
endfunction()
