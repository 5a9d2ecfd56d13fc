# Wine without its preloader (Debian's package ships none) reserves the areas
# every Windows process needs at fixed addresses only after the kernel has
# placed the loader, the stack and the heap at random. Now and then one of
# those is in the way, and the start fails ("failed to map the shared user
# data", exit code 1) before the program runs. The tests start Wine through a
# script that turns the randomness off for its processes alone.
function(saveconv_wine_runner wine out)
  set(SAVECONV_WINE_PROGRAM ${wine})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
    USE_SOURCE_PERMISSIONS)
  set(${out} ${CMAKE_BINARY_DIR}/wine-run PARENT_SCOPE)
endfunction()
