# One INTERFACE target that every Kestro target links privately: the language standard, the
# warnings and the Qt defines the code base relies on.
add_library(kestro_common INTERFACE)
target_compile_features(kestro_common INTERFACE cxx_std_20)
target_compile_definitions(kestro_common INTERFACE QT_NO_CAST_FROM_ASCII QT_USE_QSTRINGBUILDER
                                                   QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
if(MSVC)
    target_compile_options(kestro_common INTERFACE /W4 /permissive- /utf-8)
    if(KESTRO_WERROR)
        target_compile_options(kestro_common INTERFACE /WX)
    endif()
else()
    target_compile_options(kestro_common INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                                   -Woverloaded-virtual)
    if(KESTRO_WERROR)
        target_compile_options(kestro_common INTERFACE -Werror)
    endif()
endif()

# The version of the program, as written in the user-agent line and in links to the web site.
target_compile_definitions(kestro_common INTERFACE KESTRO_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
                                                   KESTRO_VERSION_MINOR=${PROJECT_VERSION_MINOR}
                                                   KESTRO_VERSION_REVISION=${PROJECT_VERSION_PATCH}
                                                   KESTRO_VERSION="${PROJECT_VERSION}")

# Address and undefined-behaviour sanitizers over every Kestro target, tests included: any finding
# stops the program, so a test that trips one fails. Float-to-integer overflow is checked too. The
# object type check alone reports through a handler that returns, so that a suppressions file can
# speak for it where it cannot work (a process out of file descriptors); halt_on_error=1, which the
# test preset sets, still stops the program on its findings.
if(KESTRO_SANITIZE)
    set(KESTRO_SANITIZERS -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all
                          -fsanitize-recover=vptr)
    target_compile_options(kestro_common INTERFACE ${KESTRO_SANITIZERS} -fno-omit-frame-pointer)
    target_link_options(kestro_common INTERFACE ${KESTRO_SANITIZERS})
endif()
