# kelvarin_program(<target>)
# The three programs land side by side in build/bin, as they are installed: Kelvarin starts
# its companions from its own folder.
include(GNUInstallDirs)
function(kelvarin_program target)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
