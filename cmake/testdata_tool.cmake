# One tool of the project: its program, built from main.cpp of the folder
# that declares it and linked with the tool's library, in bin/ of the build;
# on Windows with the application manifest and the version resource that
# names it; and its install rule.
function(testdata_add_tool name library description)
    add_executable(${name} main.cpp)
    target_link_libraries(${name} PRIVATE ${library} testdata_warnings testdata_tool_runtime)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
    # The manifest: long paths, the Windows versions the tools know. MinGW
    # compiles it as a resource; MSVC's linker embeds a .manifest source
    # itself.
    if(MINGW)
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/packaging/manifest.rc)
    elseif(WIN32)
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/packaging/testdata.manifest)
    endif()
    # What the .exe is and which release (Properties > Details), from one
    # .rc that MinGW's windres and MSVC's rc both compile.
    if(WIN32 AND (MINGW OR CMAKE_RC_COMPILER))
        set(TESTDATA_TOOL ${name})
        set(TESTDATA_TOOL_DESCRIPTION "${description}")
        configure_file(${PROJECT_SOURCE_DIR}/packaging/version.rc.in ${PROJECT_BINARY_DIR}/packaging/${name}_version.rc
                       @ONLY)
        target_sources(${name} PRIVATE ${PROJECT_BINARY_DIR}/packaging/${name}_version.rc)
    endif()
    install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
