option(QUV_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

function(quv_enable_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(QUV_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
