# Signing keys for the tests and the benchmark, made with the real minisign.
find_program(MINISIGN minisign REQUIRED)

# A password-less minisign key pair PREFIX.pub and PREFIX.key, made once per
# build folder; OUT_PUBLIC_KEY receives the public key's base64 line.
function(brelvo_test_key prefix out_public_key)
    if(NOT EXISTS ${prefix}.pub OR NOT EXISTS ${prefix}.key)
        get_filename_component(folder ${prefix} DIRECTORY)
        file(MAKE_DIRECTORY ${folder})
        file(REMOVE ${prefix}.pub ${prefix}.key)
        execute_process(COMMAND ${MINISIGN} -G -W -p ${prefix}.pub -s ${prefix}.key
                        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    endif()
    file(STRINGS ${prefix}.pub lines)
    list(GET lines 1 public_key)
    set(${out_public_key} ${public_key} PARENT_SCOPE)
endfunction()
