# Runs the screenshot harness into a fresh folder and checks what it wrote.
# -DHARNESS=path/to/vessa_screenshots -DOUT=folder
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${HARNESS}" "${OUT}" RESULT_VARIABLE written)
if(NOT written EQUAL 0)
    message(FATAL_ERROR "the harness failed: ${written}")
endif()
execute_process(COMMAND "${HARNESS}" --check "${OUT}" RESULT_VARIABLE checked)
if(NOT checked EQUAL 0)
    message(FATAL_ERROR "the pictures are not as expected: ${checked}")
endif()
file(REMOVE_RECURSE "${OUT}")
