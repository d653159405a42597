# Makes the Debian package of the build into OUT, afresh: cmake -DCPACK=... -DCONFIG=... -DOUT=... -P
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${CPACK}" -G DEB --config "${CONFIG}" -B "${OUT}" COMMAND_ERROR_IS_FATAL ANY)
