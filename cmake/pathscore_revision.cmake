# Run at every build (cmake -P): writes OUTPUT, a header defining PATHSCORE_REVISION as the git commit of
# SOURCE_DIR ("-modified" when the work tree differs from it), or "unknown" outside a git checkout (a source
# tarball). The file is rewritten only when the revision changes, so that only what includes it recompiles.
set(revision unknown)
if(EXISTS "${SOURCE_DIR}/.git")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND commit)
      set(revision "${commit}")
      execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
                      OUTPUT_VARIABLE modified ERROR_QUIET)
      if(modified)
        string(APPEND revision "-modified")
      endif()
    endif()
  endif()
endif()
set(text "#pragma once\n#define PATHSCORE_REVISION \"${revision}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
