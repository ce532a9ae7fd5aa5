# The build settings reach the code one way: the program links the object
# library of its build variant, which compiles the settings' definitions with
# the variant's values as compile definitions. The rest of the code is the
# same in every variant and reads them as constants (settings/BuildSettings.h,
# transfer/Trust.h).

# A C string literal of value.
function(brelvo_c_string out value)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

# brelvo_build_settings(NAME UPDATE_URL url ANONYMOUS_PASSWORD password
#     UPDATE_PUBLIC_KEY key ALLOW_UNSIGNED_UPDATES bool [CERTIFICATE_AUTHORITIES file]
#     [DOWNLOAD_DEADLINE_SECONDS seconds] [LARGEST_UPDATE bytes]
#     [MINIMUM_RELEASE_TIMESTAMP unix-seconds] [HEADER_TIMEOUT_SECONDS seconds])
# No CERTIFICATE_AUTHORITIES: the system's store. The deadline is 30 minutes
# unless given, the largest update 256 MiB, no release floor without a
# receipt, and a response's headers are due 60 s after its request (shorter
# only in test builds).
function(brelvo_build_settings name)
    cmake_parse_arguments(PARSE_ARGV 1 arg ""
        "UPDATE_URL;ANONYMOUS_PASSWORD;UPDATE_PUBLIC_KEY;ALLOW_UNSIGNED_UPDATES;CERTIFICATE_AUTHORITIES;DOWNLOAD_DEADLINE_SECONDS;LARGEST_UPDATE;MINIMUM_RELEASE_TIMESTAMP;HEADER_TIMEOUT_SECONDS" "")
    set(wizard_settings ${PROJECT_SOURCE_DIR}/settings/BuildSettings.cpp)
    add_library(${name} OBJECT ${wizard_settings} ${PROJECT_SOURCE_DIR}/transfer/TrustSettings.cpp)
    # The wizard's settings are texts of its window and record.
    set_source_files_properties(${wizard_settings} TARGET_DIRECTORY ${name}
        PROPERTIES COMPILE_OPTIONS -fexec-charset=GB18030)

    brelvo_c_string(url "${arg_UPDATE_URL}")
    brelvo_c_string(password "${arg_ANONYMOUS_PASSWORD}")
    brelvo_c_string(key "${arg_UPDATE_PUBLIC_KEY}")
    if(arg_ALLOW_UNSIGNED_UPDATES)
        set(allow_unsigned true)
    else()
        set(allow_unsigned false)
    endif()
    if(DEFINED arg_CERTIFICATE_AUTHORITIES)
        brelvo_c_string(authorities "${arg_CERTIFICATE_AUTHORITIES}")
    else()
        set(authorities nullptr)
    endif()
    if(NOT DEFINED arg_DOWNLOAD_DEADLINE_SECONDS)
        set(arg_DOWNLOAD_DEADLINE_SECONDS 1800)
    endif()
    if(NOT DEFINED arg_LARGEST_UPDATE)
        set(arg_LARGEST_UPDATE 268435456)
    endif()
    if(NOT DEFINED arg_HEADER_TIMEOUT_SECONDS)
        set(arg_HEADER_TIMEOUT_SECONDS 60)
    endif()
    if(NOT DEFINED arg_MINIMUM_RELEASE_TIMESTAMP OR arg_MINIMUM_RELEASE_TIMESTAMP STREQUAL "")
        set(arg_MINIMUM_RELEASE_TIMESTAMP 0)
    endif()
    target_compile_definitions(${name} PRIVATE
        BRELVO_UPDATE_URL=${url}
        BRELVO_ANONYMOUS_PASSWORD=${password}
        BRELVO_UPDATE_PUBLIC_KEY=${key}
        BRELVO_ALLOW_UNSIGNED_UPDATES=${allow_unsigned}
        BRELVO_CERTIFICATE_AUTHORITIES=${authorities}
        BRELVO_DOWNLOAD_DEADLINE_SECONDS=${arg_DOWNLOAD_DEADLINE_SECONDS}
        BRELVO_LARGEST_UPDATE=${arg_LARGEST_UPDATE}
        BRELVO_HEADER_TIMEOUT_SECONDS=${arg_HEADER_TIMEOUT_SECONDS}
        BRELVO_MINIMUM_RELEASE_TIMESTAMP=${arg_MINIMUM_RELEASE_TIMESTAMP})
    target_link_libraries(${name} PRIVATE brelvo_common)
endfunction()
